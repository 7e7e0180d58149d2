/*
 * Checks the splitting of console text with ANSI escape sequences into runs, each with a text, a
 * colour and a bold flag. The table compares whole run lists, so a missing, extra or wrongly split
 * run fails too. Colour and bold carry over from one sequence to the next until something changes
 * them. The tests after the table cover the palette lookup and input cut off at arbitrary places.
 */
#include "core/ansi_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_run_printer.h"

namespace tarvelin::gui {

namespace {

// Colours hold red in the lowest byte and blue in the third, so 0x0000AA is a red. White is the
// colour before any sequence and after a reset.
constexpr ColorRef kWhite = 0xFFFFFF;

struct AnsiCase {
  const char* name;
  std::string text;
  std::vector<AnsiRun> runs;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AnsiCase. It prints the name instead of text full of raw escapes.
void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }

class ParseAnsiRunsTest : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(ParseAnsiRunsTest, GivesTheRuns) {
  EXPECT_EQ(parse_ansi_runs(GetParam().text), GetParam().runs);
}

const std::string kEsc = "\x1b";

// Escapes count both as the real ESC byte and as the written text \x1b or \033 before a bracket; a
// capital \x1B stays text. True colour keeps the low eight bits of each part, so 256;257;258
// becomes 0, 1, 2 and gives 0x020100. An empty parameter acts as 0 and resets. The final letter is
// not looked at, so "[1A" turns bold on just as "[1m" does. A sequence cut off inside its
// parameters is dropped, while an ESC without a bracket stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseAnsiRunsTest,
    ::testing::Values(
        AnsiCase{"plain", "abc", {{"abc", kWhite, false}}}, AnsiCase{"empty", "", {}},
        AnsiCase{"red_then_reset",
                 kEsc + "[31mred" + kEsc + "[0m plain",
                 {{"red", 0x0000AA, false}, {" plain", kWhite, false}}},
        AnsiCase{"written_hex_escape",
                 "\\x1b[31mred\\x1b[0m plain",
                 {{"red", 0x0000AA, false}, {" plain", kWhite, false}}},
        AnsiCase{"written_octal_escape",
                 "\\033[31mred\\033[0m plain",
                 {{"red", 0x0000AA, false}, {" plain", kWhite, false}}},
        AnsiCase{
            "catalogue_line",
            "\\x1b[92mCrawl completed successfully!\\x1b[0m Crawl ID: 17",
            {{"Crawl completed successfully!", 0x55FF55, false}, {" Crawl ID: 17", kWhite, false}}},
        AnsiCase{"capital_b_is_text", "\\x1B[31mx", {{"\\x1B[31mx", kWhite, false}}},
        AnsiCase{"bold_bright_green_then_not_bold",
                 kEsc + "[1;92mOK" + kEsc + "[22m done",
                 {{"OK", 0x55FF55, true}, {" done", 0x55FF55, false}}},
        AnsiCase{"true_colour", kEsc + "[38;2;255;128;0mX", {{"X", 0x0080FF, false}}},
        AnsiCase{
            "true_colour_low_eight_bits", kEsc + "[38;2;256;257;258mX", {{"X", 0x020100, false}}},
        AnsiCase{
            "palette_256_ignored", kEsc + "[31m" + kEsc + "[38;5;208mX", {{"X", 0x0000AA, false}}},
        AnsiCase{"empty_parameters_reset",
                 kEsc + "[31ma" + kEsc + "[mb",
                 {{"a", 0x0000AA, false}, {"b", kWhite, false}}},
        AnsiCase{"erase_line_changes_nothing", kEsc + "[2Kx", {{"x", kWhite, false}}},
        AnsiCase{"cursor_up_turns_bold_on", kEsc + "[1Ax", {{"x", kWhite, true}}},
        AnsiCase{"lone_esc_stays", kEsc + "x", {{kEsc + "x", kWhite, false}}},
        AnsiCase{"short_written_escape_at_end_stays", "ab\\x1b", {{"ab\\x1b", kWhite, false}}},
        AnsiCase{"written_escape_exactly_at_end", "ab\\x1b[", {{"ab", kWhite, false}}},
        AnsiCase{"text_ends_inside_parameters", "a" + kEsc + "[31;1", {{"a", kWhite, false}}},
        AnsiCase{"backgrounds_ignored", kEsc + "[41;33mY", {{"Y", 0x00AAAA, false}}},
        AnsiCase{"empty_element_counts_as_reset",
                 kEsc + "[1m" + kEsc + "[;31mZ",
                 {{"Z", 0x0000AA, false}}},
        AnsiCase{"huge_number_ignored_rest_applies",
                 kEsc + "[99999999999;32mG",
                 {{"G", 0x00AA00, false}}},
        AnsiCase{"control_characters_pass", "a\r\n\tb", {{"a\r\n\tb", kWhite, false}}},
        AnsiCase{"utf8_passes",
                 "caf\xc3\xa9 \xe2\x9c\x93",
                 {{"caf\xc3\xa9 \xe2\x9c\x93", kWhite, false}}}),
    [](const ::testing::TestParamInfo<AnsiCase>& info) { return std::string(info.param.name); });

TEST(AnsiColorTest, PaletteAndFallback) {
  EXPECT_EQ(ansi_color(3, false), 0x00AAAAu);  // yellow, not brown
  EXPECT_EQ(ansi_color(1, true), 0x5555FFu);
  EXPECT_EQ(ansi_color(0, true), 0x808080u);
  // Indexes outside 0 to 7, on either side, give white instead of reading past the palette.
  EXPECT_EQ(ansi_color(8, false), 0xFFFFFFu);
  EXPECT_EQ(ansi_color(-1, true), 0xFFFFFFu);
}

TEST(ParseAnsiRunsTest, MalformedInputNeverCrashes) {
  // Every prefix of a text dense with escape fragments parses without reading past its end.
  const std::string fragments =
      kEsc + "[38;2;1" + "\\x1b[9" + "\\03" + kEsc + kEsc + "[;;;m" + "\\033[38;2m" + "\\";
  // The bound is inclusive, so both the empty prefix and the full text are parsed.
  for (size_t length = 0; length <= fragments.size(); ++length) {
    const std::string prefix = fragments.substr(0, length);
    EXPECT_NO_THROW(parse_ansi_runs(prefix));
  }
}

}  // namespace
}  // namespace tarvelin::gui
