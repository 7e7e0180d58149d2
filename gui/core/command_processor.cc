#include "core/command_processor.h"

#include <algorithm>
#include <array>

#include "core/command_arguments.h"
#include "core/command_words.h"
#include "core/crawl_thread.h"
#include "core/secret_masking.h"
#include "core/session_settings.h"
#include "core/start_hint.h"
#include "core/text_helpers.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

constexpr std::array<std::string_view, 3> kContextMemoryPhrases = {
    "enable context memory", "disable context memory", "reset context"};

}  // namespace

CommandProcessor::CommandProcessor(const LibraryBinding& library, OutputSink& out, UiBridge& ui)
    : library_(library), out_(out), ui_(ui), crawls_(library, out, ui) {
  if (auto get_version = lookup_as<decltype(::get_version)>(library_, "get_version")) {
    const std::string user_agent = "Tarvelin Crawler v" + TakeLibraryText(library_, get_version());
    base_config_.user_agent = user_agent;
    effective_config_.user_agent = user_agent;
  }
  LoadConfig();
  effective_config_ = base_config_.Clone();
  ApplyLogFile();
}

void CommandProcessor::Print(std::string_view text) { out_.post(text, std::nullopt); }

void CommandProcessor::PrintColored(std::string_view text, ColorRef color) {
  out_.post(text, color);
}

void CommandProcessor::DispatchCommand(const char* raw_line) {
  if (raw_line == nullptr || *raw_line == '\0') return;
  const std::string line = Trim(raw_line);
  if (line.empty()) return;

  Print("\n");
  PrintColored("> ", kEchoPromptColor);
  PrintColored(MaskSecretValue(line), kExampleColor);
  Print("\n");

  ApplyLogFile();
  const std::string key = ToLower(line);
  const auto begins = [&key](std::string_view word) { return key.starts_with(word); };

  if (key == "version") {
    PrintVersion();
  } else if (key == "help") {
    PrintQuickStart();
  } else if (key == "more help" || key == "advanced help") {
    PrintFullHelp();
  } else if (key == "exit" || key == "quit") {
    ui_.close();
  } else if (key == "clear") {
    ClearOutput();
  } else if (key == "show config") {
    ShowConfig();
  } else if (begins("set")) {
    RunSetCommand(line);
  } else if (begins("crawl")) {
    RunCrawlCommand(RestOfLine(line));
  } else if (begins("save")) {
    SaveConfigFile(RestOfLine(line));
  } else if (begins("load")) {
    LoadConfigFile(RestOfLine(line));
  } else if (key == "list crawls" || key == "list-crawls") {
    ListCrawls();
  } else if (std::find(kContextMemoryPhrases.begin(), kContextMemoryPhrases.end(), key) !=
             kContextMemoryPhrases.end()) {
    RunNaturalLanguageQuery(line, false);
  } else if (begins("ask") || begins("query")) {
    RunQuestionCommand(RestOfLine(line));
  } else if (begins("export")) {
    RunExportCommand(RestOfLine(line));
  } else if (!ReportMistypedCommand(line)) {
    RunNaturalLanguageCommand(line);
  }

  // What the command changed is the active session's own from now on.
  NoteSessionChanges(base_config_, effective_config_, session_keys_);
  // A command may have changed the log file (the option, a loaded file): hand it over at once.
  ApplyLogFile();
}

void CommandProcessor::SetActiveSession(const std::string& session_id,
                                        const std::string& crawl_session_id) {
  active_session_id_ = session_id;
  active_crawl_session_id_ = crawl_session_id;
}

bool CommandProcessor::ReportMistypedCommand(const std::string& line) {
  const std::string first = ToLower(line.substr(0, FindBlankOrTab(line)));
  const std::optional<std::string_view> nearest = NearestCommand(first);
  if (!nearest) return false;
  PrintColored("Error: ", kErrorColor);
  Print("Unknown command '" + line.substr(0, FindBlankOrTab(line)) + "'\n");
  Print("Did you mean ");
  PrintColored(*nearest, kCommandColor);
  Print("?\n");
  Print("Type ");
  PrintColored("help", kCommandColor);
  Print(" for a list of available commands\n\n");
  return true;
}

