/*
 * Checks digests against known values and in-place XOR against a plain byte-by-byte loop written
 * here. The MD5 tests cover bytes, text and files, which differ on empty or absent input: empty
 * bytes and an empty file have a digest, an empty text comes back as it is, and a missing file or
 * a folder gives none. Random data comes from generators with fixed seeds, so a failure repeats on
 * the next run.
 */
#include "core/utils/HashUtil.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace Velmora::Utils {
namespace {

// The span only points into the text, so the caller's string must outlive it.
std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// The test suite of RFC 1321 plus a text beyond ASCII.
struct Md5Case {
  std::string input;
  const char* digest;
};

class HashUtilMd5 : public testing::TestWithParam<Md5Case> {};

TEST_P(HashUtilMd5, BytesAndTextGiveTheKnownLowerCaseDigest) {
  EXPECT_EQ(GetParam().digest, HashUtil::MD5Hash(AsBytes(GetParam().input)));
  // The text overload returns an empty text unchanged instead of hashing it, so the digest
  // comparison holds only for non-empty input.
  if (!GetParam().input.empty()) {
    EXPECT_EQ(GetParam().digest, HashUtil::MD5Hash(std::string_view(GetParam().input)));
  }
}

// The 62-byte and 80-byte inputs each take two 64-byte MD5 blocks once padding is added, and the
// million-byte one takes more than 15,000.
INSTANTIATE_TEST_SUITE_P(
    KnownVectors, HashUtilMd5,
    testing::Values(
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"1234567890123456789012345678901234567890"
                "1234567890123456789012345678901234567890",
                "57edf4a22be3c955ac49da2e2107b67a"},
        Md5Case{"h\xC3\xA9llo", "be50e8478cf24ff3595bc7307fb91b50"},  // UTF-8 bytes
        Md5Case{std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"}));

TEST(HashUtilMd5Text, NullAndEmptyTextsComeBackUnchanged) {
  EXPECT_EQ(std::nullopt, HashUtil::MD5Hash(std::nullopt));
  EXPECT_EQ(std::optional<std::string>(""), HashUtil::MD5Hash(std::string_view("")));
  // Empty bytes, by contrast, are hashed.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", HashUtil::MD5Hash(std::span<const uint8_t>()));
}

// A file's digest is the digest of its bytes, for sizes around the piece the
// file is read in (256 KiB) and one of the RFC's vectors from disk.
TEST(HashUtilMd5File, GivesTheDigestOfTheWholeContents) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "velmora-md5file-XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  std::mt19937 random(3);
  const size_t kPiece = 256 * 1024;
  // With 262144-byte pieces the sizes are 0, 1, 262143, 262144, 262145 and 786439: nothing, a
  // single byte, one byte short of a piece, exactly one, one byte over, and three pieces plus 7
  // bytes. The file of size 0 exists, so it must still give a digest.
  for (size_t size : {size_t{0}, size_t{1}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 7}) {
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    const fs::path path = folder / ("f" + std::to_string(size));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(std::optional(HashUtil::MD5Hash(AsBytes(bytes))), HashUtil::MD5HashOfFile(path)) << size;
  }
  std::ofstream(folder / "million", std::ios::binary) << std::string(1000000, 'a');
  EXPECT_EQ(std::optional<std::string>("7707d6ae4e027c70eea2a935c2296f21"), HashUtil::MD5HashOfFile(folder / "million"));
  // Nothing to read: no digest, not the digest of zero bytes.
  EXPECT_EQ(std::nullopt, HashUtil::MD5HashOfFile(folder / "missing"));
  EXPECT_EQ(std::nullopt, HashUtil::MD5HashOfFile(folder));
  fs::remove_all(folder);
}

TEST(HashUtilSha256, KnownVectors) {
  auto bytes = [](std::string_view text) {
    return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", HashUtil::SHA256Hash(bytes("")));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", HashUtil::SHA256Hash(bytes("abc")));
}

// Reference result for the comparison below. It works on its own copy of the bytes, and the key
// must not be empty because of the modulo.
std::vector<uint8_t> NaiveXor(std::vector<uint8_t> bytes, const std::vector<uint8_t>& key) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % key.size()];
  return bytes;
}

