// The value rules of the JSON text writer and the strict generic reader under the page records.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"
#include "base/json/json_text_writer.h"

namespace tarvelin {
namespace {

struct FloatCase {
  double value;
  const char* text;
};

// The table brackets the switches in notation: 1e15 is written out in digits but 1e16 takes an
// exponent, and 0.00001 stays plain while 0.000001 becomes 1e-6. The sum 0.1 + 0.2 needs 17
// significant digits to be told apart from 0.3.
TEST(JsonTextWriter, FloatsAreShortestWithPointZeroAndNullWhenNotFinite) {
  const std::vector<FloatCase> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {85.0, "85.0"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.2345e20, "1.2345e20"},
      {1e21, "1e21"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const FloatCase& c : cases) {
    std::string out;
    append_json_double(out, c.value);
    EXPECT_EQ(out, c.text) << c.text;
    // NaN and the infinities are written as null, which has no number to read back. For the rest
    // the comparison treats -0.0 and 0.0 as equal, so the sign of zero is checked by the text
    // alone.
    if (std::isfinite(c.value)) {
      const JsonReadResult<nlohmann::json> back = parse_json_value(out);
      ASSERT_TRUE(back.ok()) << out;
      EXPECT_EQ(back->get<double>(), c.value) << out;
    }
  }
}

struct StringCase {
  std::string value;
  std::string text;
};

TEST(JsonTextWriter, StringsEscapeOnlyQuoteBackslashAndControls) {
  const std::vector<StringCase> cases = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\""},
      // Ill-formed UTF-8 is repaired so that the text always reads back.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"cut \xE4\xB8", "\"cut \xEF\xBF\xBD\""},
  };
  for (const StringCase& c : cases) {
    std::string out;
    append_json_string(out, c.value);
    EXPECT_EQ(out, c.text);
    EXPECT_TRUE(parse_json_value(out).ok()) << out;
  }
}

// Sends no commas, colons or line breaks, so the separators in the expected texts come from the
// writer's own tracking of where it stands. A member name must be followed by exactly one value or
// container before the next name. The empty object and array sit beside a filled one because the
// indented layout keeps empty containers on one line.
void write_sample(JsonTextWriter& writer) {
  writer.begin_object();
  writer.member("list");
  writer.begin_array();
  writer.uint_value(1);
  writer.begin_object();
  writer.end_object();
  writer.begin_array();
  writer.end_array();
  writer.begin_object();
  writer.member("n");
  writer.int_value(-7);
  writer.end_object();
  writer.end_array();
  writer.member("flag");
  writer.bool_value(false);
  writer.member("none");
  // An absent string is written as null, and the member itself stays.
  writer.optional_string(std::nullopt);
  writer.end_object();
}

TEST(JsonTextWriter, LayoutsPlaceWhitespaceOnlyWhereIndentationNeedsIt) {
  JsonTextWriter indented(JsonLayout::kIndented);
  write_sample(indented);
  EXPECT_EQ(indented.text(),
            "{\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {},\n"
            "    [],\n"
            "    {\n"
            "      \"n\": -7\n"
            "    }\n"
            "  ],\n"
            "  \"flag\": false,\n"
            "  \"none\": null\n"
            "}");
  JsonTextWriter compact(JsonLayout::kCompact);
  write_sample(compact);
  EXPECT_EQ(compact.text(), R"({"list":[1,{},[],{"n":-7}],"flag":false,"none":null})");
}

