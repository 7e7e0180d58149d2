/*
 * Runs typed lines through the command processor and compares the coloured pieces it prints, with
 * a stub library and a recording bridge in place of the real ones. A line is trimmed, echoed and
 * matched against the commands; whatever matches none is treated as a question. The tests then
 * follow single commands: questions, set, crawl, key masking and the log file. Some check the
 * configuration too, since set and crawl change it for later lines.
 */
#include "core/command_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "processor_fixture.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using CommandProcessorTest = ProcessorTest;

// It begins with the quote that closes the one opened before the typed text in each expected
// message.
const std::string kUnknownHelp = "'\nType help for a list of available commands\n\n";

TEST_F(CommandProcessorTest, EchoesTheTrimmedLineThenRunsIt) {
  // The first call brings the processor up, and clearing the sink afterwards leaves only what the
  // dispatched line prints.
  processor();
  sink.clear();
  // Matching ignores case, but the echo shows the line as typed, less the blanks at its ends.
  processor().DispatchCommand("  VERSION \t");
  EXPECT_EQ(sink.pieces(),
            (std::vector<Piece>{Plain("\n"), Colored("> ", 0xC8C8C8), Colored("VERSION", kYellow),
                                Plain("\n"), Plain("Tarvelin Version: "), Plain("26.11.18"),
                                Plain("\n")}));
}

TEST_F(CommandProcessorTest, NullEmptyAndBlankLinesDoNothing) {
  processor();
  // Not even the echo may appear for these, so the sink has to stay completely empty.
  for (const char* line : {static_cast<const char*>(nullptr), "", " \t \r\n"}) {
    sink.clear();
    processor().DispatchCommand(line);
    EXPECT_TRUE(sink.pieces().empty());
  }
}

struct RowCase {
  const char* line;
  std::string printed;  // everything after the echo; a leading '^' means "begins with"
};

// GoogleTest finds this overload through the namespace of RowCase and uses it to show the typed
// line when a row fails; otherwise it would dump the struct's bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << '\'' << c.line << '\''; }

class CommandTableTest : public ProcessorTest, public ::testing::WithParamInterface<RowCase> {};

// The natural-language road ends, with this stub library, in the unknown-command message, so
// each row is told apart by what it prints.
TEST_P(CommandTableTest, RoutesTheLine) {
  const std::string printed = RunText(GetParam().line);
  // The caret is only a marker and is cut off before comparing. It suits rows whose output is long
  // or goes on with details that other tests cover.
  if (GetParam().printed.starts_with("^")) {
    EXPECT_THAT(printed, StartsWith(GetParam().printed.substr(1)));
  } else {
    EXPECT_EQ(printed, GetParam().printed);
  }
}

// Pairs of rows show which commands need the whole line and which only its beginning: "version 2"
// is unknown, yet "settings" runs set and "exports" runs export. For the latter the arguments
// start after the first blank, so "setup crawl" is set with the option "crawl" and no value. The
// ask and query rows quote only the question, which shows that the command word and --explain were
// removed.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandTableTest,
    ::testing::Values(
        RowCase{"version", "Tarvelin Version: 26.11.18\n"},
        RowCase{"version 2", "Error: Unknown command 'version 2" + kUnknownHelp},
        RowCase{"help", "^Quick start:\n"}, RowCase{"HELP", "^Quick start:\n"},
        RowCase{"help me", "Error: Unknown command 'help me" + kUnknownHelp},
        RowCase{"more help", "^Available Commands:\n"},
        RowCase{"Advanced Help", "^Available Commands:\n"},
        RowCase{"show config", "^Current Configuration:\n"},
        RowCase{"show configuration", "Error: Unknown command 'show configuration" + kUnknownHelp},
        RowCase{"settings", "^Error: Invalid set command format\n"},
        RowCase{"setup crawl", "^Error: No value provided for option\n"},
        RowCase{"crawler", "^Error: No URL provided for crawl command"},
        RowCase{"save", "Save cancelled\n\n"},
        RowCase{"load my.json", "Error: Failed to open file for reading: my.json\n\n"},
        RowCase{"loader", "Load cancelled\n\n"},
        RowCase{"list crawls", "^Error: list_all_crawls_ffi function not available"},
        RowCase{"LIST-CRAWLS", "^Error: list_all_crawls_ffi function not available"},
        RowCase{"list crawls now", "Error: Unknown command 'list crawls now" + kUnknownHelp},
        RowCase{"enable context memory",
                "Error: Unknown command 'enable context memory" + kUnknownHelp},
        RowCase{"Reset Context", "Error: Unknown command 'Reset Context" + kUnknownHelp},
        RowCase{"ask how many pages?", "Error: Unknown command 'how many pages?" + kUnknownHelp},
        RowCase{"asking why", "Error: Unknown command 'why" + kUnknownHelp},
        RowCase{"query --explain top pages", "Error: Unknown command 'top pages" + kUnknownHelp},
        RowCase{"export", "^No session ID provided, looking for most recent crawl...\n"},
        RowCase{"exports", "^No session ID provided, looking for most recent crawl...\n"},
        RowCase{"export abc xml", "^Diagnostic: Checking database file...\n"},
        RowCase{"crawl example.com with 10 threads",
                "^Warning: The provided input doesn't look like a valid URL\n"},
        RowCase{"make me a sandwich",
                "Error: Unknown command 'make me a sandwich" + kUnknownHelp}));

