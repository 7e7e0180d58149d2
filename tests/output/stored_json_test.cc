// Stored outputs copied without building a value must read and write exactly as the JSON
// library reads and writes them: the same texts refused, the same escapes, numbers, member
// order and layout. Checked on hand-picked edge cases and on random documents against the
// library itself.
#include "quarnel/output/generators/stored_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/output/generators/stored_json_writer.h"
#include "quarnel/output/text_sink.h"

namespace tarvelin::output {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace std::string_literals;

std::string written(const CanonicalJson& value, JsonStyle style) {
  std::string out;
  StringSink sink(out);
  const std::size_t end = write_stored_value(value.text(), 0, style, sink);
  EXPECT_EQ(end, value.text().size());
  return out;
}

// The library's reading and writing of `text`, against ours.
void expect_as_library(const std::string& text) {
  const json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  const std::optional<CanonicalJson> ours = CanonicalJson::read(text);
  ASSERT_EQ(ours.has_value(), !parsed.is_discarded()) << text;
  if (!ours) return;
  EXPECT_EQ(written(*ours, JsonStyle{}), parsed.dump()) << text;
  EXPECT_EQ(written(*ours, JsonStyle{true, 0}), parsed.dump(2)) << text;
  // Deeper in a document, every line after the first moves by the indent.
  std::string indented = parsed.dump(2);
  for (std::size_t at = indented.find('\n'); at != std::string::npos;
       at = indented.find('\n', at + 1)) {
    indented.insert(at + 1, 4, ' ');
  }
  EXPECT_EQ(written(*ours, JsonStyle{true, 4}), indented) << text;
}

TEST(StoredJsonTest, EdgeCasesReadAndWriteAsTheLibrary) {
  const std::vector<std::string> texts = {
      // numbers
      "0",
      "-0",
      "-0.0",
      "1E5",
      "1e+5",
      "1.0",
      "87.50",
      "0.1",
      "1e400",
      "-1e400",
      "1e-400",
      "123456789012345678",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "-99999999999999999999",
      "1.5e-7",
      "100000000000000000000.0",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "0x10",
      "NaN",
      // strings and escapes
      R"("plain")",
      R"("\u00e9\u00E9 \/ \b\f\n\r\t \\ \"")",
      R"("\uD83D\uDE00")",
      R"("\u001f\u0000\u007f")",
      "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
      "\"\x7F\"",
      R"("\uD83D")",
      R"("\uDE00")",
      R"("\uD83Dx")",
      R"("\x")",
      R"("\u12")",
      "\"a\tb\"",
      "\"\xC0\x80\"",
      "\"\xED\xA0\x80\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xE0\x80\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xC3\"",
      "\"open",
      // literals, white space, the byte-order mark, what follows the value
      "true",
      "false",
      "null",
      "tru",
      "nul",
      " \t\r\n[1, 2]\n ",
      "\xEF\xBB\xBF{\"a\":1}",
      "\xEF\xBB{}",
      "[1] [2]",
      "[1,]",
      "{\"a\":1,}",
      "// c\n1",
      "",
      " ",
      "[1]\0"s,
      // objects: sorted, unsorted, names twice, escaped names, empty members
      R"({})",
      R"([])",
      R"({"a":{},"b":[],"c":[{}],"d":[[]]})",
      R"({"b":1,"a":2})",
      R"({"a":1,"a":2})",
      R"({"a":{"y":1,"x":2},"b":0})",
      R"({"\u0062":1,"a":2})",
      R"({"a\u0000":1,"a":2})",
      R"({"é":1,"z":2})",
      R"({"z":1,"é":2})",
      R"({"a" : [ 1 , 2 ] })",
      R"({"a":1 "b":2})",
      R"({"a" 1})",
      R"({1:2})",
      R"({"k":"\u003c/script\u003e"})",
  };
  for (const std::string& text : texts) expect_as_library(text);
}

TEST(StoredJsonTest, DeepNestingIsWrittenWithoutRecursion) {
  // Canonical texts of any depth are copied; one that must be rewritten by the library is
  // refused beyond 512 levels.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::optional<CanonicalJson> array = CanonicalJson::read(deep);
  ASSERT_TRUE(array);
  EXPECT_EQ(written(*array, JsonStyle{}), deep);
  std::string objects;
  for (int i = 0; i < 600; ++i) objects += R"({"b":0,"a":)";
  objects += "1" + std::string(600, '}');
  EXPECT_FALSE(CanonicalJson::read(objects));
}

// A random value: nested objects and arrays of every kind of scalar, names that sort either
// way, some met twice.
ordered_json random_value(std::mt19937& random, int depth) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const std::vector<std::string> strings = {"",
                                                   "a",
                                                   "b",
                                                   "ab",
                                                   "\xC3\xA9t\xC3\xA9",
                                                   "\xF0\x9F\x98\x80",
                                                   "quote\" back\\ slash/",
                                                   "\n\t\x01\x1f",
                                                   "</script>&",
                                                   "\x7f",
                                                   "Z",
                                                   "aa"};
  switch (depth > 4 ? pick(6) : pick(8)) {
    case 0:
      return nullptr;
    case 1:
      return pick(2) == 0;
    case 2:
      return static_cast<std::int64_t>(random()) - (1LL << 31);
    case 3:
      return std::ldexp(static_cast<double>(random()) - 2e9, pick(200) - 100);
    case 4:
      return strings[static_cast<std::size_t>(pick(static_cast<int>(strings.size())))];
    case 5:
      return static_cast<std::uint64_t>(random()) << 32 | random();
    case 6: {
      ordered_json array = ordered_json::array();
      for (int i = pick(5); i > 0; --i) array.push_back(random_value(random, depth + 1));
      return array;
    }
    default: {
      ordered_json object = ordered_json::object();
      for (int i = pick(6); i > 0; --i) {
        object[strings[static_cast<std::size_t>(pick(static_cast<int>(strings.size())))]] =
            random_value(random, depth + 1);
      }
      return object;
    }
  }
}

TEST(StoredJsonTest, RandomDocumentsReadAndWriteAsTheLibrary) {
  std::mt19937 random(20261215);
  for (int i = 0; i < 2000; ++i) {
    const ordered_json value = random_value(random, 0);
    // In member order, sorted as stored, and pretty-printed; a name may also be repeated.
    std::string unordered = value.dump();
    if (const std::size_t at = unordered.find("{\"a\":"); at != std::string::npos) {
      unordered.insert(at + 1, R"("a":"first",)");
    }
    for (const std::string& text :
         {value.dump(), json::parse(value.dump()).dump(), value.dump(1), unordered}) {
      expect_as_library(text);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tarvelin::output
