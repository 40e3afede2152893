#pragma once
// Composite formatting with the .NET rules, used wherever a message has
// placeholders (log lines, texts whose format comes from data).
//
//   Format("{0} -> {1}", "a", 2)        "a -> 2"
//   Format("[{0,-5}]", "ab")            "[ab   ]"
//   Format("{0:f2}", 3.14159)           "3.14"
//   Format("{{{0}}}", 7)                "{7}"
//
// Item syntax: "{" index [ "," alignment ] [ ":" formatString ] "}". Doubled
// braces are literal braces. A negative alignment pads on the right.
// Standard numeric formats C, D, E, F, G, N, P, R, X (with optional precision)
// and custom numeric formats ("0.00", "#,##0", "000") follow .NET with the
// invariant culture. Booleans print "True"/"False"; a null argument prints "";
// a format string on text, a boolean or null is ignored.
// Standard formats round half away from zero on the exact value a double holds
// (2.675 is 2.67499..., so "F2" gives "2.67"); custom formats first round to 15
// significant digits (7 for float), as .NET does. Precision is at most 999.
// A malformed format or an index past the arguments throws FormatError, as does
// a numeric format that does not fit the argument ("D" or "X" on a float).
// Format.cpp lists the finer .NET rules followed (negative zero, exponents).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace Engine {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One argument of a composite format: null, bool, integer, floating point or text.
class FormatArg {
 public:
  using Value = std::variant<std::monostate, bool, int64_t, uint64_t, float, double, std::string>;

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(bool v) : value_(v) {}
  FormatArg(char v) : value_(std::string(1, v)) {}
  FormatArg(int v) : value_(int64_t{v}), int32_(true) {}
  FormatArg(long v) : value_(int64_t{v}) {}
  FormatArg(long long v) : value_(int64_t{v}) {}
  FormatArg(unsigned v) : value_(uint64_t{v}) {}
  FormatArg(unsigned long v) : value_(uint64_t{v}) {}
  FormatArg(unsigned long long v) : value_(uint64_t{v}) {}
  FormatArg(float v) : value_(v) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(const char* v) : value_(v ? Value(std::string(v)) : Value()) {}
  FormatArg(std::string_view v) : value_(std::string(v)) {}
  FormatArg(const std::string& v) : value_(v) {}

  const Value& value() const { return value_; }
  // Given as a 32-bit int: "X" of a negative value then prints 8 hex digits, as .NET's Int32 does.
  bool isInt32() const { return int32_; }

 private:
  Value value_;
  bool int32_ = false;
};

// Throws FormatError on a malformed format or a missing argument.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg()};
  return FormatComposite(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

// One argument with a format string, as "{0:formatString}" would print it.
std::string FormatValue(const FormatArg& arg, std::string_view formatString);

}  // namespace Engine
