// "help" and "more help".
#include <gtest/gtest.h>

#include <sstream>

#include "processor_fixture.h"

namespace tarvelin::gui::testing {
namespace {

using HelpTextsTest = ProcessorTest;

// The pieces of the line that begins with the command-coloured `word`, up to its line feed.
std::vector<Piece> LineOf(const std::vector<Piece>& pieces, const std::string& word) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].text != word || pieces[i].color != kGreen) continue;
    // The piece before the word is the line's indentation, so expected values start with Plain("
    // ") or Plain("    "). This needs a piece ahead of every match; both help texts open with a
    // teal heading, so a green word is never at index 0.
    std::vector<Piece> line = {pieces[i - 1]};
    // Starts at the word itself and goes on through further coloured pieces, so "exit / quit"
    // comes back whole. Only a line feed at the end of a piece closes the line.
    for (size_t j = i; j < pieces.size(); ++j) {
      line.push_back(pieces[j]);
      if (pieces[j].text.ends_with('\n')) break;
    }
    return line;
  }
  // An unknown word gives an empty list, which fails the caller's comparison with its expected
  // pieces.
  return {};
}

TEST_F(HelpTextsTest, QuickStartSegmentsAndColours) {
  const std::vector<Piece> pieces = Run("help");
  // Fatal on purpose: the checks below index the list and build iterators up to begin() + 5, which
  // must exist.
  ASSERT_GE(pieces.size(), 6u);
  EXPECT_EQ(pieces[0], Colored("Quick start:\n", kTeal));
  // The line feed belongs to the yellow piece here, which is why HelpExamples() strips one before
  // it keeps an example.
  EXPECT_EQ(std::vector<Piece>(pieces.begin() + 1, pieces.begin() + 5),
            (std::vector<Piece>{Plain("  "), Colored("crawl https://example.com", kYellow),
                                Plain("       then "), Colored("export html-folder\n", kYellow)}));
  EXPECT_EQ(LineOf(pieces, "crawl"),
            (std::vector<Piece>{Plain("  "), Colored("crawl", kGreen),
                                Plain(" <url>              - Start a new crawl\n")}));
  EXPECT_EQ(LineOf(pieces, "exit"),
            (std::vector<Piece>{Plain("  "), Colored("exit", kGreen), Plain(" / "),
                                Colored("quit", kGreen),
                                Plain("              - Exit the application\n")}));
  EXPECT_EQ(pieces.back(), Plain("\n"));
}

// Compares the characters alone, without colours or piece boundaries. The padding before each dash
// counts too, so any change of spacing in the quick start has to be repeated here.
TEST_F(HelpTextsTest, QuickStartText) {
  EXPECT_EQ(RunText("help"),
            "Quick start:\n"
            "  crawl https://example.com       then export html-folder\n"
            "\nCommon commands:\n"
            "  crawl <url>              - Start a new crawl\n"
            "  list crawls              - List crawls in the database\n"
            "  export [id] [type]       - Export a crawl (e.g. export html-folder)\n"
            "  ask <question>         - Query crawl data in natural language\n"
            "\nConfiguration:\n"
            "  show config              - Display current settings\n"
            "  set <key> <value>       - Change a setting (e.g. set output-dir "
            "/home/user/Reports)\n"
            "\nOther:\n"
            "  clear                    - Clear the output\n"
            "  version                  - Show the application version\n"
            "  exit / quit              - Exit the application\n"
            "\n"
            "Type more help for the full command and configuration reference.\n"
            "\n");
}

TEST_F(HelpTextsTest, FullReferenceGroupsAndCorrectedKeys) {
  const std::vector<Piece> pieces = Run("more help");
  EXPECT_EQ(pieces.front(), Colored("Available Commands:\n", kTeal));
  // Group headings carry their indentation and line feed in one white piece. HelpExamples() relies
  // on that colour to tell where a group starts.
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored("  Basic Settings:\n", kWhite)),
            pieces.end());
  EXPECT_EQ(
      LineOf(pieces, "concurrent-requests"),
      (std::vector<Piece>{Plain("    "), Colored("concurrent-requests", kGreen),
                          Plain("       - Number of simultaneous requests (default: 20)\n")}));
  EXPECT_EQ(LineOf(pieces, "locale"),
            (std::vector<Piece>{Plain("    "), Colored("locale", kGreen),
                                Plain("                     - Language/locale setting "
                                      "(default: en)\n")}));
  EXPECT_EQ(LineOf(pieces, "openai-api-key"),
            (std::vector<Piece>{Plain("    "), Colored("openai-api-key", kGreen),
                                Plain("            - OpenAI API key (a key enables OpenAI GPT "
                                      "analysis)\n")}));
  EXPECT_EQ(LineOf(pieces, "html-folder"),
            (std::vector<Piece>{Plain("  "), Colored("html-folder", kGreen),
                                Plain(" - HTML report folder (recommended)\n")}));
  // The reference ends inside a parenthesis: the yellow example is a piece of its own between
  // plain ones, and the closing blank line is a separate last piece.
  EXPECT_EQ(std::vector<Piece>(pieces.end() - 4, pieces.end()),
            (std::vector<Piece>{Plain("     (e.g., "), Colored("export html-folder", kYellow),
                                Plain(")\n"), Plain("\n")}));
}

