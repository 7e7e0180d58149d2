/*
 * Checks strict parsing of unsigned integers and floats, and the four text styles for
 * floating-point values. Tables pin exact results for the parsers and the formatters, with one row
 * covering both the 64-bit and the 32-bit type. The last test joins the two halves by formatting
 * many bit patterns and parsing the text back, so a change to either side can show up there.
 */
#include "base/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace tarvelin::base {
namespace {

struct UnsignedCase {
  std::string text;
  std::optional<std::uint64_t> u64;
  // nullopt where the value is valid but too large for 32 bits: 4294967295 is the last that fits,
  // and 4294967296 parses as 64-bit alone.
  std::optional<std::uint32_t> u32;
};

// One leading plus is allowed, but a minus is refused even for -0. Leading zeros don't count
// towards the size, so a 30-digit text ending in 1 is still 1, and overflow has to be judged by
// value and not by length. Spaces, separators, exponents, hex prefixes and non-ASCII digits all
// fail.
TEST(ParseStrictUnsigned, Table) {
  const std::vector<UnsignedCase> cases = {
      {"0", 0, 0},
      {"+7", 7, 7},
      {"007", 7, 7},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967296u, std::nullopt},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max(), std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"99999999999999999999999", std::nullopt, std::nullopt},
      {"000000000000000000000000000001", 1, 1},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"++1", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"-0", std::nullopt, std::nullopt},
      {" 1", std::nullopt, std::nullopt},
      {"1 ", std::nullopt, std::nullopt},
      {"1_000", std::nullopt, std::nullopt},
      {"1,000", std::nullopt, std::nullopt},
      {"1e3", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"\xD9\xA3", std::nullopt, std::nullopt},  // Arabic-Indic three
  };
  for (const UnsignedCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_strict_u64(c.text), c.u64);
    EXPECT_EQ(parse_strict_u32(c.text), c.u32);
  }
}

// Expected result of a float parse: a value, NaN, or failure.
struct FloatResult {
  enum Kind { kValue, kNaN, kFails } kind;
  // Has meaning just for kValue; the other kinds leave it at zero.
  double value = 0;
};
constexpr FloatResult kFail{FloatResult::kFails};
constexpr FloatResult kNan{FloatResult::kNaN};
constexpr FloatResult is(double v) { return {FloatResult::kValue, v}; }

// Compares by kind because plain equality isn't enough: NaN never equals itself, and 0.0 equals
// -0.0. The expected value is narrowed to the parsed type, so 0.1 in the float column means the
// float nearest to 0.1.
template <class Float>
void expect_parse(const std::optional<Float>& got, const FloatResult& want) {
  switch (want.kind) {
    case FloatResult::kFails:
      // The message is evaluated just when the check fails, that is when a value is present, so
      // the dereference is valid.
      EXPECT_FALSE(got.has_value()) << *got;
      break;
    case FloatResult::kNaN:
      // Leaves this helper before the dereference below; the caller's loop goes on with the next
      // row.
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(std::isnan(*got));
      break;
    case FloatResult::kValue:
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, static_cast<Float>(want.value));
      // Tells "-0" from "0", which the comparison above can't do.
      EXPECT_EQ(std::signbit(*got), std::signbit(want.value));
      break;
  }
}

struct FloatParseCase {
  std::string text;
  FloatResult f64;
  FloatResult f32;
};

// A digit is needed on one side of the point at least, so ".5" and "5." parse but "." doesn't. The
// names inf, infinity and nan match in any case with an optional sign, yet must fill the whole
// text. The last two rows split the types: 3.5e38 is above the largest float, about 3.4e38, and
// 5e-324 is the smallest double, far below any float.
TEST(ParseStrictFloat, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FloatParseCase> cases = {
      {"1.5", is(1.5), is(1.5)},
      {"+2", is(2), is(2)},
      {"-0.25", is(-0.25), is(-0.25)},
      {"-0", is(-0.0), is(-0.0)},
      {"1e3", is(1000), is(1000)},
      {"1E-3", is(1e-3), is(1e-3)},
      {"2.5e+2", is(250), is(250)},
      {".5", is(0.5), is(0.5)},
      {"5.", is(5), is(5)},
      {"0.1", is(0.1), is(0.1)},
      {"007.50", is(7.5), is(7.5)},
      {"inf", is(inf), is(inf)},
      {"-Infinity", is(-inf), is(-inf)},
      {"+INF", is(inf), is(inf)},
      {"NaN", kNan, kNan},
      {"-nan", kNan, kNan},
      {"nan(1)", kFail, kFail},
      {"infin", kFail, kFail},
      {"infinityx", kFail, kFail},
      {"", kFail, kFail},
      {"+", kFail, kFail},
      {"-", kFail, kFail},
      {".", kFail, kFail},
      {"+-1", kFail, kFail},
      {"--1", kFail, kFail},
      {"++1", kFail, kFail},
      {" 1", kFail, kFail},
      {"1 ", kFail, kFail},
      {"1e", kFail, kFail},
      {"1e+", kFail, kFail},
      {"1,5", kFail, kFail},
      {"1_0", kFail, kFail},
      {"0x1p3", kFail, kFail},
      // Out of range for the target type fails rather than saturating or flushing to zero.
      {"1e400", kFail, kFail},
      {"-1e400", kFail, kFail},
      {"1e-400", kFail, kFail},
      {"3.5e38", is(3.5e38), kFail},
      {"5e-324", is(5e-324), kFail},
  };
  for (const FloatParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    expect_parse(parse_strict_f64(c.text), c.f64);
    expect_parse(parse_strict_f32(c.text), c.f32);
  }
}

