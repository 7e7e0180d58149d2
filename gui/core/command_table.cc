/*
 * Maps a typed line to the handler that runs it. Each row joins the names a line is matched
 * against with a handler, the completions and the help lines, so a command is added or changed in
 * one place. FindCommand picks the row by a lower-case key, and the caller then runs its handler
 * with the line in its own case and a context of references. The handlers keep no state: they cut
 * the line where needed and pass it to a command group, the printer or the window.
 */
#include "core/command_table.h"

#include "core/command_arguments.h"
#include "core/config_commands.h"
#include "core/console_printer.h"
#include "core/crawl_commands.h"
#include "core/help_texts.h"
#include "core/library_binding.h"
#include "core/natural_language_commands.h"
#include "core/start_hint.h"
#include "core/stored_crawl_commands.h"
#include "core/ui_bridge.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

// Unscoped names for the enumerators, used by the rows below.
constexpr Match kWhole = Match::kWhole;
constexpr Match kStart = Match::kStart;
constexpr Correction kOffered = Correction::kOffered;
// The number beside a quick-start section is distinct within that section and independent of row
// order: "version" has 2 yet its row comes before that of "clear", which has 1. A new quick-start
// line needs a number its section does not use yet.
constexpr QuickStartSection kCommon = QuickStartSection::kCommon;
constexpr QuickStartSection kConfiguration = QuickStartSection::kConfiguration;
constexpr QuickStartSection kOther = QuickStartSection::kOther;
// A row may carry several reference lines, as "ask" does for its alias "query", or none, as the
// context memory row does.
constexpr ReferenceSection kConsole = ReferenceSection::kConsole;
constexpr ReferenceSection kWork = ReferenceSection::kWork;

// Takes the line, though it has no use for it, because the table calls every handler with the same
// two arguments.
void PrintVersion(const CommandContext& context, const std::string&) {
  // The pointer type comes from the library header's own declaration, so the call below follows
  // that signature. The function is looked up by name at run time and can be absent, hence the
  // check before the call.
  auto get_version = lookup_as<decltype(::get_version)>(context.library, "get_version");
  if (get_version == nullptr) {
    context.printer.plain("Error: Unable to retrieve version information\n");
    return;
  }
  context.printer.print(ConsoleMessage()
                            .plain("Tarvelin Version: ")
                            .plain(TakeLibraryText(context.library, get_version()))
                            .plain("\n"));
}

// Expects a key already in lower case, since the names are lower case and the comparison is exact:
// "Crawl" would match nothing.
bool Matches(const CommandName& name, std::string_view key) {
  // A start match is a plain prefix test that does not look for the end of a word: "export"
  // accepts "export", "export html-folder" and "exports" alike. A name added to another row must
  // therefore not begin with a start-matched name, or the earlier row would take its lines.
  return name.match == Match::kWhole ? key == name.text : key.starts_with(name.text);
}

}  // namespace

