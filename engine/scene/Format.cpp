#include "engine/scene/Format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <system_error>

// GCC 12 reports overlaps that cannot happen in inlined std::string
// concatenation and insertion here (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

// Numbers are formatted the way .NET Core 3.0 and later does with the invariant
// culture:
//  - Standard formats work on the exact decimal value of a float or double and
//    round half away from zero on it: 2.675 (really 2.67499...) "F2" -> "2.67",
//    0.125 "F2" -> "0.13".
//  - Default, "R", "G" and "G0" print the shortest text that reads back to the
//    same value; they switch to "E+XX" notation once the exponent passes 17
//    digits (9 for float) or the value is below 1E-04: 1e20 -> "1E+20".
//  - Custom formats ("0.00", "#,##0") round the value to 15 significant digits
//    (7 for float) first, as .NET does, so 2.675 "0.00" -> "2.68".
//  - A float that is negative zero or rounds to zero keeps its sign: -0.0 ->
//    "-0", -0.001 "F2" -> "-0.00", "0.00" -> "-0.00". A custom format prints the
//    sign of such a value only when something else is printed (-0.0 "#" -> "").
//  - NaN and the infinities print "NaN", "Infinity", "-Infinity" whatever the format.
//  - Currency uses the invariant sign "¤" with the patterns "¤n" and "(¤n)";
//    percent prints "n %" and "-n %".
//  - "X" of a negative integer prints its two's complement: 16 digits, or 8 for
//    an argument given as int. "R" is for floats only, "D", "X" and "B" for
//    integers only; anything else shaped like a standard format ("Z", "Q2")
//    throws FormatError.
//  - A precision above 999 throws FormatError (.NET allows more; no message
//    of ours needs a thousand digits, and data must not make us allocate a gigabyte).

namespace Engine {
namespace {

constexpr int kMaxPrecision = 999;
constexpr int kMaxIndex = 1000000;  // item indexes and widths are below this, as in .NET
constexpr const char* kCurrencySymbol = "\xC2\xA4";  // "¤"
constexpr const char* kPermille = "\xE2\x80\xB0";    // "‰"

[[noreturn]] void Fail(const std::string& message) { throw FormatError(message); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A decimal number as digits and the place of the decimal point:
// value = 0.d1d2d3... * 10^scale.
struct Number {
  std::string digits;  // significant digits, no leading or trailing zeros; empty for zero
  int scale = 0;
  bool negative = false;
  bool floating = false;  // a float keeps the sign when it rounds to zero
};

struct Integer {
  uint64_t magnitude = 0;
  bool negative = false;
  uint64_t bits = 0;  // the two's complement, for "X" and "B"
  int width = 64;
};

// Keeps the first `pos` digits, rounding half away from zero on the digits given.
void RoundNumber(Number& n, int pos) {
  int i = 0;
  const int size = static_cast<int>(n.digits.size());
  while (i < pos && i < size) ++i;
  if (i == pos && i < size && n.digits[i] >= '5') {
    while (i > 0 && n.digits[i - 1] == '9') --i;
    if (i > 0) {
      ++n.digits[i - 1];
    } else {
      ++n.scale;
      n.digits[0] = '1';
      i = 1;
    }
  } else {
    while (i > 0 && n.digits[i - 1] == '0') --i;
  }
  n.digits.resize(i);
  if (i == 0) {
    n.scale = 0;
    if (!n.floating) n.negative = false;
  }
}

Number FromInteger(const Integer& v) {
  Number n;
  n.negative = v.negative;
  if (v.magnitude == 0) {
    n.negative = false;
    return n;
  }
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v.magnitude).ptr;
  n.digits.assign(buf, end);
  n.scale = static_cast<int>(n.digits.size());
  while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
  return n;
}

// Reads "d.ddde+XX" as written by std::to_chars in scientific form.
Number FromScientificText(const char* begin, const char* end, bool negative) {
  Number n;
  n.floating = true;
  n.negative = negative;
  const char* p = begin;
  for (; p != end && *p != 'e'; ++p)
    if (IsDigit(*p)) n.digits += *p;
  int exponent = 0;
  if (p != end) {
    ++p;
    if (p != end && *p == '+') ++p;
    std::from_chars(p, end, exponent);
  }
  n.scale = exponent + 1;
  while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
  size_t lead = 0;
  while (lead < n.digits.size() && n.digits[lead] == '0') ++lead;
  if (lead == n.digits.size()) {
    n.digits.clear();
    n.scale = 0;
  }
  return n;
}

// Every digit of the value the double holds exactly.
Number ExactDigits(double v) {
  const bool negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0) {
    Number n;
    n.floating = true;
    n.negative = negative;
    return n;
  }
  // The exact expansion of m * 2^t has about bits(m)*log10(2) + |t|*log10(5 or 2) digits.
  int e = 0;
  const double f = std::frexp(v, &e);
  uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
  int t = e - 53;
  while (m != 0 && (m & 1) == 0) {
    m >>= 1;
    ++t;
  }
  int bits = 0;
  for (uint64_t x = m; x != 0; x >>= 1) ++bits;
  const double bound = bits * 0.30103 + (t < 0 ? -t * 0.69898 : t * 0.30103) + 3;
  const int precision = std::min(800, static_cast<int>(bound));
  char buf[832];
  auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, precision);
  return FromScientificText(buf, result.ptr, negative);
}