// One value with its expected text in each of the four styles; the float table uses it too, after
// narrowing the value.
struct FormatCase {
  double value;
  const char* shortest;
  const char* point_zero;
  const char* plain;
  const char* plain_point_zero;
};

// Adding ".0" applies to text that looks like an integer: 85 becomes 85.0, but 1e+22 already has
// an exponent and stays as it is. The plain styles write that value out as a 1 and 22 zeros. The
// sign of a NaN is dropped, while that of zero and infinity is kept.
TEST(FormatDouble, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FormatCase> cases = {
      {85.0, "85", "85.0", "85", "85.0"},
      {0.1, "0.1", "0.1", "0.1", "0.1"},
      {2.5, "2.5", "2.5", "2.5", "2.5"},
      {-3.0, "-3", "-3.0", "-3", "-3.0"},
      {-0.0, "-0", "-0.0", "-0", "-0.0"},
      {0.0, "0", "0.0", "0", "0.0"},
      {1e22, "1e+22", "1e+22", "10000000000000000000000", "10000000000000000000000.0"},
      {1.5e-7, "1.5e-07", "1.5e-07", "0.00000015", "0.00000015"},
      // A float widened to double keeps every digit of the double.
      {double(0.55f), "0.550000011920929", "0.550000011920929", "0.550000011920929",
       "0.550000011920929"},
      {double(0.08f), "0.07999999821186066", "0.07999999821186066", "0.07999999821186066",
       "0.07999999821186066"},
      {std::nan(""), "NaN", "NaN", "NaN", "NaN"},
      {-std::nan(""), "NaN", "NaN", "NaN", "NaN"},
      {inf, "inf", "inf", "inf", "inf"},
      {-inf, "-inf", "-inf", "-inf", "-inf"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.shortest);
    EXPECT_EQ(format_double(c.value), c.shortest);
    EXPECT_EQ(format_double(c.value, FloatStyle::kPointZero), c.point_zero);
    EXPECT_EQ(format_double(c.value, FloatStyle::kPlain), c.plain);
    EXPECT_EQ(format_double(c.value, FloatStyle::kPlainPointZero), c.plain_point_zero);
  }
}

TEST(FormatFloat, Table) {
  const std::vector<FormatCase> cases = {
      {0.55, "0.55", "0.55", "0.55", "0.55"},
      {5.0, "5", "5.0", "5", "5.0"},
      {0.6, "0.6", "0.6", "0.6", "0.6"},
      {1e-45, "1e-45", "1e-45", "0.000000000000000000000000000000000000000000001",
       "0.000000000000000000000000000000000000000000001"},
      {16777216.0, "16777216", "16777216.0", "16777216", "16777216.0"},
      {std::nan(""), "NaN", "NaN", "NaN", "NaN"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf", "-inf", "-inf"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.shortest);
    // Formatting at float precision is what gives "0.55" here; the same float widened to double
    // prints as 0.550000011920929 in the table above. The 1e-45 row rounds to the smallest float,
    // whose shortest text is again 1e-45.
    const auto value = static_cast<float>(c.value);
    EXPECT_EQ(format_float(value), c.shortest);
    EXPECT_EQ(format_float(value, FloatStyle::kPointZero), c.point_zero);
    EXPECT_EQ(format_float(value, FloatStyle::kPlain), c.plain);
    EXPECT_EQ(format_float(value, FloatStyle::kPlainPointZero), c.plain_point_zero);
  }
}

// Every style reads back to the same value, across the whole range of bit patterns (including
// subnormals and the extremes, whose plain forms are hundreds of digits long).
TEST(FormatRoundTrip, EveryStyleReadsBack) {
  const FloatStyle styles[] = {FloatStyle::kShortest, FloatStyle::kPointZero, FloatStyle::kPlain,
                               FloatStyle::kPlainPointZero};
  // As doubles these are the smallest subnormal, the largest subnormal, the largest finite value
  // and the negative smallest subnormal.
  std::vector<std::uint64_t> bits = {1, 0x000FFFFFFFFFFFFFull, 0x7FEFFFFFFFFFFFFFull,
                                     0x8000000000000001ull};
  // A fixed start makes each run test the same patterns. The unsigned arithmetic wraps modulo 2^64
  // by definition.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 4000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    bits.push_back(state);
  }
  for (const std::uint64_t b : bits) {
    const double d = std::bit_cast<double>(b);
    // Takes the upper half of the pattern. The largest finite double gives 0x7FEFFFFF here, which
    // is a NaN as a float, so the two types need separate finiteness checks.
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(b >> 32));
    for (const FloatStyle style : styles) {
      if (std::isfinite(d)) {
        const std::string text = format_double(d, style);
        ASSERT_EQ(parse_strict_f64(text), d) << text;
      }
      if (std::isfinite(f)) {
        const std::string text = format_float(f, style);
        ASSERT_EQ(parse_strict_f32(text), f) << text;
      }
    }
  }
}

}  // namespace
}  // namespace tarvelin::base
