/*
 * Builds the two help texts, a short quick start and the full reference, and posts each to the
 * output sink. Fixed passages are constant arrays of text segments, each tagged with a look; the
 * lines about commands come from the command table, so they follow its contents. Both print
 * functions collect pieces in an OutputMessage, opening first, then command lines by section, then
 * closing, and post it once at the end. Looks become colours only when a piece is added.
 */
#include "core/help_texts.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/command_table.h"

namespace tarvelin::gui {

namespace {

// What a piece of text is, not how it is coloured; ColorOf holds the mapping, so a colour can be
// changed there without touching the texts.
enum class Look { kPlain, kHeading, kCommand, kExample, kGroup };

// The text is a view and owns nothing. Here it refers to string literals, which last as long as
// the program; a segment made from a temporary string would dangle.
struct Segment {
  Look look;
  std::string_view text;
};

// One-letter makers keep the tables below narrow enough for the source to show the printed
// columns. None of them adds a line break: a line ends only where a segment contains one.
constexpr Segment H(std::string_view text) { return {Look::kHeading, text}; }
constexpr Segment C(std::string_view text) { return {Look::kCommand, text}; }
constexpr Segment E(std::string_view text) { return {Look::kExample, text}; }
constexpr Segment G(std::string_view text) { return {Look::kGroup, text}; }
constexpr Segment P(std::string_view text) { return {Look::kPlain, text}; }

// Runs of blanks align the descriptions into columns. One source line per printed line.
// clang-format off
constexpr auto kQuickStartOpening = std::to_array<Segment>({
    H("Quick start:\n"),
    P("  "), E("crawl https://example.com"), P("       then "), E("export html-folder\n"),
    P("\n"),
});

// Printed directly after the last section, whose blank line already separates the two.
constexpr auto kQuickStartClosing = std::to_array<Segment>({
    P("Type "), C("more help"), P(" for the full command and configuration reference.\n"),
    P("\n"),
});

// The blank line after the heading belongs to this passage; the command lines from the table
// follow it at once.
constexpr auto kFullHelpOpening = std::to_array<Segment>({
    H("Available Commands:\n"),
    P("\n"),
});

// After the command lines: the examples, the options and the values they take.
constexpr auto kFullHelpClosing = std::to_array<Segment>({
    H("Examples (type them as they stand):\n"),
    P("\n"),
    G("  Command Examples:\n"),
    P("    crawl https://example.com\n"),
    P("    set concurrent-requests 10\n"),
    P("    set spa true\n"),
    P("    set disable-external-links true\n"),
    P("    set audit-profile quick\n"),
    P("    export html-folder\n"),
    P("    set openai-model gpt-4o\n"),
    P("\n"),
    G("  Query Examples:\n"),
    P("    ask how many pages did you find?\n"),
    P("    ask top 5 slowest pages\n"),
    P("    ask pages with ttfb slower than 1200ms\n"),
    P("    ask show pages about cloud but not potato\n"),
    P("    ask compare cloud vs potato topic page counts\n"),
    P("    ask how many broken links were found?\n"),
    P("    ask show trend of page counts\n"),
    P("\n"),
    G("  Context Memory:\n"),
    P("    enable context memory\n"),
    P("    disable context memory\n"),
    P("    reset context\n"),
    P("\n"),
    H("Configuration Keys:\n"),
    P("\n"),
    G("  Basic Settings:\n"),
    P("    "), C("url"), P("                        - Target website URL to crawl\n"),
    P("    "), C("output-dir"), P("                 - Directory to save crawl results\n"),
    P("    "), C("log-file"), P("                   - Path to log file for debugging\n"),
    P("    "), C("concurrent-requests"),
    P("       - Number of simultaneous requests (default: 20)\n"),
    P("    "), C("rate-limit"),
    P("                 - Milliseconds between requests (default: 50, 0 = no delay)\n"),
    P("    "), C("max-pages"),
    P("                  - Maximum number of pages to crawl (default: no limit)\n"),
    P("                                 (counts every row of the site it stores: pages,\n"),
    P("                                 redirects and error pages)\n"),
    P("    "), C("user-agent"), P("                 - User agent sent with every request\n"),
    P("    "), C("spa"), P("                        - Enable Single Page Application mode\n"),
    P("    "), C("is-sitemap"), P("                 - Treat URL as sitemap.xml file\n"),
    P("    "), C("disable-external-links"), P("     - Ignore links to external domains\n"),
    P("    "), C("locale"), P("                     - Language/locale setting (default: en)\n"),
    P("    "), C("html-templates-dir"),
    P("         - Folder of your own HTML report templates\n"),
    P("\n"),
    G("  Anthropic AI Settings:\n"),
    P("    "), C("anthropic-api-key"),
    P("        - Anthropic API key (a key enables Claude AI analysis)\n"),
    P("    "), C("anthropic-model"),
    P("          - Claude model to use (default: claude-3-haiku-20240307)\n"),
    P("    "), C("anthropic-prompt"), P("         - Custom prompt for Claude AI analysis\n"),
    P("\n"),
    G("  OpenAI Settings:\n"),
    P("    "), C("openai-api-key"),
    P("            - OpenAI API key (a key enables OpenAI GPT analysis)\n"),
    P("    "), C("openai-model"), P("              - GPT model to use (default: gpt-4o)\n"),
    P("    "), C("openai-prompt"), P("             - Custom prompt for OpenAI GPT analysis\n"),
    P("\n"),
    G("  DeepSeek Settings:\n"),
    P("    "), C("deepseek-api-key"),
    P("          - DeepSeek API key (a key enables DeepSeek AI analysis)\n"),
    P("    "), C("deepseek-model"),
    P("            - DeepSeek model to use (default: deepseek-chat)\n"),
    P("    "), C("deepseek-prompt"), P("           - Custom prompt for DeepSeek AI analysis\n"),
    P("\n"),
    G("  Gemini Settings:\n"),
    P("    "), C("gemini-api-key"),
    P("            - Gemini API key (a key enables Google Gemini analysis)\n"),
    P("    "), C("gemini-model"),
    P("              - Gemini model to use (default: gemini-1.5-flash-latest)\n"),
    P("    "), C("gemini-prompt"), P("             - Custom prompt for Google Gemini analysis\n"),
    P("\n"),
    G("  Analysis Options:\n"),
    P("    "), C("enable-semantic-analysis"), P(" - Enable semantic analysis & topic clustering\n"),
    P("    "), C("device"),
    P("                  - Device for the semantic model (default: auto)\n"),
    P("    "), C("audit-profile"),
    P("           - Analysis depth profile (full, critical, core, etc.)\n"),
    P("\n"),
    H("Audit Profiles:\n"),
    P("  "), C("full"), P("        - All checks enabled (default, most comprehensive)\n"),
    P("  "), C("critical"), P("    - Tier 1 only (broken links, indexability, redirects)\n"),
    P("  "), C("core"), P("        - Tiers 1-2 (critical + titles, meta, headings)\n"),
    P("  "), C("standard"), P("    - Tiers 1-3 (core + content, images, alt text)\n"),
    P("  "), C("quick"), P("       - Common issues only (fast scan)\n"),
    P("  "), C("custom"), P("      - User-defined categories\n"),
    P("\n"),
    H("Output Types:\n"),
    P("  "), C("json"), P("        - Single JSON file\n"),
    P("  "), C("jsonl"), P("       - JSON Lines format\n"),
    P("  "), C("xml"), P("         - XML format\n"),
    P("  "), C("csv"), P("         - CSV format\n"),
    P("  "), C("csv-flat"), P("    - Flattened CSV format\n"),
    P("  "), C("html-folder"), P(" - HTML report folder (recommended)\n"),
    P("  "), C("json-files"), P("  - Separate JSON files per page\n"),
    P("  "), C("sitemap"), P("     - Interactive sitemap graph page\n"),
    P("  "), C("topic-cluster"),
    P(" - Graph visualization of site topics (requires enable-semantic-analysis)\n"),
    P("  "), C("broken-links"), P("  - Dedicated broken links report\n"),
    P("\n"),
    H("To get started:\n"),
    P("  1. Set the output directory using "), C("set output-dir\n"),
    P("  2. Start the crawl with "), C("crawl <your_website_url>\n"),
    P("\n"),
    H("After the crawl completes:\n"),
    P("  3. View your crawls with "), C("list crawls\n"),
    P("  4. Export a crawl using "), C("export [session_id] [type]\n"),
    P("     (e.g., "), E("export html-folder"), P(")\n"),
    P("\n"),
});
// clang-format on

struct QuickStartHeading {
  // Matched against the section in a command's quick_start entry to choose the lines under this
  // heading.
  QuickStartSection section;
  // Includes its line break, as nothing is added when it is printed.
  std::string_view heading;
};

// The order here is the printed order. A section missing from this array would have its lines left
// out without any message, so a new QuickStartSection needs an entry.
constexpr auto kQuickStartSections = std::to_array<QuickStartHeading>({
    {QuickStartSection::kCommon, "Common commands:\n"},
    {QuickStartSection::kConfiguration, "Configuration:\n"},
    {QuickStartSection::kOther, "Other:\n"},
});

// None means the piece asks for no colour of its own.
std::optional<ColorRef> ColorOf(Look look) {
  // There is no default case, so a compiler that checks switches over enums can point out a Look
  // added without a colour. The return after the switch covers a value outside the enumerators.
  switch (look) {
    case Look::kPlain:
      return std::nullopt;
    case Look::kHeading:
      return kHeadingColor;
    case Look::kCommand:
      return kCommandColor;
    case Look::kExample:
      return kExampleColor;
    case Look::kGroup:
      return kLabelColor;
  }
  return std::nullopt;
}

// Copies the text into the piece, so the message does not depend on the views it was built from
// and can be moved to the sink.
void Add(OutputMessage& help, Look look, std::string_view text) {
  help.push_back(OutputPiece{std::string(text), ColorOf(look)});
}

void AddSegments(OutputMessage& help, std::span<const Segment> segments) {
  for (const Segment& segment : segments) Add(help, segment.look, segment.text);
}

// A command's help line, as the command table writes it.
void AddCommandLine(OutputMessage& help, std::string_view words, std::string_view rest) {
  // The blanks are part of the separator: \"a / b\" is split into two commands, while \"a/b\"
  // stays one.
  constexpr std::string_view kOr = " / ";
  Add(help, Look::kPlain, "  ");
  // For \"exit / quit\" the separator is found at 4, so \"exit\" is added as a command and the
  // separator as plain text. Removing 4 + 3 characters leaves \"quit\", which the line after the
  // loop adds.
  for (size_t at = words.find(kOr); at != std::string_view::npos; at = words.find(kOr)) {
    Add(help, Look::kCommand, words.substr(0, at));
    Add(help, Look::kPlain, kOr);
    words.remove_prefix(at + kOr.size());
  }
  // The last or only alternative. It has no separator behind it, so the loop cannot have added it.
  Add(help, Look::kCommand, words);
  bool example = false;  // between backquotes
  // Each backquote switches between plain and example and is itself not printed. \" - try `export
  // json` now\" gives \" - try \" plain, \"export json\" as an example and \" now\" plain. No line
  // break is added, so the line ends only if `rest` brings one.
  while (!rest.empty()) {
    const size_t tick = rest.find('`');
    // With no backquote left, `tick` is npos and substr takes the whole remainder; the break below
    // then ends the loop.
    const std::string_view part = rest.substr(0, tick);
    // A part is empty when the text starts with a backquote or two stand together; no empty piece
    // is added for it.
    if (!part.empty()) Add(help, example ? Look::kExample : Look::kPlain, part);
    if (tick == std::string_view::npos) break;
    rest.remove_prefix(tick + 1);
    // A backquote without a partner leaves the remainder of the line in the example look.
    example = !example;
  }
}

}  // namespace

// Each help text is one message: a crawl's log lines never land inside it.
void PrintQuickStart(OutputSink& out) {
  OutputMessage help;
  AddSegments(help, kQuickStartOpening);
  // A section without any command still prints its heading and blank line.
  for (const auto& [section, heading] : kQuickStartSections) {
    Add(help, Look::kHeading, heading);
    // Pointers into the command table, used after the loop that collects them, so the table's
    // entries must outlive that loop.
    std::vector<const QuickStartLine*> lines;
    for (const Command& command : CommandTable()) {
      if (command.quick_start && command.quick_start->section == section) {
        lines.push_back(&*command.quick_start);
      }
    }
    // The lines follow their `place`, not the table. Stable sorting keeps equal places in table
    // order: places 2, 1, 1 print the two 1s as the table has them, then the 2.
    std::ranges::stable_sort(lines, {}, &QuickStartLine::place);
    for (const QuickStartLine* line : lines) AddCommandLine(help, line->words, line->rest);
    Add(help, Look::kPlain, "\n");
  }
  AddSegments(help, kQuickStartClosing);
  out.post(std::move(help));
}

void PrintFullHelp(OutputSink& out) {
  OutputMessage help;
  AddSegments(help, kFullHelpOpening);
  // The table is gone through once per section, so all console lines come before all work lines
  // wherever their commands stand. Within a section the table's order holds; unlike the quick
  // start, nothing is sorted.
  for (ReferenceSection section : {ReferenceSection::kConsole, ReferenceSection::kWork}) {
    for (const Command& command : CommandTable()) {
      // A command may have several reference lines, even in different sections, and each is
      // printed under its own; a command with none is left out of the reference.
      for (const ReferenceLine& line : command.reference) {
        if (line.section == section) AddCommandLine(help, line.words, line.rest);
      }
    }
    // One blank line closes each section, and the second one sets the commands apart from the
    // examples that follow.
    Add(help, Look::kPlain, "\n");
  }
  AddSegments(help, kFullHelpClosing);
  out.post(std::move(help));
}

}  // namespace tarvelin::gui