template <class T>
Number ShortestDigits(T v) {
  const bool negative = std::signbit(v);
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  return FromScientificText(buf, result.ptr, negative);
}

void AppendExponent(std::string& out, int exponent, char letter, int minDigits, bool plusSign) {
  out += letter;
  if (exponent < 0) {
    out += '-';
    exponent = -exponent;
  } else if (plusSign) {
    out += '+';
  }
  std::string digits = std::to_string(exponent);
  if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
  out += digits;
}

// The digits of n with `decimals` places after the point, optionally grouped by three.
std::string FixedText(const Number& n, int decimals, bool grouped) {
  std::string s;
  size_t d = 0;
  const int intDigits = n.scale;
  if (intDigits > 0) {
    for (int i = 0; i < intDigits; ++i) {
      if (grouped && i > 0 && (intDigits - i) % 3 == 0) s += ',';
      s += d < n.digits.size() ? n.digits[d++] : '0';
    }
  } else {
    s += '0';
  }
  if (decimals > 0) {
    s += '.';
    if (intDigits < 0) {
      const int zeros = std::min(-intDigits, decimals);
      s.append(zeros, '0');
      decimals -= zeros;
    }
    for (; decimals > 0; --decimals) s += d < n.digits.size() ? n.digits[d++] : '0';
  }
  return s;
}

std::string ScientificText(const Number& n, int significant, char letter) {
  std::string s;
  s += n.digits.empty() ? '0' : n.digits[0];
  if (significant != 1) s += '.';  // "E0" prints no point
  for (int i = 1; i < significant; ++i)
    s += i < static_cast<int>(n.digits.size()) ? n.digits[i] : '0';
  AppendExponent(s, n.digits.empty() ? 0 : n.scale - 1, letter, 3, true);
  return s;
}

// "G": plain digits while the exponent fits in maxDigits and is not below -4.
std::string GeneralText(const Number& n, int maxDigits, char letter) {
  std::string s;
  if (n.negative) s += '-';
  int digPos = n.scale;
  bool scientific = false;
  if (digPos > maxDigits || digPos < -3) {
    digPos = 1;
    scientific = true;
  }
  size_t d = 0;
  if (digPos > 0) {
    do {
      s += d < n.digits.size() ? n.digits[d++] : '0';
    } while (--digPos > 0);
  } else {
    s += '0';
  }
  if (d < n.digits.size() || digPos < 0) {
    s += '.';
    for (; digPos < 0; ++digPos) s += '0';
    while (d < n.digits.size()) s += n.digits[d++];
  }
  if (scientific) AppendExponent(s, n.scale - 1, letter, 2, true);
  return s;
}