TEST_F(CommandProcessorTest, VersionWithoutTheExportSaysSo) {
  FakeLibrary bare;
  // This is a separate processor over a library with no exports. With no version to append, the
  // user agent stays at its plain default.
  CommandProcessor processor(bare, sink, bridge);
  EXPECT_EQ(processor.effective_config().user_agent, "Tarvelin Crawler");
  sink.clear();
  processor.DispatchCommand("version");
  EXPECT_THAT(sink.text(), HasSubstr("\nError: Unable to retrieve version information\n"));
}

TEST_F(CommandProcessorTest, UserAgentCarriesTheLibraryVersion) {
  EXPECT_EQ(processor().effective_config().user_agent, "Tarvelin Crawler v26.11.18");
  EXPECT_EQ(processor().base_config().user_agent, "Tarvelin Crawler v26.11.18");
  // The version string comes from the library and must be handed back to it. One release is
  // expected although two configurations carry the version.
  EXPECT_EQ(g_stub.frees, 1);
}

TEST_F(CommandProcessorTest, ExitAndQuitCloseTheWindowSilently) {
  EXPECT_TRUE(Run("exit").empty());
  EXPECT_TRUE(Run("QUIT").empty());
  EXPECT_EQ(bridge.closes, 2);
}

TEST_F(CommandProcessorTest, ClearEmptiesTheViewBeforeTheHint) {
  // Linking the bridge to the sink records the clearing as a piece of its own among the printed
  // ones, which is the only way to see that it comes before the hint.
  bridge.sink = &sink;
  EXPECT_EQ(Run("clear"),
            (std::vector<Piece>{Plain("<clear>\n"), Plain("Type "), Colored("crawl <url>", kGreen),
                                Plain(" to begin a new crawl, or "), Colored("help", kGreen),
                                Plain(" for a list of commands\n")}));
}

TEST_F(CommandProcessorTest, QuestionUsage) {
  const std::vector<Piece> usage = {
      Colored("Usage: ", kTeal),
      Colored("ask", kGreen),
      Plain(" [--explain] <natural language question>\n"),
      Plain("Example: ask how many pages did you find?\n"),
      Plain("Example: ask top 5 slowest pages\n"),
      Plain("Example: ask --explain show pages about cloud but not potato\n\n")};
  EXPECT_EQ(Run("ask"), usage);
  // The flag alone leaves an empty question, so it gets the same usage text as no question at all.
  EXPECT_EQ(Run("ask --explain"), usage);
  EXPECT_EQ(Run("query"), usage);
}

TEST_F(CommandProcessorTest, QuestionsGoToTheMetricsEngineWhenTheLibraryHasOne) {
  // The version stub is registered under this name merely to make the export present. It is no
  // metrics engine, so only the first printed line is compared.
  library.add("query_crawl_metrics_nl_ffi", StubGetVersion);
  EXPECT_TRUE(RunText("ask how many pages?").starts_with("Querying: how many pages?\n"));
  // Text that matches no command takes the same road as ask, without needing the word.
  EXPECT_TRUE(RunText("a free request").starts_with("Querying: a free request\n"));
}

// The set parser.

TEST_F(CommandProcessorTest, SetFormatErrors) {
  // Both kinds of error share the usage text and differ only in the message, which brings its own
  // line end.
  const auto error = [](const std::string& message) {
    return std::vector<Piece>{Colored("Error: ", kRed), Plain(message), Plain("Usage: "),
                              Colored("set <option> <value>\n", kGreen),
                              Plain("Example: set concurrent-requests 10\n\n")};
  };
  EXPECT_EQ(Run("set"), error("Invalid set command format\n"));
  // The second blank makes the option name empty, which counts as a format error and not as a
  // missing value. The last check confirms that the URL was not stored.
  EXPECT_EQ(Run("set  url https://a.test"), error("Invalid set command format\n"));
  EXPECT_EQ(Run("set url"), error("No value provided for option\n"));
  EXPECT_EQ(config().url, "");
}

// This option may stand without a value, in any case, because the folder picker supplies it.
TEST_F(CommandProcessorTest, SetOutputDirAloneAsksForAFolder) {
  bridge.folder_answer = "/srv/reports";
  EXPECT_EQ(RunText("set OUTPUT-DIR"), "Set output-dir to /srv/reports\n\n");
  EXPECT_EQ(bridge.picker_titles, std::vector<std::string>{"Select Output Directory"});
  EXPECT_EQ(config().output_dir, "/srv/reports");

  // An empty answer stands for a cancelled dialog; the folder chosen before must survive it.
  bridge.folder_answer.reset();
  EXPECT_EQ(RunText("set output-dir"), "Folder selection cancelled\n\n");
  EXPECT_EQ(config().output_dir, "/srv/reports");
}