void CommandProcessor::PrintVersion() {
  auto get_version = lookup_as<decltype(::get_version)>(library_, "get_version");
  if (get_version == nullptr) {
    Print("Error: Unable to retrieve version information\n");
    return;
  }
  Print("Tarvelin Version: ");
  Print(TakeLibraryText(library_, get_version()));
  Print("\n");
}

void CommandProcessor::ClearOutput() {
  ui_.clear_output();
  PrintStartHint(out_);
}

void CommandProcessor::PrintSetError(std::string_view message) {
  PrintColored("Error: ", kErrorColor);
  Print(message);
  Print("Usage: ");
  PrintColored("set <option> <value>\n", kCommandColor);
  Print("Example: set concurrent-requests 10\n\n");
}

void CommandProcessor::RunSetCommand(const std::string& line) {
  const size_t first = FindBlankOrTab(line);
  if (first == std::string::npos) {
    PrintSetError("Invalid set command format\n");
    return;
  }
  const std::string after = line.substr(first + 1);
  const size_t second = FindBlankOrTab(after);
  if (second != std::string::npos) {
    const std::string option = Trim(after.substr(0, second));
    const std::string value = Trim(after.substr(second + 1));
    if (option.empty() || value.empty()) {
      PrintSetError("Invalid set command format\n");
      return;
    }
    SetOption(option, value);
    return;
  }
  if (ToLower(Trim(after)) != "output-dir") {
    PrintSetError("No value provided for option\n");
    return;
  }
  const std::optional<std::string> folder = ui_.pick_folder("Select Output Directory");
  if (!folder) {
    Print("Folder selection cancelled\n\n");
    return;
  }
  effective_config_.output_dir = *folder;
  SaveOutputFolder();
  Print("Set output-dir to ");
  Print(*folder);
  Print("\n\n");
}

void CommandProcessor::RunCrawlCommand(const std::string& rest) {
  const std::string url = rest.empty() ? effective_config_.url : rest;
  if (url.empty()) {
    PrintColored("Error: ", kErrorColor);
    Print("No URL provided for crawl command and no URL set in config\n");
    Print("Usage: ");
    PrintColored("crawl <url>", kCommandColor);
    Print(" or ");
    PrintColored("set url <url>", kCommandColor);
    Print(" then ");
    PrintColored("crawl", kCommandColor);
    Print("\nExample: crawl https://example.com\n\n");
    return;
  }
  StartCrawlOf(url);
}

void CommandProcessor::StartCrawlOf(const std::string& url) {
  if (!IsHttpUrl(url)) {
    PrintColored("Warning: The provided input doesn't look like a valid URL\n", kExampleColor);
    Print("URLs should start with http:// or https://\n");
    Print("Attempting to crawl anyway...\n\n");
  }
  effective_config_.url = url;
  Print("Starting crawl for: ");
  Print(url);
  Print("\n");
  StartCrawl(crawls_, effective_config_, active_session_id_);
}

void CommandProcessor::RunQuestionCommand(const std::string& rest) {
  const Question question = ParseQuestion(rest);
  if (!question.text.empty()) {
    RunNaturalLanguageQuery(question.text, question.explain);
    return;
  }
  PrintColored("Usage: ", kHeadingColor);
  PrintColored("ask", kCommandColor);
  Print(" [--explain] <natural language question>\n");
  Print("Example: ask how many pages did you find?\n");
  Print("Example: ask top 5 slowest pages\n");
  Print("Example: ask --explain show pages about cloud but not potato\n\n");
}

void CommandProcessor::RunExportCommand(const std::string& rest) {
  const ExportArguments arguments = ParseExportArguments(rest, effective_config_.output_type);
  ExportCrawl(arguments.session_id, arguments.type);
}

}  // namespace tarvelin::gui