// "C", "E", "F", "N", "P" and "G" with a precision; precision < 0 means none given.
std::string StandardText(Number n, char letter, int precision) {
  const char upper = ToUpper(letter);
  switch (upper) {
    case 'C': {
      const int decimals = precision < 0 ? 2 : precision;
      RoundNumber(n, n.scale + decimals);
      std::string body = std::string(kCurrencySymbol) + FixedText(n, decimals, true);
      return n.negative ? "(" + body + ")" : body;
    }
    case 'F':
    case 'N': {
      const int decimals = precision < 0 ? 2 : precision;
      RoundNumber(n, n.scale + decimals);
      return (n.negative ? "-" : "") + FixedText(n, decimals, upper == 'N');
    }
    case 'P': {
      const int decimals = precision < 0 ? 2 : precision;
      if (!n.digits.empty()) n.scale += 2;
      RoundNumber(n, n.scale + decimals);
      return (n.negative ? "-" : "") + FixedText(n, decimals, true) + " %";
    }
    case 'E': {
      const int significant = (precision < 0 ? 6 : precision) + 1;
      RoundNumber(n, significant);
      return (n.negative ? "-" : "") + ScientificText(n, significant, letter == 'e' ? 'e' : 'E');
    }
    case 'G': {
      RoundNumber(n, precision);
      return GeneralText(n, precision, letter == 'g' ? 'e' : 'E');
    }
  }
  Fail(std::string("format '") + letter + "' is not a valid numeric format");
}

// Offset of section 0 (positive), 1 (negative) or 2 (zero) of a custom format;
// a missing or empty section falls back to the first.
size_t FindSection(std::string_view f, int section) {
  if (section == 0) return 0;
  size_t src = 0;
  while (src < f.size()) {
    const char ch = f[src++];
    if (ch == '\'' || ch == '"') {
      while (src < f.size() && f[src++] != ch) {
      }
    } else if (ch == '\\') {
      if (src < f.size()) ++src;
    } else if (ch == ';') {
      if (--section != 0) continue;
      if (src < f.size() && f[src] != ';') return src;
      return 0;
    }
  }
  return 0;
}

bool IsPermilleAt(std::string_view f, size_t i) { return f.substr(i, 3) == kPermille; }

// Custom numeric formats: "0" digit or zero, "#" digit if any, "." point,
// "," grouping (between digits) or scaling by 1000 (before the point), "%" and
// "‰" scale and print the sign, "E+0" exponent, quotes and "\" for literal
// text, ";" separates the positive;negative;zero sections.
//
// Printing takes two steps: parsing the section that applies (CustomSection,
// which also scales and rounds the value to it), then writing the value through
// that section's placeholders (CustomWriter).

// What one section of a custom format asks for, read before anything is printed.
struct CustomSection {
  size_t start = 0;           // offset of the section in the format
  int digitCount = 0;         // "0" and "#" placeholders
  int decimalPos = -1;        // placeholders before the point (all of them without one)
  int firstDigit = INT_MAX;   // placeholders before the first "0"
  int lastDigit = 0;          // placeholders up to and including the last "0"
  int scaleAdjust = 0;        // powers of ten the value is scaled by: "%" 2, "‰" 3, "0," -3 each
  bool scientific = false;    // has an exponent ("E0", "e+00")
  bool thousandSeps = false;  // groups the integer digits by three
};

// Whether the "E" or "e" just before `at` starts an exponent: "0", "+0" or "-0" follows.
bool ExponentFollows(std::string_view f, size_t at) {
  return (at < f.size() && f[at] == '0') || (at + 1 < f.size() && (f[at] == '+' || f[at] == '-') && f[at + 1] == '0');
}

CustomSection ParseCustomSection(std::string_view f, size_t start) {
  CustomSection s;
  s.start = start;
  int thousandPos = -1, thousandCount = 0;  // the last run of "," after a placeholder, before the point
  size_t src = start;
  while (src < f.size()) {
    const char ch = f[src++];
    if (ch == ';') break;
    switch (ch) {
      case '#':
        ++s.digitCount;
        break;
      case '0':
        if (s.firstDigit == INT_MAX) s.firstDigit = s.digitCount;
        s.lastDigit = ++s.digitCount;
        break;
      case '.':
        if (s.decimalPos < 0) s.decimalPos = s.digitCount;
        break;
      case ',':
        if (s.digitCount == 0 || s.decimalPos >= 0) break;
        if (thousandPos == s.digitCount) {
          ++thousandCount;
          break;
        }
        if (thousandPos >= 0) s.thousandSeps = true;
        thousandPos = s.digitCount;
        thousandCount = 1;
        break;
      case '%':
        s.scaleAdjust += 2;
        break;
      case '\'':
      case '"':
        while (src < f.size() && f[src++] != ch) {
        }
        break;
      case '\\':
        if (src < f.size()) ++src;
        break;
      case 'E':
      case 'e':
        if (ExponentFollows(f, src)) {
          while (++src < f.size() && f[src] == '0') {
          }
          s.scientific = true;
        }
        break;
      default:
        if (IsPermilleAt(f, src - 1)) {
          s.scaleAdjust += 3;
          src += 2;
        }
        break;
    }
  }
  if (s.decimalPos < 0) s.decimalPos = s.digitCount;
  if (thousandPos >= 0) {
    if (thousandPos == s.decimalPos)
      s.scaleAdjust -= thousandCount * 3;  // "0," divides by 1000
    else
      s.thousandSeps = true;
  }
  return s;
}

