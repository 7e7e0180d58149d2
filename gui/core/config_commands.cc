/*
 * Changes, shows, loads and saves the effective configuration on behalf of console lines. A "set"
 * line is split into option and value, and SetOption then lets the option's table row decide how
 * the value is checked, stored and reported. Each stored value is also either saved to the base,
 * as the output folder is, or marked as the session's own under its configuration key. Loading and
 * saving leave the text format to ReadConfigJson and WriteConfigJson and share one way of getting
 * a path. Failures end as printed messages, and the file commands also turn standard exceptions
 * into such messages.
 */
#include "core/config_commands.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "core/command_arguments.h"
#include "core/home_folder_path.h"
#include "core/option_table.h"
#include "core/program_files.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// The path given, with a leading "~" read as the home folder, or else the one the user picks;
// none when the given path is refused (the refusal printed) or the picker is cancelled
// (`cancelled` printed).
std::optional<std::string> PathOrPicked(const std::string& path,
                                        const std::function<std::optional<std::string>()>& pick,
                                        const ConsolePrinter& printer, std::string_view cancelled) {
  // The picker opens only for an empty path; a refused path does not fall back to it.
  if (!path.empty()) {
    UsablePath usable = ExpandHomeFolder(path);
    if (usable.usable()) return std::move(usable.path);
    printer.error(usable.refusal + "\n\n");
    return std::nullopt;
  }
  std::optional<std::string> picked = pick();
  if (!picked) printer.plain(cancelled);
  return picked;
}

std::string OrNotSet(const std::string& text) { return text.empty() ? "(not set)" : text; }

std::string TrueOrFalse(bool value) { return value ? "true" : "false"; }

// "(<length in bytes> characters)"; built by appending, which keeps GCC 12 from a false
// -Wrestrict on the operator+ chain.
std::string LengthInParentheses(const std::string& text) {
  std::string shown = "(";
  shown += std::to_string(text.size());
  shown += " characters)";
  return shown;
}

// Shows 0.75 as "0.750000". The longest float has 39 digits before the point, so with a sign, the
// point and six decimals it needs 47 characters and fits the buffer.
std::string SixDecimals(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 6);
  // to_chars writes no terminating null, so the string's end has to come from result.ptr.
  return std::string(buffer, result.ptr);
}

}  // namespace

void ConfigCommands::PrintSetError(std::string_view message) {
  printer_.print(ConsoleMessage()
                     .error(message)
                     .plain("Usage: ")
                     .command("set <option> <value>\n")
                     .plain("Example: set concurrent-requests 10\n\n"));
}

// Cuts the line at its first two separators only, so a value may hold blanks itself: "set
// user-agent My Bot 1.0" gives the option "user-agent" and the value "My Bot 1.0".
void ConfigCommands::RunSet(const std::string& line) {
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
    // A second blank directly after "set" makes the option empty, which is refused here as a
    // format error.
    if (option.empty() || value.empty()) {
      PrintSetError("Invalid set command format\n");
      return;
    }
    SetOption(option, value);
    return;
  }
  // With a single word after "set", only the output folder has a way to ask for its value. The
  // comparison ignores case, as the option lookup in SetOption does.
  if (ToLower(Trim(after)) != "output-dir") {
    PrintSetError("No value provided for option\n");
    return;
  }
  const std::optional<std::string> folder = ui_.pick_folder("Select Output Directory");
  if (!folder) {
    printer_.plain("Folder selection cancelled\n\n");
    return;
  }
  // SaveOutputFolder is not handed the folder, so the effective configuration must hold it before
  // the call.
  config_.effective().output_dir = *folder;
  config_.SaveOutputFolder();
  printer_.print(ConsoleMessage().plain("Set output-dir to ").plain(*folder).plain("\n\n"));
}

