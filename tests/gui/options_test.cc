// "set <option> <value>" and "show config".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "processor_fixture.h"

namespace tarvelin::gui::testing {
namespace {

// Each row checks both the reply and the stored state, because a confirmation alone would not
// prove that the value was kept, nor an error that the old value survived.
struct OptionTableCase {
  const char* line;
  // Compared for exact equality with the whole reply, so the blank line that ends each message
  // (the second newline) is part of what a row must spell out.
  std::string printed;                          // after the echo
  // A predicate rather than an expected value, since rows look at fields of different types. In
  // rows for refused lines it checks that the field still has its starting value, for example 20
  // for concurrent_requests, 50 for rate_limit or an empty max_pages.
  std::function<bool(const AppConfig&)> holds;  // the configuration afterwards
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OptionTableCase. Without it, a failing row would be described by the raw bytes of the struct
// instead of the typed line.
void PrintTo(const OptionTableCase& c, std::ostream* os) { *os << '\'' << c.line << '\''; }

// WithParamInterface adds only the parameter. Deriving from TestWithParam instead would bring in a
// second ::testing::Test base beside the one ProcessorTest already has.
class SetOptionTest : public ProcessorTest,
                      public ::testing::WithParamInterface<OptionTableCase> {};

// GoogleTest builds a new fixture object for each row, and the rows for refused lines rely on
// that: they expect starting values, not whatever an earlier row has set.
TEST_P(SetOptionTest, ConfirmsOrRefuses) {
  // The line has to run before the configuration is read below. EXPECT rather than ASSERT lets the
  // predicate run even when the text differs, so one failure can show both problems.
  EXPECT_EQ(RunText(GetParam().line), GetParam().printed);
  EXPECT_TRUE(GetParam().holds(config()));
}

// Shared by the rows just outside the range (0 and 1025), the one without digits (abc) and the one
// too large for a 32-bit integer (99999999999), which must be refused rather than wrapped or
// clamped.
const std::string kConcurrentError =
    "Error: Invalid value for concurrent-requests. Must be an integer between 1 and 1024.\n\n";
// Zero is a valid rate here, unlike for concurrent-requests, so the rows below the range use -5
// and the one above it 1001.
const std::string kRateError =
    "Error: Invalid value for rate-limit. Must be an integer between 0 and 1000.\n\n";
// This message spells the name max_pages, while the option is typed max-pages. The comparison is
// exact, so the two spellings are not interchangeable here.
const std::string kMaxPagesError =
    "Error: Invalid value for max_pages. Must be a positive integer.\n\n";

// Numeric rows sit on and next to the limits. Others fix the parsing rules: "10abc" stores 10
// although the reply repeats the typed text, "TRUE" and "1" both count as true while "yes" is
// refused, and audit-profile takes an arbitrary word. "Be brief." followed by two spaces is stored
// trimmed, hence 9 characters, but the spaces inside a user agent stay.
INSTANTIATE_TEST_SUITE_P(
    Options, SetOptionTest,
    ::testing::Values(
        OptionTableCase{"set concurrent-requests 1", "Set concurrent-requests to 1\n\n",
                        [](const AppConfig& c) { return c.concurrent_requests == 1; }},
        OptionTableCase{"set concurrent-requests 1024", "Set concurrent-requests to 1024\n\n",
                        [](const AppConfig& c) { return c.concurrent_requests == 1024; }},
        OptionTableCase{"set Concurrent-Requests 10abc", "Set concurrent-requests to 10abc\n\n",
                        [](const AppConfig& c) { return c.concurrent_requests == 10; }},
        OptionTableCase{"set concurrent-requests 0", kConcurrentError,
                        [](const AppConfig& c) { return c.concurrent_requests == 20; }},
        OptionTableCase{"set concurrent-requests 1025", kConcurrentError,
                        [](const AppConfig& c) { return c.concurrent_requests == 20; }},
        OptionTableCase{"set concurrent-requests abc", kConcurrentError,
                        [](const AppConfig& c) { return c.concurrent_requests == 20; }},
        OptionTableCase{"set concurrent-requests 99999999999", kConcurrentError,
                        [](const AppConfig& c) { return c.concurrent_requests == 20; }},
        OptionTableCase{"set rate-limit 0", "Set rate-limit to 0\n\n",
                        [](const AppConfig& c) { return c.rate_limit == 0; }},
        OptionTableCase{"set rate-limit 1000", "Set rate-limit to 1000\n\n",
                        [](const AppConfig& c) { return c.rate_limit == 1000; }},
        OptionTableCase{"set rate-limit 1001", kRateError,
                        [](const AppConfig& c) { return c.rate_limit == 50; }},
        OptionTableCase{"set rate-limit -5", kRateError,
                        [](const AppConfig& c) { return c.rate_limit == 50; }},
        OptionTableCase{"set max-pages 1", "Set max-pages to 1\n\n",
                        [](const AppConfig& c) { return c.max_pages == 1u; }},
        OptionTableCase{"set max-pages 0", kMaxPagesError,
                        [](const AppConfig& c) { return !c.max_pages; }},
        OptionTableCase{"set max-pages -1", kMaxPagesError,
                        [](const AppConfig& c) { return !c.max_pages; }},
        OptionTableCase{"set query-limit 0",
                        "Error: Invalid value for query-limit. Must be a positive integer.\n\n",
                        [](const AppConfig& c) { return c.query_limit == 10; }},
        OptionTableCase{"set query-limit 3", "Set query-limit to 3\n\n",
                        [](const AppConfig& c) { return c.query_limit == 3; }},
        OptionTableCase{"set spa TRUE", "Set spa to true\n\n",
                        [](const AppConfig& c) { return c.spa; }},
        OptionTableCase{"set spa 1", "Set spa to true\n\n",
                        [](const AppConfig& c) { return c.spa; }},
        OptionTableCase{"set spa yes", "Error: Invalid value for spa. Must be true or false.\n\n",
                        [](const AppConfig& c) { return !c.spa; }},
        OptionTableCase{"set is-sitemap True", "Set is-sitemap to true\n\n",
                        [](const AppConfig& c) { return c.is_sitemap; }},
        OptionTableCase{"set disable-external-links 0", "Set disable-external-links to false\n\n",
                        [](const AppConfig& c) { return !c.disable_external_links; }},
        OptionTableCase{
            "set enable-semantic-analysis maybe",
            "Error: Invalid value for enable-semantic-analysis. Must be true or false.\n\n",
            [](const AppConfig& c) { return !c.enable_semantic_analysis; }},
        OptionTableCase{"set locale de-AT", "Set locale to de-AT\n\n",
                        [](const AppConfig& c) { return c.locale == "de-AT"; }},
        OptionTableCase{"set audit-profile weird", "Set audit-profile to weird\n\n",
                        [](const AppConfig& c) { return c.audit_profile == "weird"; }},
        OptionTableCase{
            "set user-agent MyBot/1.0 (+https://a.test)",
            "Set user-agent to MyBot/1.0 (+https://a.test)\n\n",
            [](const AppConfig& c) { return c.user_agent == "MyBot/1.0 (+https://a.test)"; }},
        OptionTableCase{"set anthropic-api-key k-1", "Set anthropic-api-key\n\n",
                        [](const AppConfig& c) {
                          // Setting a key also switches that provider's analyzer on. The reply
                          // mentions neither the key nor the switch, so only this predicate can
                          // catch the loss of either.
                          return c.anthropic_api_key == "k-1" && c.use_anthropic_analyzer;
                        }},
        OptionTableCase{"set gemini-api-key k-2", "Set gemini-api-key\n\n",
                        [](const AppConfig& c) { return c.use_gemini_analyzer; }},
        OptionTableCase{"set anthropic-prompt Be brief.  ",
                        "Set anthropic-prompt (9 characters)\n\n",
                        [](const AppConfig& c) { return c.anthropic_prompt == "Be brief."; }},
        OptionTableCase{"set output-dir /srv/reports", "Set output-dir to /srv/reports\n\n",
                        [](const AppConfig& c) { return c.output_dir == "/srv/reports"; }},
        OptionTableCase{"set threads 4",
                        "Error: Unknown option 'threads'\nType help for a list of available "
                        "commands\n\n",
                        [](const AppConfig& c) { return c.concurrent_requests == 20; }}));

// An unknown name is quoted as typed, with its capital T, whereas an accepted one is confirmed in
// lower case, as the Concurrent-Requests row shows.
TEST_F(ProcessorTest, OptionErrorsAreRedAndUnknownOptionsPointToHelp) {
  // Run keeps the output in coloured pieces where RunText gives plain text. The vectors must match
  // piece by piece, so joining the two neighbouring plain pieces would fail here although the
  // visible text stayed the same.
  EXPECT_EQ(Run("set Threads 4"),
            (std::vector<Piece>{Colored("Error: ", kRed), Plain("Unknown option 'Threads'\n"),
                                Plain("Type "), Colored("help", kGreen),
                                Plain(" for a list of available commands\n\n")}));
}

// The one comparison covers order, labels and defaults together, so a new option, a changed
// default or a new version in the user agent needs an edit here.
TEST_F(ProcessorTest, ShowConfigPrintsEveryOption) {
  RunText("set url https://shop.test");
  // One command changes two lines of the listing: the analyzer becomes true and the key appears as
  // ***, never in clear text.
  RunText("set openai-api-key sk-1");
  // Setting a prompt, unlike setting a key, leaves the analyzer off. The listing prints this
  // prompt in full, while the Gemini one set next is reduced to its length, "(3 characters)".
  RunText("set anthropic-prompt Twelve bytes");
  RunText("set gemini-prompt abc");
  RunText("set max-pages 500");
  // The test sets no output-dir itself, so the expected text takes the folder from the
  // configuration instead of a literal.
  const std::string dir = config().output_dir;
  EXPECT_EQ(RunText("show config"),
            "Current Configuration:\n\n"
            "  url: https://shop.test\n"
            "  output-dir: " +
                dir +
                "\n"
                "  log-file: (not set)\n"
                "  concurrent-requests: 20\n"
                "  rate-limit: 50\n"
                "  spa: false\n"
                "  is-sitemap: false\n"
                "  disable-external-links: false\n"
                "  locale: en\n"
                "  use-anthropic-analyzer: false\n"
                "  anthropic-api-key: (not set)\n"
                "  anthropic-model: claude-3-haiku-20240307\n"
                "  anthropic-prompt: Twelve bytes\n"
                "  use-deepseek-analyzer: false\n"
                "  deepseek-api-key: (not set)\n"
                "  deepseek-model: deepseek-chat\n"
                "  deepseek-prompt-file: (not set)\n"
                "  deepseek-prompt: (not set)\n"
                "  use-openai-analyzer: true\n"
                "  openai-api-key: ***\n"
                "  openai-model: gpt-4o\n"
                "  openai-prompt-file: (not set)\n"
                "  openai-prompt: (not set)\n"
                "  use-gemini-analyzer: false\n"
                "  gemini-api-key: (not set)\n"
                "  gemini-model: gemini-1.5-flash-latest\n"
                "  gemini-prompt-file: (not set)\n"
                "  gemini-prompt: (3 characters)\n"
                "  user-agent: Tarvelin Crawler v26.11.18\n"
                "  max-pages: 500\n"
                "  html-templates-dir: (not set)\n"
                "  semantic-similarity-threshold: 0.950000\n"
                "  semantic-relevance-threshold: 0.700000\n"
                "  semantic-report-path: (not set)\n"
                "  device: auto\n"
                "  audit-profile: (not set)\n"
                "  enable-semantic-analysis: false\n"
                "  semantic-query: (not set)\n"
                "  query-limit: 10\n"
                "\n");
}

TEST_F(ProcessorTest, ShowConfigColoursHeadingLabelsAndPrompts) {
  RunText("set anthropic-prompt Twelve bytes");
  const std::vector<Piece> pieces = Run("show config");
  // ASSERT stops the test here, because the checks below index up to pieces[3] and would read past
  // the end of a shorter vector.
  ASSERT_GE(pieces.size(), 4u);
  // The heading's piece holds only the first newline; the blank line after it is a separate plain
  // piece.
  EXPECT_EQ(pieces[0], Colored("Current Configuration:\n", kTeal));
  EXPECT_EQ(pieces[1], Plain("\n"));
  EXPECT_EQ(pieces[2], Colored("  url: ", kWhite));
  // No url was set in this test, so the placeholder appears, and without the label's colour.
  EXPECT_EQ(pieces[3], Plain("(not set)\n"));
  // Searched for rather than indexed, so options added ahead of the prompt do not break the check.
  // The newline belongs to the coloured piece and must be part of the match.
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored("Twelve bytes\n", 0xFFC864)),
            pieces.end());
}

}  // namespace
}  // namespace tarvelin::gui::testing