// The section that prints `n`, with `n` scaled and rounded to it. A value that
// rounds to zero moves to the zero section, when there is one of its own.
CustomSection PrepareCustom(Number& n, std::string_view f) {
  CustomSection section = ParseCustomSection(f, FindSection(f, n.digits.empty() ? 2 : n.negative ? 1 : 0));
  if (!n.digits.empty()) {
    n.scale += section.scaleAdjust;
    RoundNumber(n, section.scientific ? section.digitCount : n.scale + section.digitCount - section.decimalPos);
    if (!n.digits.empty()) return section;
    const size_t zeroSection = FindSection(f, 2);
    if (zeroSection == section.start) return section;
    section = ParseCustomSection(f, zeroSection);
  }
  if (!n.floating) n.negative = false;
  n.scale = 0;
  return section;
}

// Writes a prepared value through its section, one format character at a time.
class CustomWriter {
 public:
  CustomWriter(const Number& n, std::string_view f, const CustomSection& section)
      : n_(n), f_(f), section_(section), scientific_(section.scientific) {
    const int point = section.decimalPos;
    firstDigit_ = section.firstDigit < point ? point - section.firstDigit : 0;
    lastDigit_ = section.lastDigit > point ? point - section.lastDigit : 0;
    digPos_ = scientific_ ? point : std::max(n.scale, point);
    adjust_ = scientific_ ? 0 : n.scale - point;
  }

  std::string Write() {
    const bool sign = n_.negative && section_.start == 0;
    if (sign && n_.scale != 0) out_ += '-';
    src_ = section_.start;
    while (src_ < f_.size()) {
      const char ch = f_[src_++];
      if (ch == ';') break;
      if (adjust_ > 0 && (ch == '#' || ch == '0' || ch == '.')) WriteSurplusDigits();
      switch (ch) {
        case '#':
        case '0': WritePlaceholder(); break;
        case '.': WritePoint(); break;
        case ',': break;
        case '%': out_ += '%'; break;
        case '\'':
        case '"': WriteQuoted(ch); break;
        case '\\':
          if (src_ < f_.size()) out_ += f_[src_++];
          break;
        case 'E':
        case 'e': WriteExponent(ch); break;
        default: out_ += ch; break;  // literal; the bytes of "‰" and other UTF-8 text pass through
      }
    }
    if (sign && n_.scale == 0 && !out_.empty()) out_.insert(0, "-");
    return std::move(out_);
  }

 private:
  char NextDigit() const { return dig_ < n_.digits.size() ? n_.digits[dig_] : '\0'; }
  bool GroupAfter(int pos) const { return section_.thousandSeps && pos > 1 && (pos - 1) % 3 == 0; }

  // Integer digits beyond the placeholders all go before the first one.
  void WriteSurplusDigits() {
    for (; adjust_ > 0; --adjust_, --digPos_) {
      const char c = NextDigit();
      out_ += c ? c : '0';
      if (c) ++dig_;
      if (GroupAfter(digPos_)) out_ += ',';
    }
  }

  void WritePlaceholder() {
    char c;
    if (adjust_ < 0) {
      ++adjust_;
      c = digPos_ <= firstDigit_ ? '0' : '\0';
    } else {
      c = NextDigit();
      if (c)
        ++dig_;
      else
        c = digPos_ > lastDigit_ ? '0' : '\0';
    }
    if (c) {
      out_ += c;
      if (GroupAfter(digPos_)) out_ += ',';
    }
    --digPos_;
  }

  void WritePoint() {
    if (digPos_ != 0 || decimalWritten_) return;  // only the first point counts
    if (lastDigit_ < 0 || (section_.decimalPos < section_.digitCount && NextDigit())) {
      out_ += '.';
      decimalWritten_ = true;
    }
  }

  void WriteQuoted(char quote) {
    while (src_ < f_.size() && f_[src_] != quote) out_ += f_[src_++];
    if (src_ < f_.size()) ++src_;
  }