TEST(StoredJsonText, SortsMembersAtEveryDepthByTheirBytes) {
  // The ordered type keeps insertion order, so the dumped text has its members out of order at
  // each level. Parsing it into the plain json type gives the value under test.
  nlohmann::ordered_json built;
  built["z"] = 1;
  built["\xC3\xA9"] = 2;  // above every ASCII name
  built["B"] = nlohmann::ordered_json{{"y", true}, {"a", nullptr}};
  // An object inside an array must be sorted too. The value 2.0 has to keep its point and zero, so
  // it isn't turned into an integer on the way.
  built["a"] = nlohmann::ordered_json::array({nlohmann::ordered_json{{"k2", 2.0}, {"k1", "v"}}});
  const nlohmann::json value = nlohmann::json::parse(built.dump());
  // By byte value B (0x42) comes before a (0x61), then z (0x7A), then the two-byte name that
  // starts with 0xC3.
  EXPECT_EQ(stored_json_text(value),
            "{\"B\":{\"a\":null,\"y\":true},\"a\":[{\"k1\":\"v\",\"k2\":2.0}],\"z\":1,"
            "\"\xC3\xA9\":2}");
}

TEST(StoredJsonText, WritesNestingBeyondAnyStackDepth) {
  // A writer that called itself once per level would be likely to run out of stack at this depth.
  constexpr int kDepth = 100000;
  nlohmann::json deep = nlohmann::json::array();
  // Starts at 1 because the innermost array already exists: 99999 wraps around it make 100000
  // levels. Moving instead of copying keeps each wrap cheap; a copy would walk all the levels
  // built so far.
  for (int i = 1; i < kDepth; ++i) {
    nlohmann::json outer = nlohmann::json::array();
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  EXPECT_EQ(stored_json_text(deep), std::string(kDepth, '[') + std::string(kDepth, ']'));
}

// A member written into the stored layout: its name and a string value of `size` bytes, or a
// nested object of such members.
struct LargeMember {
  std::string name;
  std::size_t size = 0;
  // When this isn't empty the member is an object and size is ignored.
  std::vector<std::pair<std::string, std::size_t>> nested;
};

// Feeds the same members to the writer, in the order given, and to a json value that serves as the
// reference. The reference keeps its names sorted, and assigning through the index operator
// replaces an earlier value, so its dump shows both rules the stored text must follow: byte order,
// and the last duplicate wins.
void write_members(JsonTextWriter& writer, const std::vector<LargeMember>& members,
                   nlohmann::json& expected) {
  writer.begin_object();
  expected = nlohmann::json::object();
  for (const LargeMember& member : members) {
    writer.member(member.name);
    if (member.nested.empty()) {
      const std::string value(member.size, 'v');
      writer.string_value(value);
      expected[member.name] = value;
      continue;
    }
    nlohmann::json inner = nlohmann::json::object();
    // The nested object is opened after its member name and closed before the next outer member,
    // so large values can also sit one level down.
    writer.begin_object();
    for (const auto& [name, size] : member.nested) {
      writer.member(name);
      writer.string_value(std::string(size, 'n'));
      inner[name] = std::string(size, 'n');
    }
    writer.end_object();
    expected[member.name] = inner;
  }
  writer.end_object();
}

// Objects of a megabyte or more are reordered in place when they can be; the text must be the
// one the copy gives, whatever room the writer has.
TEST(StoredJsonText, SortsLargeObjectsLikeSmallOnes) {
  // 1048583 bytes, just past one megabyte, so a single such value already makes its object a large
  // one.
  constexpr std::size_t kBig = (1 << 20) + 7;
  std::vector<LargeMember> many;
  // Inserts m19 down to m0. Sorted by bytes, m10 to m19 come between m1 and m2, so an order by
  // number would fail. Just m7 is large, which puts the big value among many small ones that have
  // to move around it.
  for (int i = 19; i >= 0; --i) {
    std::string name(1, 'm');
    name += std::to_string(i);
    many.push_back({name, i == 7 ? kBig : 3, {}});
  }
  // The big value comes first, in the middle, in a duplicate that is later replaced, and inside a
  // nested object. In the third case b must end up as the two-byte value, so the megabyte written
  // first has to vanish from the text.
  const std::vector<std::vector<LargeMember>> cases = {
      {{"violations", kBig, {}}, {"score", 1, {}}},
      {{"c", 2, {}}, {"b", kBig, {}}, {"a", 0, {}}},
      {{"b", kBig, {}}, {"a", 1, {}}, {"b", 2, {}}},  // the last of one name is kept
      {{"z", 0, {{"y", kBig}, {"x", 1}}}, {"a", 2, {}}, {"q", kBig, {}}},
      many,
  };
  // The small room of 128 bytes is far less than any of these texts, while 16 MiB is well above
  // the largest, so both a cramped and a roomy buffer are tried.
  for (const std::size_t capacity : {std::size_t{128}, std::size_t{16} << 20}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      JsonTextWriter writer(JsonLayout::kStored, capacity);
      nlohmann::json expected;
      write_members(writer, cases[i], expected);
      // Compared inside EXPECT_TRUE so that a failure prints the case and not megabytes of text.
      EXPECT_TRUE(writer.text() == expected.dump()) << "case " << i << ", room " << capacity;
    }
  }
}