// The command lines are put together from the command table: the console's own commands, then
// those that crawl, configure and query, each block closed by an empty line.
TEST_F(HelpTextsTest, FullReferenceCommandLines) {
  const std::string text = RunText("advanced help");
  // Everything before the first "Examples" is compared, so a command description holding that word
  // would cut the text short. If the word were gone, find() would give npos and the whole text
  // would be compared, and fail.
  EXPECT_EQ(text.substr(0, text.find("Examples")),
            "Available Commands:\n"
            "\n"
            "  help                    - Display quick-start help\n"
            "  more help / advanced help   - Display full help\n"
            "  version                 - Show the application version\n"
            "  clear                   - Clear the output display\n"
            "  exit / quit             - Exit the application\n"
            "\n"
            "  crawl [url]             - Start crawling a website\n"
            "  show config             - Display current configuration\n"
            "  set <key> <value>       - Set a configuration value\n"
            "  load [filename]         - Load configuration from file\n"
            "  save [filename]         - Save configuration to file\n"
            "  list crawls             - List all crawls stored in the database\n"
            "  export [session] [type] - Export a crawl from the database\n"
            "  ask [--explain] <question>  - Query crawl data in natural language\n"
            "  query [--explain] <question>  - Alias for ask\n"
            "\n");
  // The text comparison above cannot see colours; this shows that both spellings are green and the
  // slash between them is plain.
  EXPECT_EQ(
      LineOf(Run("more help"), "more help"),
      (std::vector<Piece>{Plain("  "), Colored("more help", kGreen), Plain(" / "),
                          Colored("advanced help", kGreen), Plain("   - Display full help\n")}));
}

// The yellow piece splits the description in two. The colour also makes HelpExamples() collect it,
// so the example needs an entry in the table of expected effects.
TEST_F(HelpTextsTest, AnExampleInsideACommandLineHasTheExampleColour) {
  EXPECT_EQ(LineOf(Run("help"), "export"),
            (std::vector<Piece>{Plain("  "), Colored("export", kGreen),
                                Plain(" [id] [type]       - Export a crawl (e.g. "),
                                Colored("export html-folder", kYellow), Plain(")\n")}));
}

// Every key the reference names under "Configuration Keys" is an option "set" accepts, and
// every default it gives is the default a new configuration has.
TEST_F(HelpTextsTest, ReferenceNamesOnlyRealOptionsAndDefaults) {
  const std::string text = RunText("more help");
  const size_t keys = text.find("Configuration Keys:\n");
  const size_t profiles = text.find("Audit Profiles:\n");
  // Both positions must be real before the subtraction below, since substr() throws when it starts
  // at npos.
  ASSERT_NE(keys, std::string::npos);
  ASSERT_NE(profiles, std::string::npos);
  const std::string section = text.substr(keys, profiles - keys);

  // Key lines are four blanks, the key, blanks, "- " and the description.
  int options = 0;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    // Skips headings, which are indented by two blanks, and empty lines.
    if (!line.starts_with("    ") || line.find(" - ") == std::string::npos) continue;
    // For "    locale      - Language", the next blank after column 4 is at 10, so 10 - 4 = 6
    // characters give "locale".
    const std::string option = line.substr(4, line.find(' ', 4) - 4);
    // Only the option's name is under test: "1" need not be a valid value for it, and any other
    // reply passes.
    EXPECT_EQ(RunText(("set " + option + " 1").c_str()).find("Unknown option"), std::string::npos)
        << option;
    ++options;
  }
  // Keeps the loop from passing on nothing if the line layout changes; adding or removing a key in
  // the reference means changing this count.
  EXPECT_EQ(options, 27);

  // A fresh configuration, untouched by the "set" lines run above.
  const AppConfig defaults;
  for (const std::string& shown :
       {"(default: " + std::to_string(defaults.concurrent_requests) + ")",
        "(default: " + std::to_string(defaults.rate_limit) + ", 0 = no delay)",
        "(default: " + defaults.locale + ")", "(default: " + defaults.anthropic_model + ")",
        "(default: " + defaults.openai_model + ")", "(default: " + defaults.deepseek_model + ")",
        "(default: " + defaults.gemini_model + ")", "(default: " + defaults.device + ")"}) {
    // The wording is built from the default itself, such as "(default: 20)" for
    // concurrent-requests, so changing a default without the help text fails here.
    EXPECT_NE(section.find(shown), std::string::npos) << shown;
  }
}

TEST_F(HelpTextsTest, TextsAreTheSameOnEveryCallWhateverTheConfiguration) {
  const std::string quick = RunText("help");
  const std::string full = RunText("advanced help");
  // Both values differ from the defaults of 20 and "en", so a text that printed current settings
  // would no longer match.
  RunText("set concurrent-requests 3");
  RunText("set locale fr");
  // The surrounding blanks and the capitals also show that neither changes which text is printed,
  // and the last line compares "more help" with its other spelling.
  EXPECT_EQ(RunText(" help "), quick);
  EXPECT_EQ(RunText("MORE HELP"), full);
}

}  // namespace
}  // namespace tarvelin::gui::testing