  // The first exponent of a scientific section prints the exponent; any other
  // "E" is literal text, with the signs and zeros after it.
  void WriteExponent(char letter) {
    if (!scientific_) {
      out_ += letter;
      if (src_ < f_.size() && (f_[src_] == '+' || f_[src_] == '-')) out_ += f_[src_++];
      while (src_ < f_.size() && f_[src_] == '0') out_ += f_[src_++];
      return;
    }
    if (!ExponentFollows(f_, src_)) {
      out_ += letter;
      return;
    }
    const bool plusSign = f_[src_] == '+';
    int zeros = f_[src_] == '0' ? 1 : 0;
    while (++src_ < f_.size() && f_[src_] == '0') ++zeros;
    const int exponent = n_.digits.empty() ? 0 : n_.scale - section_.decimalPos;
    AppendExponent(out_, exponent, letter, std::min(zeros, 10), plusSign);
    scientific_ = false;
  }

  const Number& n_;
  std::string_view f_;
  const CustomSection& section_;
  bool scientific_;
  int firstDigit_ = 0;  // integer placeholders from the first "0" to the point: always printed
  int lastDigit_ = 0;   // minus the decimal placeholders up to the last "0": always printed
  int digPos_ = 0;      // the place of the next digit; 0 is the point
  int adjust_ = 0;      // > 0: integer digits without a placeholder; < 0: placeholders before the first digit
  size_t dig_ = 0;      // the next digit of n_
  size_t src_ = 0;      // the next character of the format
  bool decimalWritten_ = false;
  std::string out_;
};

std::string CustomText(Number n, std::string_view f) {
  const CustomSection section = PrepareCustom(n, f);
  return CustomWriter(n, f, section).Write();
}

// A format string of one letter and up to nine digits is a standard format.
bool ParseStandard(std::string_view f, char& letter, int& precision) {
  if (f.empty() || !IsLetter(f[0]) || f.size() > 10) return false;
  for (size_t i = 1; i < f.size(); ++i)
    if (!IsDigit(f[i])) return false;
  letter = f[0];
  precision = -1;
  if (f.size() > 1) {
    std::from_chars(f.data() + 1, f.data() + f.size(), precision);
    if (precision > kMaxPrecision)
      Fail("precision " + std::to_string(precision) + " of format '" + std::string(f) +
           "' is too large (at most " + std::to_string(kMaxPrecision) + ")");
  }
  return true;
}

std::string FormatInteger(const Integer& v, std::string_view f) {
  char letter = 'G';
  int precision = -1;
  if (!f.empty() && !ParseStandard(f, letter, precision)) return CustomText(FromInteger(v), f);
  switch (ToUpper(letter)) {
    case 'G':
      if (precision > 0) return StandardText(FromInteger(v), letter, precision);
      [[fallthrough]];
    case 'D': {
      char buf[24];
      auto end = std::to_chars(buf, buf + sizeof buf, v.magnitude).ptr;
      std::string digits(buf, end);
      if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
      return (v.negative ? "-" : "") + digits;
    }
    case 'X':
    case 'B': {
      const uint64_t bits = v.width == 32 ? (v.bits & 0xFFFFFFFFu) : v.bits;
      char buf[72];
      auto end = std::to_chars(buf, buf + sizeof buf, bits, ToUpper(letter) == 'X' ? 16 : 2).ptr;
      std::string digits(buf, end);
      if (letter == 'X') std::transform(digits.begin(), digits.end(), digits.begin(), ToUpper);
      if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
      return digits;
    }
    case 'R':
      Fail(std::string("format '") + letter + "' needs a floating-point argument, not an integer");
    default:
      return StandardText(FromInteger(v), letter, precision);
  }
}

template <class T>
std::string FormatFloating(T v, std::string_view f) {
  constexpr bool isFloat = std::is_same_v<T, float>;
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char letter = 'G';
  int precision = -1;
  if (!f.empty() && !ParseStandard(f, letter, precision)) {
    Number n = ExactDigits(static_cast<double>(v));
    RoundNumber(n, isFloat ? 7 : 15);
    return CustomText(std::move(n), f);
  }
  switch (ToUpper(letter)) {
    case 'R':
      precision = -1;
      [[fallthrough]];
    case 'G':
      if (precision <= 0) {
        const Number n = ShortestDigits(v);
        const int maxDigits = std::max(static_cast<int>(n.digits.size()), isFloat ? 9 : 17);
        return GeneralText(n, maxDigits, (letter == 'g' || letter == 'r') ? 'e' : 'E');
      }
      return StandardText(ExactDigits(static_cast<double>(v)), letter, precision);
    case 'D':
    case 'X':
    case 'B':
      Fail(std::string("format '") + letter + "' needs an integer argument, not a floating-point one");
    default:
      return StandardText(ExactDigits(static_cast<double>(v)), letter, precision);
  }
}