struct ValueCase {
  const char* text;
  nlohmann::json value;
};

TEST(ParseJsonValue, ReadsNumbersStringsAndObjects) {
  // 18446744073709551615 is the largest unsigned 64-bit value; one more no longer fits and is read
  // as a double. A number too small for a double, such as 1e-400, becomes 0.0 instead of an error.
  // A surrogate pair of escapes joins into one four-byte character, and a repeated member name
  // keeps its last value.
  const std::vector<ValueCase> cases = {
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551616", 18446744073709551616.0},
      {"85.0", 85.0},
      {"-1.5E+3", -1500.0},
      {"1e-400", 0.0},
      {"\"\\u00e9\\ud83d\\ude00\\/\"", "\xC3\xA9\xF0\x9F\x98\x80/"},
      {" {\"a\":1,\"a\":[true,null]} ", nlohmann::json{{"a", {true, nullptr}}}},
  };
  for (const ValueCase& c : cases) {
    const JsonReadResult<nlohmann::json> value = parse_json_value(c.text);
    ASSERT_TRUE(value.ok()) << c.text << ": " << value.error().display();
    EXPECT_EQ(*value, c.value) << c.text;
    // The json type treats 85 and 85.0 as equal, so the stored type is checked separately.
    EXPECT_EQ(value->type(), c.value.type()) << c.text;
  }
}

struct ErrorCase {
  std::string text;
  const char* display;
};

// Columns start at 1 and begin again after each newline, so the bracket in the third line after
// two spaces is column 3. An error at the end of the input reports the last column read, which is
// 0 for empty text. Overflow is an error, unlike underflow: 1e400 is refused rather than read as
// infinity.
TEST(ParseJsonValue, ReportsTheFirstProblemWithItsPosition) {
  const std::vector<ErrorCase> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n\n  [", "EOF while parsing a list at line 3 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1}x", "trailing characters at line 1 column 8"},
      {"nulx", "expected ident at line 1 column 4"},
      {"01", "trailing characters at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {std::string("\"a\x01\""),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"open", "EOF while parsing a string at line 1 column 5"},
      {"@", "expected value at line 1 column 1"},
  };
  for (const ErrorCase& c : cases) {
    const JsonReadResult<nlohmann::json> value = parse_json_value(c.text);
    // Must stop here on success, since the next line reads the error.
    ASSERT_FALSE(value.ok()) << c.text;
    EXPECT_EQ(value.error().display(), c.display) << c.text;
  }
}

TEST(ParseJsonValue, NestingStopsAtLevel128) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // 127 levels are the most accepted. The 128th opening bracket is refused where it stands, hence
  // column 128 in the message.
  EXPECT_TRUE(parse_json_value(nested(127)).ok());
  const JsonReadResult<nlohmann::json> too_deep = parse_json_value(nested(128));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().kind(), JsonReadError::Kind::kRecursionLimit);
  EXPECT_EQ(too_deep.error().display(), "recursion limit exceeded at line 1 column 128");
  // No bracket is closed here, so the parse must end in an error however deep the input goes.
  EXPECT_FALSE(parse_json_value(std::string(100000, '[')).ok());
}

}  // namespace
}  // namespace tarvelin
