#pragma once
// The payload encoding of the network service's posts: every ASCII character of
// the text is shifted down by a value from a key table, and a leading digit
// names the table row used. A cooperating server holds the same table, reads
// the digit, decodes the UTF-8 body to UTF-16 code units and adds the shifts
// back. It disguises a payload; it is not encryption in the cryptographic sense.
//
// GetBytes(input), with the text read as UTF-16 code units c[0..n-1]:
//   r      a draw from the engine's shared generator, 0..8 (Random::Range(0, 9));
//          so encoding changes that generator's sequence
//   out[0] the digit '0' + r
//   out[j + 1] = c[j] for c[j] >= 128 (non-ASCII passes unchanged), else
//                (c[j] - keys[r][k]) mod 65536 and k = (k + 1) mod 10
//   body   the UTF-8 encoding of out[]
// So the i-th ASCII character (non-ASCII ones are skipped in the count) is
// shifted by keys[r][i % 10]; a key larger than the character wraps to the top
// of the 16-bit range (three UTF-8 bytes); a negative key moves it upwards.
//
// Shifted units in the surrogate range (0xD800..0xDFFF): they are written the
// way any UTF-16 text is written as UTF-8, so the body is always valid UTF-8.
// A high unit directly followed by a low unit is one four-byte sequence (the
// server gets both units back); any other surrogate unit is written as U+FFFD
// (EF BF BD) and cannot be recovered, which GetBytes reports with one warning
// line per call. Only a key value congruent (mod 65536) to one of 8193..10367
// can shift an ASCII character there.
//
// Input is UTF-8; a byte sequence that is not valid UTF-8 is read as U+FFFD.
//
// Errors in the table are programming errors of whoever installed it and throw
// std::out_of_range before anything is drawn or sent: fewer than 9 rows, an empty
// row among rows 0..8, or a drawn row with fewer values than the ASCII
// characters it must shift (at most 10 are used). Main thread only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Velmora {

class NetWorkEncryption {
 public:
  // Row r serves a body whose leading digit is r; rows 0..8 and positions 0..9 are used.
  std::vector<std::vector<int32_t>> keys;

  // The encoded body; nullopt when `keys` is empty or `input` is empty (the
  // network service then posts an empty body). Throws std::out_of_range, see above.
  [[nodiscard]] std::optional<std::vector<uint8_t>> GetBytes(std::string_view input) const;
};

}  // namespace Velmora
