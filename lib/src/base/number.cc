/*
 * Parses and formats numbers independently of the locale, with std::from_chars and std::to_chars
 * for the floating-point kinds. A parser accepts its text whole or returns nothing, so a caller
 * gets no partial result. The work is done in templates, and the public functions choose the type,
 * which sets the range and the digits needed to read a value back.
 */
#include "base/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace tarvelin::base {
namespace {

template <class Unsigned>
std::optional<Unsigned> parse_strict_unsigned(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<Unsigned>(c - '0');
    // Tests before multiplying, so the value cannot wrap. For 32 bits, 429496729 may still take a
    // 5, as (4294967295 - 5) / 10 is 429496729; with a 6 the limit drops to 429496728 and the text
    // fails.
    if (value > (std::numeric_limits<Unsigned>::max() - digit) / 10) return std::nullopt;
    value = static_cast<Unsigned>(value * 10 + digit);
  }
  return value;
}

// `lower` must already be in lower case, since only `text` is folded.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

template <class Float>
std::optional<Float> parse_strict_float(std::string_view text) noexcept {
  // std::from_chars takes '-' but not '+'; exactly one sign is allowed either way.
  std::string_view unsigned_part = text;
  if (!unsigned_part.empty() && (unsigned_part.front() == '+' || unsigned_part.front() == '-')) {
    unsigned_part.remove_prefix(1);
  }
  // Without the second sign test, `+-1` would lose its plus below and be read as -1.
  if (unsigned_part.empty() || unsigned_part.front() == '+' || unsigned_part.front() == '-') {
    return std::nullopt;
  }
  // from_chars also reads "nan(chars)"; only the bare words are numbers here.
  const char lead = static_cast<char>(unsigned_part.front() | 0x20);
  if ((lead == 'i' || lead == 'n') && !equals_ignoring_ascii_case(unsigned_part, "inf") &&
      !equals_ignoring_ascii_case(unsigned_part, "infinity") &&
      !equals_ignoring_ascii_case(unsigned_part, "nan")) {
    return std::nullopt;
  }
  // A minus stays in the range for from_chars to apply; a plus is skipped.
  const char* first = text.front() == '+' ? text.data() + 1 : text.data();
  const char* last = text.data() + text.size();
  Float value{};
  const auto [end, ec] = std::from_chars(first, last, value);
  // Text left over, as in `1.5x`, fails, and so does a value out of range for the type: `1e39`
  // parses as a double but not as a float.
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// An exponent counts as not whole, so `1e+22` gets no `.0` appended. Infinities and NaN return
// before this is asked.
bool is_whole_number_text(std::string_view text) noexcept {
  return text.find_first_of(".e") == std::string_view::npos;
}

template <class Float>
std::string format_floating(Float value, FloatStyle style) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Large enough for the plain form of the smallest subnormal double (about 330 characters).
  std::array<char, 512> buffer;
  // The plain styles force fixed notation: 1e22 gives `1e+22` in the shortest form, but a 1 with
  // 22 zeros in the plain one.
  const bool plain = style == FloatStyle::kPlain || style == FloatStyle::kPlainPointZero;
  const auto result = plain ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed)
                            : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  std::string text(buffer.data(), result.ptr);
  const bool point_zero = style == FloatStyle::kPointZero || style == FloatStyle::kPlainPointZero;
  if (point_zero && is_whole_number_text(text)) text += ".0";
  return text;
}

}  // namespace

std::optional<std::uint64_t> parse_strict_u64(std::string_view text) noexcept {
  return parse_strict_unsigned<std::uint64_t>(text);
}

std::optional<std::uint32_t> parse_strict_u32(std::string_view text) noexcept {
  return parse_strict_unsigned<std::uint32_t>(text);
}

std::optional<double> parse_strict_f64(std::string_view text) noexcept {
  return parse_strict_float<double>(text);
}

std::optional<float> parse_strict_f32(std::string_view text) noexcept {
  return parse_strict_float<float>(text);
}

std::string format_double(double value, FloatStyle style) { return format_floating(value, style); }

// Must not go through double: the float nearest 0.1 gives `0.1` here, but widened it would need
// the digits `0.10000000149011612`.
std::string format_float(float value, FloatStyle style) { return format_floating(value, style); }

}  // namespace tarvelin::base
