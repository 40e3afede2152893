#include "engine/scene/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Engine {
namespace {

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    try {
      EXPECT_EQ(FormatComposite(c.format, c.args), c.expected) << "format: " << c.format;
    } catch (const FormatError& e) {
      ADD_FAILURE() << "format: " << c.format << " threw: " << e.what();
    }
  }
}

TEST(Format, CompositeItems) {
  ExpectAll({
      {"plain text", {}, "plain text"},
      {"{0} -> {1}", {"a", 2}, "a -> 2"},
      {"{1}{0}{1}", {"x", "y"}, "yxy"},
      {"{{{0}}}", {7}, "{7}"},
      {"{{0}} }}{{", {7}, "{0} }{"},
      {"[{0,5}]", {"ab"}, "[   ab]"},
      {"[{0,-5}]", {"ab"}, "[ab   ]"},
      {"[{0,2}]", {"abcd"}, "[abcd]"},
      {"[{0,8:F2}]", {3.14159}, "[    3.14]"},
      {"[{0,-8:F2}]", {3.14159}, "[3.14    ]"},
      {"[{0 , -4 :D2}]", {7}, "[07  ]"},
      {"[{0,3}]", {"\xC2\xA4"}, "[  \xC2\xA4]"},  // width counts characters, not UTF-8 bytes
      {"[{0}][{1}][{2}][{3}]", {nullptr, true, false, 'c'}, "[][True][False][c]"},
      {"{0:F2} {1:X}", {"text", true}, "text True"},  // formats on text and booleans are ignored
      {"{0:}", {1.5}, "1.5"},
  });
}

TEST(Format, MalformedFormatsThrowWithTheReason) {
  struct Bad {
    const char* format;
    std::vector<FormatArg> args;
    const char* reason;
  };
  const std::vector<Bad> cases = {
      {"{", {1}, "unclosed '{' at position 0"},
      {"abc {0", {1}, "unclosed '{' at position 4"},
      {"{0,5", {1}, "unclosed '{'"},
      {"{0:F2", {1}, "unclosed '{'"},
      {"a } b", {1}, "'}' at position 2 closes no item"},
      {"{0}}", {1}, "'}' at position 3 closes no item"},
      {"{a}", {1}, "does not start with an argument index"},
      {"{ 0}", {1}, "does not start with an argument index"},
      {"{-1}", {1}, "does not start with an argument index"},
      {"{0,x}", {1}, "alignment of the item at position 0 is not a number"},
      {"{0,}", {1}, "alignment"},
      {"{0 x}", {1}, "unexpected 'x'"},
      {"{0:a{b}", {1}, "'{' at position 4 inside the format"},
      {"{1}", {1}, "names argument 1 but 1 argument was given"},
      {"{0}", {}, "names argument 0 but 0 arguments were given"},
      {"{1000000}", {1}, "index of the item at position 0 is too large"},
      {"{0:Z}", {1}, "'Z' is not a valid numeric format"},
      {"{0:Q2}", {1.0}, "'Q' is not a valid numeric format"},
      {"{0:D}", {3.0}, "'D' needs an integer argument"},
      {"{0:X}", {2.5f}, "'X' needs an integer argument"},
      {"{0:R}", {1}, "'R' needs a floating-point argument"},
      {"{0:F1000}", {1.0}, "too large"},
  };
  for (const Bad& c : cases) {
    try {
      const std::string text = FormatComposite(c.format, c.args);
      ADD_FAILURE() << "format: " << c.format << " gave \"" << text << "\" instead of throwing";
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << "format: " << c.format << " threw: " << e.what();
    }
  }
}