void ConfigCommands::SetOption(const std::string& option, const std::string& value) {
  const std::string name = ToLower(option);
  const OptionRow* row = FindOption(name);
  if (row == nullptr) {
    printer_.print(ConsoleMessage().error("Unknown option '" + option + "'\n").help_hint());
    return;
  }

  // Messages use the table's spelling of the name, not the user's, so "set SPA true" is answered
  // with the name as the row has it.
  const std::string label(row->name);
  AppConfig& config = config_.effective();
  // A value given with "set" is the active session's own, even where it equals the base's: a
  // later change of the base does not replace it.
  std::string key = label;
  // Options are written with hyphens and configuration keys with underscores: "rate-limit" is
  // marked as "rate_limit".
  std::replace(key.begin(), key.end(), '-', '_');
  // A case that accepts the value prints its own message and returns. A case that breaks out has
  // rejected the value, and the row's error text is printed after the switch.
  switch (row->kind) {
    case OptionKind::kPath:
      // Refused here, before anything is stored or saved; kept as typed otherwise.
      if (const UsablePath usable = ExpandHomeFolder(value); !usable.usable()) {
        printer_.error(usable.refusal + "\n\n");
        return;
      }
      // A path that passed the check is stored just like a text, with its "~" unexpanded.
      [[fallthrough]];
    case OptionKind::kText:
      config.*row->text = value;
      // A new output folder is stored in the base at once.
      if (row->text == &AppConfig::output_dir) {
        config_.SaveOutputFolder();
      } else {
        config_.MarkSessionOwn(key);
      }
      printer_.plain("Set " + label + " to " + value + "\n\n");
      return;
    case OptionKind::kNumber:
      if (!row->store_number(config, value)) break;
      config_.MarkSessionOwn(key);
      printer_.plain("Set " + label + " to " + value + "\n\n");
      return;
    case OptionKind::kBoolean:
      if (const std::optional<bool> flag = ReadBoolean(value)) {
        config.*row->flag = *flag;
        config_.MarkSessionOwn(key);
        // Prints the value as read, not as typed, so the user sees which way the word was
        // understood.
        printer_.plain("Set " + label + " to " + TrueOrFalse(*flag) + "\n\n");
        return;
      }
      break;
    case OptionKind::kKey:
      config.*row->text = value;
      // Setting a key also switches its analyzer on, and an empty value switches it off. RunSet
      // refuses empty values, so an empty one can only come from a direct call of SetOption.
      config.*row->flag = !value.empty();
      config_.MarkSessionOwn(key);
      // The switch changed along with the key is a configuration key of its own and needs its own
      // mark, or a later change of the base could replace it. The provider is the label up to its
      // first hyphen: "openai-api-key" gives "use_openai_analyzer".
      config_.MarkSessionOwn("use_" + label.substr(0, label.find('-')) + "_analyzer");
      // The key itself is left out of the message, so that it does not stay readable in the
      // console.
      printer_.plain("Set " + label + "\n\n");
      return;
    case OptionKind::kPrompt:
      config.*row->text = value;
      config_.MarkSessionOwn(key);
      // A prompt can be long, so only its length is reported.
      printer_.plain("Set " + label + " " + LengthInParentheses(value) + "\n\n");
      return;
  }
  // Reached only by a number or boolean that did not convert; the other kinds return from their
  // cases.
  printer_.error(row->error);
}

