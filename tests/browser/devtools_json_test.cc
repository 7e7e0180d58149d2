#include "quarnel/browser/devtools_json.h"

#include <gtest/gtest.h>

namespace tarvelin::browser {
namespace {

struct RepairCase {
  std::string_view text;
  std::string_view repaired;
};

class LoneSurrogates : public ::testing::TestWithParam<RepairCase> {};

TEST_P(LoneSurrogates, BecomeTheReplacementCharacterAndNothingElseChanges) {
  EXPECT_EQ(replace_lone_surrogate_escapes(GetParam().text), GetParam().repaired);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, LoneSurrogates,
    ::testing::Values(RepairCase{R"({"v":"a\ud800b"})", R"({"v":"a\uFFFDb"})"},
                      RepairCase{R"({"v":"\uDC00"})", R"({"v":"\uFFFD"})"},
                      // A high surrogate followed by anything but a low one, at the end too.
                      RepairCase{R"({"v":"\ud800\u0041"})", R"({"v":"\uFFFD\u0041"})"},
                      RepairCase{R"({"v":"\ud83d"})", R"({"v":"\uFFFD"})"},
                      // Pairs, other escapes and escaped backslashes stay as they are.
                      RepairCase{R"({"v":"\ud83d\ude00"})", R"({"v":"\ud83d\ude00"})"},
                      RepairCase{R"({"v":"\\ud800 \"\ud800"})", R"({"v":"\\ud800 \"\uFFFD"})"},
                      RepairCase{R"({"v":"\u00e9\n"})", R"({"v":"\u00e9\n"})"},
                      // Outside strings nothing is touched.
                      RepairCase{R"([1, true, null])", R"([1, true, null])"}));

// The escape comes out as the bytes EF BF BD, with the text on both sides kept.
TEST(ParseDevToolsMessage, ReadsALoneSurrogateAsTheReplacementCharacter) {
  const auto message = parse_devtools_message(R"({"id":7,"result":{"value":"x\ud800y"}})");
  ASSERT_FALSE(message.is_discarded());
  EXPECT_EQ(message["result"]["value"], "x\xEF\xBF\xBDy");
}

// Broken input is reported through the returned value, so callers have to test is_discarded()
// before reading fields.
TEST(ParseDevToolsMessage, TextThatIsNoJsonIsDiscarded) {
  EXPECT_TRUE(parse_devtools_message("{\"id\":").is_discarded());
}

}  // namespace
}  // namespace tarvelin::browser