// Rows in the order the prompt tries their completions: the commands that crawl, configure and
// query come before the console's own, so that "c" completes to "crawl" and "e" to "export".
// No line matches two rows, so the order changes no dispatch.
// clang-format off
std::span<const Command> CommandTable() {
  // Built on the first call and kept until the program ends, so the span and the row pointers
  // FindCommand returns stay valid. The lambdas capture nothing; whatever they act on has to come
  // through the context.
  static const Command kTable[] = {
      {.names = {{"crawl", kStart, kOffered}},
       .run = [](const CommandContext& c, const std::string& line) {
         c.crawl.RunCrawl(RestOfLine(line));
       },
       .completions = {"crawl"},
       .quick_start = QuickStartLine{kCommon, 1, "crawl",
           " <url>              - Start a new crawl\n"},
       .reference = {{kWork, "crawl", " [url]             - Start crawling a website\n"}}},

      {.names = {{"show config", kWhole, kOffered}},
       .run = [](const CommandContext& c, const std::string&) { c.config.ShowConfig(); },
       .completions = {"show config"},
       .quick_start = QuickStartLine{kConfiguration, 1, "show config",
           "              - Display current settings\n"},
       .reference = {{kWork, "show config", "             - Display current configuration\n"}}},

      {.names = {{"set", kStart}},
       .run = [](const CommandContext& c, const std::string& line) { c.config.RunSet(line); },
       .completions = {"set", "set output-dir"},
       .quick_start = QuickStartLine{kConfiguration, 2, "set",
           " <key> <value>       - Change a setting (e.g. `set output-dir /home/user/Reports`)\n"},
       .reference = {{kWork, "set", " <key> <value>       - Set a configuration value\n"}}},

      {.names = {{"load", kStart, kOffered}},
       .run = [](const CommandContext& c, const std::string& line) {
         // Everything after the first blank is one argument, so a file name may contain blanks
         // without quotes.
         c.config.LoadFile(RestOfLine(line));
       },
       .completions = {"load"},
       .reference = {{kWork, "load", " [filename]         - Load configuration from file\n"}}},

      {.names = {{"save", kStart, kOffered}},
       .run = [](const CommandContext& c, const std::string& line) {
         c.config.SaveFile(RestOfLine(line));
       },
       .completions = {"save"},
       .reference = {{kWork, "save", " [filename]         - Save configuration to file\n"}}},

      {.names = {{"list crawls", kWhole, kOffered}, {"list-crawls"}},
       .run = [](const CommandContext& c, const std::string&) { c.stored_crawls.List(); },
       .completions = {"list crawls"},
       .quick_start = QuickStartLine{kCommon, 2, "list crawls",
           "              - List crawls in the database\n"},
       .reference = {{kWork, "list crawls",
                      "             - List all crawls stored in the database\n"}}},

      {.names = {{"export", kStart, kOffered}},
       .run = [](const CommandContext& c, const std::string& line) {
         // Id and type are handed over as one text; ParseExportArguments holds the rule for
         // telling them apart.
         c.stored_crawls.RunExport(RestOfLine(line));
       },
       .completions = {"export"},
       .quick_start = QuickStartLine{kCommon, 3, "export",
           " [id] [type]       - Export a crawl (e.g. `export html-folder`)\n"},
       .reference = {{kWork, "export", " [session] [type] - Export a crawl from the database\n"}}},

      {.names = {{"help", kWhole, kOffered}},
       .run = [](const CommandContext& c, const std::string&) {
         // The help printers write to the sink beneath the printer, so they get that rather than
         // the printer itself.
         PrintQuickStart(c.printer.sink());
       },
       .completions = {"help"},
       .reference = {{kConsole, "help", "                    - Display quick-start help\n"}}},

      {.names = {{"more help"}, {"advanced help"}},
       .run = [](const CommandContext& c, const std::string&) { PrintFullHelp(c.printer.sink()); },
       .completions = {"more help", "advanced help"},
       .reference = {{kConsole, "more help / advanced help", "   - Display full help\n"}}},

      {.names = {{"version", kWhole, kOffered}},
       .run = PrintVersion,
       .completions = {"version"},
       .quick_start = QuickStartLine{kOther, 2, "version",
           "                  - Show the application version\n"},
       .reference = {{kConsole, "version",
                      "                 - Show the application version\n"}}},

      {.names = {{"clear", kWhole, kOffered}},
       .run = [](const CommandContext& c, const std::string&) {
         // The hint has to come after the clearing, which would otherwise remove it along with the
         // old output.
         c.ui.clear_output();
         PrintStartHint(c.printer.sink());
       },
       .completions = {"clear"},
       .quick_start = QuickStartLine{kOther, 1, "clear",
           "                    - Clear the output\n"},
       .reference = {{kConsole, "clear", "                   - Clear the output display\n"}}},

      {.names = {{"exit", kWhole, kOffered}, {"quit", kWhole, kOffered}},
       .run = [](const CommandContext& c, const std::string&) { c.ui.close(); },
       .completions = {"exit", "quit"},
       .quick_start = QuickStartLine{kOther, 3, "exit / quit",
           "              - Exit the application\n"},
       .reference = {{kConsole, "exit / quit", "             - Exit the application\n"}}},

      {.names = {{"ask", kStart}, {"query", kStart, kOffered}},
       .run = [](const CommandContext& c, const std::string& line) {
         // Serves "ask" and "query" alike, because only the first word is dropped, whichever it
         // was. A following "--explain" is still part of the text passed on.
         c.natural_language.RunAsk(RestOfLine(line));
       },
       .completions = {"ask",
                       "ask how many pages did you find?",
                       "ask top 5 slowest pages",
                       "ask how many broken links were found?",
                       "ask pages with ttfb slower than 1200ms",
                       "ask show pages about",
                       "ask compare",
                       "ask show trend of page counts",
                       "ask --explain",
                       "query"},
       .quick_start = QuickStartLine{kCommon, 4, "ask",
           " <question>         - Query crawl data in natural language\n"},
       .reference = {{kWork, "ask",
                      " [--explain] <question>  - Query crawl data in natural language\n"},
                     {kWork, "query", " [--explain] <question>  - Alias for ask\n"}}},

      // The full reference shows these among its examples.
      {.names = {{"enable context memory"}, {"disable context memory"}, {"reset context"}},
       .run = [](const CommandContext& c, const std::string& line) {
         // The whole line goes on, with no word cut off, because the phrase itself says what is
         // wanted: "reset context" without its first word would lose its meaning.
         c.natural_language.RunQuery(line, false);
       },
       .completions = {"enable context memory", "disable context memory", "reset context"}},
  };
  return kTable;
}
// clang-format on

const Command* FindCommand(std::string_view key) {
  // The first matching row wins, and any of its names will do: "quit" finds the same row as
  // "exit".
  for (const Command& command : CommandTable()) {
    for (const CommandName& name : command.names) {
      if (Matches(name, key)) return &command;
    }
  }
  // A null result is an ordinary outcome: DispatchCommand then checks for a mistyped command word
  // and otherwise treats the line as free text.
  return nullptr;
}

}  // namespace tarvelin::gui