// The crawl command.

TEST_F(CommandProcessorTest, CrawlWithoutAnyUrlPrintsTheUsage) {
  EXPECT_EQ(Run("crawl"),
            (std::vector<Piece>{
                Colored("Error: ", kRed),
                Plain("No URL provided for crawl command and no URL set in config\n"),
                Plain("Usage: "), Colored("crawl <url>", kGreen), Plain(" or "),
                Colored("set url <url>", kGreen), Plain(" then "), Colored("crawl", kGreen),
                Plain("\nExample: crawl https://example.com\n\n")}));
}

// The missing scheme causes a warning only: nothing is prepended and the crawl still starts.
// RunToTheEnd is needed because the closing error is printed by the crawl thread after the command
// has returned.
TEST_F(CommandProcessorTest, CrawlWarnsAboutAUrlWithoutSchemeAndKeepsItAsTyped) {
  // The stub library has no crawl exports: the crawl thread says so once it runs.
  EXPECT_EQ(RunToTheEnd("crawl Example.com/Shop"),
            (std::vector<Piece>{
                Colored("Warning: The provided input doesn't look like a valid URL\n", kYellow),
                Plain("URLs should start with http:// or https://\n"),
                Plain("Attempting to crawl anyway...\n\n"), Plain("Starting crawl for: "),
                Plain("Example.com/Shop"), Plain("\n"), Colored("Error: ", kRed),
                Plain("Critical FFI functions not found in the library. Please update "
                      "libtarvelin_lib.so\n"),
                Plain("Required functions: crawl_config_new, crawl_free, crawl\n\n")}));
  EXPECT_EQ(config().url, "Example.com/Shop");
}

TEST_F(CommandProcessorTest, CrawlTakesTheConfiguredUrlWhenTheLineHasNone) {
  RunText("set url HTTPS://Shop.Test/");
  const std::vector<Piece> printed = RunToTheEnd("crawler");
  // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
  // printed.
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.front(), Plain("Starting crawl for: "));
  EXPECT_EQ(printed.at(1), Plain("HTTPS://Shop.Test/"));
}

// Secrets never reach the screen.

TEST_F(CommandProcessorTest, ApiKeysAreEchoedMasked) {
  processor();
  sink.clear();
  // The tab, the mixed case and the run of blanks check that masking recognises the option under
  // the same loose spelling that set accepts. A stricter match would echo the key.
  processor().DispatchCommand("set\tOpenAI-API-Key   sk-secret-123");
  const std::vector<Piece> pieces = sink.pieces();
  ASSERT_GE(pieces.size(), 3u);
  // Pieces 0 and 1 are the line break and the prompt, so the echoed line is piece 2. Only the
  // value becomes ***; the typed spacing stays.
  EXPECT_EQ(pieces[2], Colored("set\tOpenAI-API-Key   ***", kYellow));
  EXPECT_THAT(sink.text(), ::testing::Not(HasSubstr("sk-secret")));
  EXPECT_EQ(config().openai_api_key, "sk-secret-123");
  EXPECT_THAT(RunText("show config"), ::testing::Not(HasSubstr("sk-secret")));
}

// The log file is handed to the library once per change, before and after each command.

TEST_F(CommandProcessorTest, LogFileIsHandedOverOncePerChange) {
  processor();
  // Starting up already hands over the configured path, which is empty here, so the counts below
  // begin at one.
  EXPECT_EQ(g_stub.log_file_calls, std::vector<std::string>{""});
  RunText("version");
  EXPECT_EQ(g_stub.log_file_calls.size(), 1u);

  // The library now refuses the path. The setting is still stored, and the warning follows the
  // output of set because the handover happens once the command is done.
  g_stub.log_file_result = false;
  EXPECT_EQ(
      Run("set log-file /no/such/dir/tarvelin.log"),
      (std::vector<Piece>{
          Plain("Set log-file to /no/such/dir/tarvelin.log\n\n"),
          Colored("Warning: could not open log file: /no/such/dir/tarvelin.log\n", 0x00A5FF)}));
  RunText("version");  // a path that failed is not retried
  EXPECT_EQ(g_stub.log_file_calls, (std::vector<std::string>{"", "/no/such/dir/tarvelin.log"}));

  g_stub.log_file_result = true;
  EXPECT_EQ(RunText("set log-file /tmp/tarvelin.log"), "Set log-file to /tmp/tarvelin.log\n\n");
  // The three calls are the empty path at the start, the refused one and this new one. A handover
  // is triggered by a changed path, not by the result of the last attempt.
  EXPECT_EQ(g_stub.log_file_calls.size(), 3u);
}

}  // namespace
}  // namespace tarvelin::gui::testing
