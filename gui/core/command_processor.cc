#include "core/command_processor.h"

#include <algorithm>
#include <array>

#include "core/command_arguments.h"
#include "core/command_words.h"
#include "core/help_texts.h"
#include "core/secret_masking.h"
#include "core/start_hint.h"
#include "core/text_helpers.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

constexpr std::array<std::string_view, 3> kContextMemoryPhrases = {
    "enable context memory", "disable context memory", "reset context"};

// The user agent names the library's version.
std::optional<std::string> UserAgent(const LibraryBinding& library) {
  auto get_version = lookup_as<decltype(::get_version)>(library, "get_version");
  if (get_version == nullptr) return std::nullopt;
  return "Tarvelin Crawler v" + TakeLibraryText(library, get_version());
}

}  // namespace

CommandProcessor::CommandProcessor(const LibraryBinding& library, OutputSink& out, UiBridge& ui)
    : library_(library),
      ui_(ui),
      printer_(out),
      log_file_(library, printer_),
      config_(printer_, UserAgent(library)),
      stored_crawls_(library, config_, printer_),
      config_commands_(config_, printer_, ui),
      stored_crawl_commands_(library, config_, stored_crawls_, printer_),
      natural_language_(library, config_, stored_crawls_, config_commands_, stored_crawl_commands_,
                        crawl_commands_, printer_),
      crawl_commands_(library, out, ui, config_, printer_) {
  log_file_.Apply(config_.effective().log_file);
}

void CommandProcessor::DispatchCommand(const char* raw_line) {
  if (raw_line == nullptr || *raw_line == '\0') return;
  const std::string line = Trim(raw_line);
  if (line.empty()) return;

  printer_.plain("\n");
  printer_.colored("> ", kEchoPromptColor);
  printer_.colored(MaskSecretValue(line), kExampleColor);
  printer_.plain("\n");

  log_file_.Apply(config_.effective().log_file);
  const std::string key = ToLower(line);
  const auto begins = [&key](std::string_view word) { return key.starts_with(word); };

  if (key == "version") {
    PrintVersion();
  } else if (key == "help") {
    PrintQuickStart(printer_.sink());
  } else if (key == "more help" || key == "advanced help") {
    PrintFullHelp(printer_.sink());
  } else if (key == "exit" || key == "quit") {
    ui_.close();
  } else if (key == "clear") {
    ClearOutput();
  } else if (key == "show config") {
    config_commands_.ShowConfig();
  } else if (begins("set")) {
    config_commands_.RunSet(line);
  } else if (begins("crawl")) {
    crawl_commands_.RunCrawl(RestOfLine(line));
  } else if (begins("save")) {
    config_commands_.SaveFile(RestOfLine(line));
  } else if (begins("load")) {
    config_commands_.LoadFile(RestOfLine(line));
  } else if (key == "list crawls" || key == "list-crawls") {
    stored_crawl_commands_.List();
  } else if (std::find(kContextMemoryPhrases.begin(), kContextMemoryPhrases.end(), key) !=
             kContextMemoryPhrases.end()) {
    natural_language_.RunQuery(line, false);
  } else if (begins("ask") || begins("query")) {
    natural_language_.RunAsk(RestOfLine(line));
  } else if (begins("export")) {
    stored_crawl_commands_.RunExport(RestOfLine(line));
  } else if (!ReportMistypedCommand(line)) {
    natural_language_.RunCommand(line);
  }

  // What the command changed is the active session's own from now on.
  config_.NoteSessionChanges();
  // A command may have changed the log file (the option, a loaded file): hand it over at once.
  log_file_.Apply(config_.effective().log_file);
}

void CommandProcessor::SetActiveSession(const std::string& session_id,
                                        const std::string& crawl_session_id) {
  crawl_commands_.set_active_session(session_id);
  stored_crawls_.set_active_crawl(crawl_session_id);
}

bool CommandProcessor::ReportMistypedCommand(const std::string& line) {
  const std::string first = ToLower(line.substr(0, FindBlankOrTab(line)));
  const std::optional<std::string_view> nearest = NearestCommand(first);
  if (!nearest) return false;
  printer_.error("Unknown command '" + line.substr(0, FindBlankOrTab(line)) + "'\n");
  printer_.plain("Did you mean ");
  printer_.command(*nearest);
  printer_.plain("?\n");
  printer_.help_hint();
  return true;
}

void CommandProcessor::PrintVersion() {
  auto get_version = lookup_as<decltype(::get_version)>(library_, "get_version");
  if (get_version == nullptr) {
    printer_.plain("Error: Unable to retrieve version information\n");
    return;
  }
  printer_.plain("Tarvelin Version: ");
  printer_.plain(TakeLibraryText(library_, get_version()));
  printer_.plain("\n");
}

void CommandProcessor::ClearOutput() {
  ui_.clear_output();
  PrintStartHint(printer_.sink());
}

}  // namespace tarvelin::gui
