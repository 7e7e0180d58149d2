// Number parsing and formatting with the exact rules the library's texts depend on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::base {

// The strict unsigned rule: an optional '+', then one or more ASCII digits, nothing else (no
// blanks, no '-', no grouping, no exponent); leading zeros allowed; overflow fails.
std::optional<std::uint64_t> parse_strict_u64(std::string_view text) noexcept;
std::optional<std::uint32_t> parse_strict_u32(std::string_view text) noexcept;

// A decimal floating-point text that must be consumed whole: optional sign, digits with an
// optional fraction, optional exponent; "inf", "infinity" and "nan" in any case also parse.
std::optional<double> parse_strict_f64(std::string_view text) noexcept;
std::optional<float> parse_strict_f32(std::string_view text) noexcept;

// How the shortest round-trip text of a float is written.
enum class FloatStyle {
  kShortest,        // std::to_chars shortest form, may use an exponent ("1e+22"); 85 -> "85"
  kPointZero,       // as kShortest, but a whole number keeps ".0" (85 -> "85.0")
  kPlain,           // never an exponent; no point on whole numbers (85 -> "85", 2.5 -> "2.5")
  kPlainPointZero,  // never an exponent; whole numbers keep ".0"
};

// The shortest decimal text that reads back to the same value. Not-finite values are written
// "NaN", "inf" and "-inf".
std::string format_double(double value, FloatStyle style = FloatStyle::kShortest);
std::string format_float(float value, FloatStyle style = FloatStyle::kShortest);

}  // namespace tarvelin::base