TEST(Format, DefaultTextOfNumbers) {
  ExpectAll({
      {"{0}", {42}, "42"},
      {"{0}", {-7}, "-7"},
      {"{0}", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"{0}", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      // Shortest text that reads back to the same double or float.
      {"{0}", {0.1}, "0.1"},
      {"{0}", {0.1 + 0.2}, "0.30000000000000004"},
      {"{0}", {1.0 / 3}, "0.3333333333333333"},
      {"{0}", {0.1f}, "0.1"},
      {"{0}", {1.0f / 3}, "0.33333334"},
      {"{0}", {-60.0}, "-60"},
      {"{0}", {123456789.0}, "123456789"},
      // Exponent notation past 17 digits (9 for float) or below 1E-04.
      {"{0}", {1e16}, "10000000000000000"},
      {"{0}", {1e17}, "1E+17"},
      {"{0}", {1e20}, "1E+20"},
      {"{0}", {1e10f}, "1E+10"},
      {"{0}", {0.0001}, "0.0001"},
      {"{0}", {0.00001}, "1E-05"},
      {"{0}", {1.7976931348623157e308}, "1.7976931348623157E+308"},
      {"{0}", {5e-324}, "5E-324"},
      {"{0}", {3.4028235e38f}, "3.4028235E+38"},
      {"{0}", {-0.0}, "-0"},
      {"{0}", {std::nan("")}, "NaN"},
      {"{0:F2}", {std::numeric_limits<double>::infinity()}, "Infinity"},
      {"{0:0.0}", {-std::numeric_limits<float>::infinity()}, "-Infinity"},
  });
}

TEST(Format, StandardNumericFormats) {
  ExpectAll({
      // C: invariant currency sign, negative in parentheses.
      {"{0:C}", {1234.5}, "\xC2\xA4" "1,234.50"},
      {"{0:c0}", {-12}, "(\xC2\xA4" "12)"},
      {"{0:C3}", {0.0005}, "\xC2\xA4" "0.001"},
      // D: integers, minimum digits.
      {"{0:D}", {-42}, "-42"},
      {"{0:D5}", {-42}, "-00042"},
      {"{0:d2}", {123u}, "123"},
      // E: one digit before the point, three exponent digits.
      {"{0:E}", {1234.5678}, "1.234568E+003"},
      {"{0:e2}", {0.000123}, "1.23e-004"},
      {"{0:E0}", {15.0}, "2E+001"},
      {"{0:E2}", {12345}, "1.23E+004"},
      {"{0:E1}", {0.0}, "0.0E+000"},
      // F
      {"{0:F}", {3}, "3.00"},
      {"{0:F3}", {-1.5}, "-1.500"},
      {"{0:F0}", {-0.4}, "-0"},
      {"{0:F1}", {1e21}, "1000000000000000000000.0"},
      {"{0:F20}", {0.1}, "0.10000000000000000555"},
      // G: significant digits, exponent once it does not fit.
      {"{0:G}", {123.456}, "123.456"},
      {"{0:G3}", {123.456}, "123"},
      {"{0:G2}", {123.456}, "1.2E+02"},
      {"{0:G3}", {12345}, "1.23E+04"},
      {"{0:g2}", {0.000012345}, "1.2e-05"},
      {"{0:G0}", {0.1}, "0.1"},
      {"{0:G17}", {0.1}, "0.10000000000000001"},
      // N: groups of three, sign in front.
      {"{0:N}", {-1234567.891}, "-1,234,567.89"},
      {"{0:N0}", {1234567}, "1,234,567"},
      {"{0:N0}", {std::numeric_limits<int64_t>::min()}, "-9,223,372,036,854,775,808"},
      {"{0:N1}", {999.96}, "1,000.0"},
      {"{0:N2}", {-12.0}, "-12.00"},
      {"{0:N3}", {123}, "123.000"},
      // P: times 100, space before the sign.
      {"{0:P}", {0.125}, "12.50 %"},
      {"{0:p1}", {-0.5}, "-50.0 %"},
      {"{0:P0}", {1}, "100 %"},
      {"{0:P}", {12.3456}, "1,234.56 %"},
      // R: shortest round trip, precision ignored.
      {"{0:R}", {0.1 + 0.2}, "0.30000000000000004"},
      {"{0:r5}", {1e20}, "1e+20"},
      {"{0:R}", {1.1f}, "1.1"},
      // X: hex of the two's complement; an int keeps 32 bits, int64 all 64.
      {"{0:X}", {255}, "FF"},
      {"{0:x4}", {255}, "00ff"},
      {"{0:X}", {-1}, "FFFFFFFF"},
      {"{0:X}", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"{0:X}", {int64_t{-255}}, "FFFFFFFFFFFFFF01"},
      {"{0:X}", {std::numeric_limits<int64_t>::min()}, "8000000000000000"},
      {"{0:X}", {std::numeric_limits<uint64_t>::max()}, "FFFFFFFFFFFFFFFF"},
      {"{0:X}", {0}, "0"},
  });
}

// Standard formats round half away from zero on the exact value the double
// holds, so a decimal that is stored just below a half rounds down.
TEST(Format, RoundingUsesTheExactValue) {
  ExpectAll({
      {"{0:F2}", {2.675}, "2.67"},   // 2.67499999...
      {"{0:F2}", {0.125}, "0.13"},   // exactly a half: away from zero
      {"{0:F2}", {-0.125}, "-0.13"},
      {"{0:F0}", {0.5}, "1"},
      {"{0:F0}", {2.5}, "3"},
      {"{0:F2}", {0.005}, "0.01"},   // 0.005000000000000000104
      {"{0:F2}", {0.015}, "0.01"},   // 0.01499999999999999944
      {"{0:F1}", {0.05f}, "0.1"},    // 0.0500000007
      {"{0:F2}", {1.005}, "1.00"},   // 1.00499999...
      {"{0:F3}", {9.9995}, "9.999"}, // 9.99949999...
      {"{0:F1}", {9.96}, "10.0"},
      {"{0:E1}", {-9.96}, "-1.0E+001"},
      {"{0:G2}", {2.675}, "2.7"},
      {"{0:F2}", {-0.001}, "-0.00"},  // a float keeps its sign when it rounds to zero
      {"{0:N2}", {-0.004}, "-0.00"},
      {"{0:F2}", {-0}, "0.00"},       // integers have no negative zero
  });
}

TEST(Format, CustomNumericFormats) {
  ExpectAll({
      {"{0:0.00}", {3.14159}, "3.14"},
      {"{0:0.00}", {3}, "3.00"},
      {"{0:0.00}", {-0.5}, "-0.50"},
      {"{0:0.00}", {0.015}, "0.02"},  // custom formats round at 15 digits first, as .NET does
      {"{0:0.00}", {2.675}, "2.68"},
      {"{0:#,##0}", {1234567}, "1,234,567"},
      {"{0:#,##0}", {-1234567.8}, "-1,234,568"},
      {"{0:#,##0}", {0}, "0"},
      {"{0:#,##0.00}", {1234.5}, "1,234.50"},
      {"{0:#,##0,}", {1234567}, "1,235"},    // a comma before the point divides by 1000
      {"{0:0,,}", {1234567890}, "1235"},
      {"{0:000}", {7}, "007"},
      {"{0:000}", {12345}, "12345"},
      {"{0:000}", {-7}, "-007"},
      {"{0:0.##}", {1.5}, "1.5"},
      {"{0:0.##}", {2.0}, "2"},
      {"{0:0.##}", {2.999}, "3"},
      {"{0:#.##}", {0.5}, ".5"},
      {"{0:#.#%}", {0.125}, "12.5%"},
      {"{0:#.#%}", {0.5}, "50%"},
      {"{0:0%}", {-0.256}, "-26%"},
      {"{0:0\xE2\x80\xB0}", {0.5}, "500\xE2\x80\xB0"},
      {"{0:0.00E+00}", {12345}, "1.23E+04"},
      {"{0:0.###e0}", {0.00012345}, "1.235e-4"},
      {"{0:0.0E-00}", {1500.0}, "1.5E03"},
      {"{0:'#'0' pts'}", {5}, "#5 pts"},
      {"{0:\\#0}", {5}, "#5"},
      {"{0:[0]}", {-3}, "-[3]"},
      {"{0:abc}", {12}, "abc"},
      // Sections: positive;negative;zero.
      {"{0:0.0;(0.0)}", {-1.25}, "(1.3)"},
      {"{0:0.0;(0.0)}", {1.25}, "1.3"},
      {"{0:0;-0;zero}", {0}, "zero"},
      {"{0:0.0;(0.0);zero}", {-0.01}, "zero"},  // rounds to zero: the zero section
      {"{0:0;;zero}", {-5}, "-5"},              // an empty section falls back to the first
      // Negative zero keeps its sign where digits are printed.
      {"{0:0.00}", {-0.0}, "-0.00"},
      {"{0:0.0}", {-0.01}, "-0.0"},
      {"{0:#}", {-0.0}, ""},
  });
}

TEST(Format, FormatValuePrintsOneArgument) {
  EXPECT_EQ(FormatValue(FormatArg(2.675), "f2"), "2.67");
  EXPECT_EQ(FormatValue(FormatArg("x"), ""), "x");
  EXPECT_THROW(FormatValue(FormatArg(1.0), "D"), FormatError);
  EXPECT_EQ(Format("{0}/{1}", 1, 2u), "1/2");
}

}  // namespace
}  // namespace Engine