// Collects the listing in one message and prints it once at the end. The helpers below append to
// that message, so their calls fix the order of the lines.
void ConfigCommands::ShowConfig() {
  const AppConfig& config = config_.effective();
  ConsoleMessage shown;
  const auto line = [&shown](std::string_view label, const std::string& value) {
    shown.colored(label, kLabelColor).plain(value + "\n");
  };
  const auto prompt_line = [&shown](std::string_view label, const std::string& prompt) {
    shown.colored(label, kLabelColor);
    if (prompt.empty()) {
      shown.plain("(not set)\n");
    } else {
      shown.colored(prompt + "\n", kPromptTextColor);
    }
  };
  // Tells only whether a key is set; the key's text does not reach the console.
  const auto key_line = [&line](std::string_view label, const std::string& key) {
    line(label, key.empty() ? "(not set)" : "***");
  };

  shown.colored("Current Configuration:\n", kHeadingColor).plain("\n");
  line("  url: ", OrNotSet(config.url));
  line("  output-dir: ", OrNotSet(config.output_dir));
  line("  log-file: ", OrNotSet(config.log_file));
  line("  concurrent-requests: ", std::to_string(config.concurrent_requests));
  line("  rate-limit: ", std::to_string(config.rate_limit));
  line("  spa: ", TrueOrFalse(config.spa));
  line("  is-sitemap: ", TrueOrFalse(config.is_sitemap));
  line("  disable-external-links: ", TrueOrFalse(config.disable_external_links));
  line("  locale: ", config.locale);

  line("  use-anthropic-analyzer: ", TrueOrFalse(config.use_anthropic_analyzer));
  key_line("  anthropic-api-key: ", config.anthropic_api_key);
  line("  anthropic-model: ", config.anthropic_model);
  prompt_line("  anthropic-prompt: ", config.anthropic_prompt);

  line("  use-deepseek-analyzer: ", TrueOrFalse(config.use_deepseek_analyzer));
  key_line("  deepseek-api-key: ", config.deepseek_api_key);
  line("  deepseek-model: ", config.deepseek_model);
  line("  deepseek-prompt-file: ", OrNotSet(config.deepseek_prompt_file));
  prompt_line("  deepseek-prompt: ", config.deepseek_prompt);

  line("  use-openai-analyzer: ", TrueOrFalse(config.use_openai_analyzer));
  key_line("  openai-api-key: ", config.openai_api_key);
  line("  openai-model: ", config.openai_model);
  line("  openai-prompt-file: ", OrNotSet(config.openai_prompt_file));
  prompt_line("  openai-prompt: ", config.openai_prompt);

  line("  use-gemini-analyzer: ", TrueOrFalse(config.use_gemini_analyzer));
  key_line("  gemini-api-key: ", config.gemini_api_key);
  line("  gemini-model: ", config.gemini_model);
  line("  gemini-prompt-file: ", OrNotSet(config.gemini_prompt_file));
  // Unlike the other three prompts, which are listed in full, this one is shown by its length.
  line("  gemini-prompt: ",
       config.gemini_prompt.empty() ? "(not set)" : LengthInParentheses(config.gemini_prompt));

  line("  user-agent: ", config.user_agent);
  line("  max-pages: ", config.max_pages ? std::to_string(*config.max_pages) : "(not set)");
  line("  html-templates-dir: ", OrNotSet(config.html_templates_dir));
  line("  semantic-similarity-threshold: ", SixDecimals(config.semantic_similarity_threshold));
  line("  semantic-relevance-threshold: ", SixDecimals(config.semantic_relevance_threshold));
  line("  semantic-report-path: ", OrNotSet(config.semantic_report_path));
  line("  device: ", config.device);
  line("  audit-profile: ", OrNotSet(config.audit_profile));
  line("  enable-semantic-analysis: ", TrueOrFalse(config.enable_semantic_analysis));
  line("  semantic-query: ", OrNotSet(config.semantic_query));
  line("  query-limit: ", std::to_string(config.query_limit));
  shown.plain("\n");
  printer_.print(shown);
}

// Only the effective configuration changes: neither the base, nor the configuration file, nor
// the session's override.
void ConfigCommands::LoadFile(const std::string& path) {
  try {
    const std::optional<std::string> picked = PathOrPicked(
        path, [this] { return ui_.pick_open_file("Load Configuration"); }, printer_,
        "Load cancelled\n\n");
    // The refusal or the cancellation has already been printed by PathOrPicked.
    if (!picked) return;
    const std::string& chosen = *picked;
    const FileContents file = ReadWholeFile(chosen);
    if (file.status != FileContents::Status::kRead) {
      printer_.error("Failed to open file for reading: " + chosen + "\n\n");
      return;
    }
    // The reading reports its own error to the sink, so nothing is added here on failure. It
    // writes straight into the effective configuration: keys read before a number that does not
    // convert keep their new values.
    if (ReadConfigJson(file.bytes, config_.effective(), printer_.sink())) {
      printer_.success("Configuration loaded from " + chosen + "\n\n");
    }
  } catch (const std::exception& error) {
    printer_.error(std::string("Failed to load configuration: ") + error.what() + "\n\n");
  }
}

void ConfigCommands::SaveFile(const std::string& path) {
  try {
    const std::optional<std::string> picked = PathOrPicked(
        path, [this] { return ui_.pick_save_file("Save Configuration"); }, printer_,
        "Save cancelled\n\n");
    if (!picked) return;
    const std::string& chosen = *picked;
    // The text is built before the file is opened, because opening truncates it: an exception
    // while building leaves an existing file as it was. Warnings about API keys that could not be
    // encrypted go to the sink from here.
    const std::string text = WriteConfigJson(config_.effective(), &printer_.sink());
    std::ofstream file(chosen, std::ios::binary | std::ios::trunc);
    if (!file) {
      printer_.error("Failed to open file for writing: " + chosen + "\n\n");
      return;
    }
    file << text;
    // Buffered output may reach the disk only on closing, so the stream is checked after the
    // close; an earlier check could miss a full disk.
    file.close();
    if (!file) {
      printer_.error("Failed to write file: " + chosen + "\n\n");
      return;
    }
    printer_.success("Configuration saved to " + chosen + "\n\n");
  } catch (const std::exception& error) {
    printer_.error(std::string("Failed to save configuration: ") + error.what() + "\n\n");
  }
}

}  // namespace tarvelin::gui
