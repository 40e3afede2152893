/*
 * Checks that a mapped file shows exactly the bytes on disk, and that an empty file, a missing
 * file and a folder are told apart.
 */
#include "engine/platform/MappedFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "engine/platform/FileSystem.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;

TEST(MappedFileTest, MapsTheWholeContentOrNothing) {
  std::string pattern = (fs::temp_directory_path() / "velmora-map-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  std::vector<uint8_t> content(70000);
  // The cast keeps i * 7 modulo 256, so the bytes run 0, 7, 14 and repeat after 256 entries;
  // content shifted by a few bytes would not compare equal.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
  WriteFileAtomically(folder / "data.bin", content);
  WriteFileAtomically(folder / "empty.bin", std::string_view{});

  auto mapped = MappedFile::Open(folder / "data.bin");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(std::vector<uint8_t>(mapped->bytes().begin(), mapped->bytes().end()), content);
  MappedFile moved = std::move(*mapped);
  EXPECT_EQ(moved.size(), content.size());
  // Reading the moved-from object is intended: the move must leave it empty.
  EXPECT_EQ(mapped->size(), 0u);

  auto empty = MappedFile::Open(folder / "empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes().empty());
  EXPECT_FALSE(MappedFile::Open(folder / "missing.bin"));
  EXPECT_FALSE(MappedFile::Open(folder));  // a folder is not a file
  fs::remove_all(folder);
}

}  // namespace
}  // namespace Engine