int CodePoints(std::string_view text) {
  int count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string Position(size_t at) { return " at position " + std::to_string(at); }

}  // namespace

std::string FormatValue(const FormatArg& arg, std::string_view formatString) {
  struct Visitor {
    std::string_view f;
    bool int32;
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(int64_t v) const {
      Integer i;
      i.negative = v < 0;
      i.magnitude = v < 0 ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      i.bits = static_cast<uint64_t>(v);
      i.width = int32 ? 32 : 64;
      return FormatInteger(i, f);
    }
    std::string operator()(uint64_t v) const {
      Integer i;
      i.magnitude = i.bits = v;
      return FormatInteger(i, f);
    }
    std::string operator()(float v) const { return FormatFloating(v, f); }
    std::string operator()(double v) const { return FormatFloating(v, f); }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{formatString, arg.isInt32()}, arg.value());
}

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 16);
  const size_t n = format.size();
  size_t i = 0;
  auto skipSpaces = [&] {
    while (i < n && format[i] == ' ') ++i;
  };
  auto readNumber = [&](const char* what, size_t itemStart) {
    int value = 0;
    while (i < n && IsDigit(format[i])) {
      value = value * 10 + (format[i] - '0');
      if (value >= kMaxIndex)
        Fail(std::string(what) + " of the item" + Position(itemStart) + " is too large");
      ++i;
    }
    return value;
  };
  while (i < n) {
    const char c = format[i];
    if (c == '}') {
      if (i + 1 < n && format[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      Fail("'}'" + Position(i) + " closes no item (write \"}}\" for a literal brace)");
    }
    if (c != '{') {
      const size_t next = std::min(format.find_first_of("{}", i), n);
      out.append(format.substr(i, next - i));
      i = next;
      continue;
    }
    if (i + 1 < n && format[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    const size_t itemStart = i++;
    const std::string unclosed = "unclosed '{'" + Position(itemStart) + " (write \"{{\" for a literal brace)";
    if (i >= n) Fail(unclosed);
    if (!IsDigit(format[i])) Fail("the item" + Position(itemStart) + " does not start with an argument index");
    const int index = readNumber("index", itemStart);
    skipSpaces();
    int width = 0;
    bool padRight = false;
    if (i < n && format[i] == ',') {
      ++i;
      skipSpaces();
      if (i < n && format[i] == '-') {
        padRight = true;
        ++i;
      }
      if (i >= n) Fail(unclosed);
      if (!IsDigit(format[i])) Fail("the alignment of the item" + Position(itemStart) + " is not a number");
      width = readNumber("alignment", itemStart);
      skipSpaces();
    }
    std::string_view itemFormat;
    if (i < n && format[i] == ':') {
      const size_t formatStart = ++i;
      while (i < n && format[i] != '}') {
        if (format[i] == '{') Fail("'{'" + Position(i) + " inside the format of the item" + Position(itemStart));
        ++i;
      }
      itemFormat = format.substr(formatStart, i - formatStart);
    }
    if (i >= n) Fail(unclosed);
    if (format[i] != '}')
      Fail(std::string("unexpected '") + format[i] + "' in the item" + Position(itemStart));
    ++i;
    if (static_cast<size_t>(index) >= args.size())
      Fail("the item" + Position(itemStart) + " names argument " + std::to_string(index) + " but " +
           std::to_string(args.size()) + (args.size() == 1 ? " argument was given" : " arguments were given"));
    std::string text;
    try {
      text = FormatValue(args[index], itemFormat);
    } catch (const FormatError& e) {
      Fail(std::string(e.what()) + " (the item" + Position(itemStart) + ")");
    }
    const int pad = width - CodePoints(text);
    if (pad > 0 && !padRight) out.append(pad, ' ');
    out += text;
    if (pad > 0 && padRight) out.append(pad, ' ');
  }
  return out;
}

}  // namespace Engine