std::vector<uint8_t> RandomBytes(size_t count, std::mt19937& random) {
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(HashUtilXor, KeyRestartsEveryKeyLengthFromTheFirstByte) {
  // Zero XOR a key byte is that key byte, so the result spells out the key as it was applied:
  // index 4 is back at key[0], and the last two bytes come from a third pass cut short.
  std::vector<uint8_t> bytes(10, 0);
  const std::vector<uint8_t> key{1, 2, 4, 8};
  HashUtil::XOR(bytes, key);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 4, 8, 1, 2, 4, 8, 1, 2}), bytes);
}

TEST(HashUtilXor, EmptyKeyOrEmptyBytesChangeNothing) {
  std::vector<uint8_t> bytes{5, 6, 7};
  HashUtil::XOR(bytes, {});
  EXPECT_EQ((std::vector<uint8_t>{5, 6, 7}), bytes);
  // An empty slice of a larger buffer: not one byte of the buffer may change.
  std::vector<uint8_t> buffer{5, 6, 7};
  const std::vector<uint8_t> key{0xFF, 0xFF};
  // The loop includes at == 3, one past the last byte, where an empty span is still valid.
  for (size_t at = 0; at <= buffer.size(); ++at) {
    HashUtil::XOR(std::span<uint8_t>(buffer.data() + at, 0), key);
    EXPECT_EQ((std::vector<uint8_t>{5, 6, 7}), buffer) << at;
  }
  HashUtil::XOR(std::span<uint8_t>(), key);  // no data at all
}

// Every key length around the block sizes, every tail length, at odd
// alignments: the fast path must match byte-by-byte XOR exactly.
TEST(HashUtilXor, MatchesTheNaiveLoopForManyKeyAndDataLengths) {
  std::mt19937 random(7);
  std::vector<size_t> keyLengths(70);
  std::iota(keyLengths.begin(), keyLengths.end(), 1);
  keyLengths.insert(keyLengths.end(), {127, 128, 129, 1000, 2048, 4095, 4096, 4097, 5000, 9000});
  std::vector<size_t> dataLengths(200);
  std::iota(dataLengths.begin(), dataLengths.end(), 1);
  dataLengths.insert(dataLengths.end(), {4095, 4096, 4097, 8191, 12289, 20000});

  for (size_t keyLength : keyLengths) {
    const auto key = RandomBytes(keyLength, random);
    for (size_t dataLength : dataLengths) {
      // The shift runs from 0 to 6. Data length 10 gives 3, so the span starts at byte 3 of a
      // 13-byte buffer. The key must still begin with key[0] there, because NaiveXor sees only the
      // copied slice.
      const size_t shift = dataLength % 7;  // start inside a larger buffer
      auto buffer = RandomBytes(dataLength + shift, random);
      const std::vector<uint8_t> original(buffer.begin() + shift, buffer.end());
      HashUtil::XOR(std::span<uint8_t>(buffer).subspan(shift), key);
      const std::vector<uint8_t> scrambled(buffer.begin() + shift, buffer.end());
      // ASSERT stops at the first mismatch; 80 key lengths times 206 data lengths make 16480
      // combinations that could otherwise each report.
      ASSERT_EQ(NaiveXor(original, key), scrambled) << "key " << keyLength << ", data " << dataLength;
    }
  }
}

TEST(HashUtilXor, SameKeyTwiceRestoresTheInput) {
  std::mt19937 random(11);
  const auto original = RandomBytes(100003, random);
  const auto key = RandomBytes(13, random);
  auto bytes = original;
  HashUtil::XOR(bytes, key);
  // Rules out an XOR that does nothing, which would pass the round trip below as well.
  EXPECT_NE(original, bytes);
  HashUtil::XOR(bytes, key);
  EXPECT_EQ(original, bytes);
}

}  // namespace
}  // namespace Velmora::Utils
