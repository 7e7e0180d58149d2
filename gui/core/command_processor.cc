#include "core/command_processor.h"

#include "core/command_arguments.h"
#include "core/command_table.h"
#include "core/command_words.h"
#include "core/secret_masking.h"
#include "core/shown_text.h"
#include "core/text_helpers.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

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
  // Read once, as the screen shows it, by every command and the free-text path alike, so that a
  // line does what it shows: a blank of another script parts words, and an invisible character
  // neither joins nor parts them nor becomes part of a value.
  const std::string line = ShownLine(raw_line);
  if (line.empty()) return;

  printer_.print(ConsoleMessage()
                     .plain("\n")
                     .colored("> ", kEchoPromptColor)
                     .colored(MaskSecretValue(line), kExampleColor)
                     .plain("\n"));

  log_file_.Apply(config_.effective().log_file);
  if (const Command* command = FindCommand(ToLower(line))) {
    command->run(CommandContext{library_, ui_, printer_, config_commands_, stored_crawl_commands_,
                                crawl_commands_, natural_language_},
                 line);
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
  printer_.print(ConsoleMessage()
                     .error("Unknown command '" + line.substr(0, FindBlankOrTab(line)) + "'\n")
                     .plain("Did you mean ")
                     .command(*nearest)
                     .plain("?\n")
                     .help_hint());
  return true;
}

}  // namespace tarvelin::gui
