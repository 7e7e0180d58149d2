// Moving configurations between memory, the configuration file and user-chosen files, and
// handing the log file to the library.
#include <exception>
#include <fstream>
#include <functional>

#include "core/clock.h"
#include "core/command_processor.h"
#include "core/config_text.h"
#include "core/program_files.h"
#include "core/program_folders.h"
#include "core/session_settings.h"
#include "core/text_helpers.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

// The configuration file holds protected API keys: the user's alone.
constexpr mode_t kConfigFileMode = 0600;

// The path given, or else the one the user picks; none, with `cancelled` printed, when the
// picker is cancelled.
std::optional<std::string> PathOrPicked(const std::string& path,
                                        const std::function<std::optional<std::string>()>& pick,
                                        OutputSink& out, std::string_view cancelled) {
  if (!path.empty()) return path;
  std::optional<std::string> picked = pick();
  if (!picked) out.post(cancelled, std::nullopt);
  return picked;
}

}  // namespace

// A missing file leaves the base as it is. One that cannot be read, is not configuration text
// or holds a value that does not convert is renamed aside before anything can be written over
// it; the values read before a bad one are kept, as the reader leaves them.
void CommandProcessor::LoadConfig() {
  const std::string path = ConfigFilePath();
  if (path.empty()) return;
  const FileContents file = ReadWholeFile(path);
  if (file.status == FileContents::Status::kMissing) return;
  if (file.status == FileContents::Status::kUnreadable) {
    KeepConfigFileAside(path, "it cannot be read: " + file.error);
    return;
  }
  const std::string content = Trim(file.bytes);
  if (content.empty()) return;
  if (content.front() != '{') {
    KeepConfigFileAside(path, "it does not hold configuration text");
  } else if (!ReadConfigJson(file.bytes, base_config_, out_)) {
    KeepConfigFileAside(path, "a value in it could not be read");
  }
  if (base_config_.output_dir.empty()) base_config_.output_dir = AppConfig().output_dir;
}

void CommandProcessor::KeepConfigFileAside(const std::string& path, const std::string& reason) {
  const SystemClock clock;
  if (const std::optional<std::string> aside = KeepAside(path, clock)) {
    PrintColored("Warning: ", kWarningColor);
    Print("The configuration file " + path + " could not be used (" + reason +
          "). It was kept as " + *aside + ", and a new one will be written.\n\n");
    return;
  }
  config_file_blocked_ = true;
  PrintColored("Error: ", kErrorColor);
  Print("The configuration file " + path + " could not be used (" + reason +
        ") nor renamed aside. It will not be written over while the program runs.\n\n");
}

void CommandProcessor::SaveConfig() {
  if (config_file_blocked_ || !CreateProgramFolder()) return;
  WriteFileAtomically(ConfigFilePath(), WriteConfigJson(base_config_, &out_), kConfigFileMode);
}

// The base takes the folder only once the file holds it; until then the folder stays the
// session's own, so it is not lost.
void CommandProcessor::SaveOutputFolder() {
  if (config_file_blocked_ || !CreateProgramFolder()) return;
  AppConfig base = base_config_.Clone();
  base.output_dir = effective_config_.output_dir;
  if (WriteFileAtomically(ConfigFilePath(), WriteConfigJson(base, &out_), kConfigFileMode)) {
    base_config_ = std::move(base);
    session_keys_.erase("output_dir");
  }
}

// Only the effective configuration changes: neither the base, nor the configuration file, nor
// the session's override.
void CommandProcessor::LoadConfigFile(const std::string& path) {
  try {
    const std::optional<std::string> picked = PathOrPicked(
        path, [this] { return ui_.pick_open_file("Load Configuration"); }, out_,
        "Load cancelled\n\n");
    if (!picked) return;
    const std::string& chosen = *picked;
    const FileContents file = ReadWholeFile(chosen);
    if (file.status != FileContents::Status::kRead) {
      PrintColored("Error: ", kErrorColor);
      Print("Failed to open file for reading: " + chosen + "\n\n");
      return;
    }
    if (ReadConfigJson(file.bytes, effective_config_, out_)) {
      PrintColored("Success: ", kCommandColor);
      Print("Configuration loaded from " + chosen + "\n\n");
    }
  } catch (const std::exception& error) {
    PrintColored("Error: ", kErrorColor);
    Print(std::string("Failed to load configuration: ") + error.what() + "\n\n");
  }
}

void CommandProcessor::SaveConfigFile(const std::string& path) {
  try {
    const std::optional<std::string> picked = PathOrPicked(
        path, [this] { return ui_.pick_save_file("Save Configuration"); }, out_,
        "Save cancelled\n\n");
    if (!picked) return;
    const std::string& chosen = *picked;
    const std::string text = WriteConfigJson(effective_config_, &out_);
    std::ofstream file(chosen, std::ios::binary | std::ios::trunc);
    if (!file) {
      PrintColored("Error: ", kErrorColor);
      Print("Failed to open file for writing: " + chosen + "\n\n");
      return;
    }
    file << text;
    file.close();
    if (!file) {
      PrintColored("Error: ", kErrorColor);
      Print("Failed to write file: " + chosen + "\n\n");
      return;
    }
    PrintColored("Success: ", kCommandColor);
    Print("Configuration saved to " + chosen + "\n\n");
  } catch (const std::exception& error) {
    PrintColored("Error: ", kErrorColor);
    Print(std::string("Failed to save configuration: ") + error.what() + "\n\n");
  }
}

void CommandProcessor::ApplySessionOverride(const std::string& override_text) {
  LayeredSettings layered = LayerSessionSettings(base_config_, override_text, out_);
  effective_config_ = std::move(layered.config);
  session_keys_ = std::move(layered.own_keys);
}

std::string CommandProcessor::SessionOverride() const {
  return SessionSettingsText(effective_config_, session_keys_, nullptr);
}

bool CommandProcessor::ApplyBaseChanges(const AppConfig& opened, const AppConfig& edited) {
  const std::vector<std::string> changed = DifferingConfigKeys(opened, edited);
  if (changed.empty()) return false;
  for (const std::string& key : changed) {
    CopyConfigValue(key, edited, base_config_);
    session_keys_.erase(key);
  }
  SaveConfig();
  AppConfig effective = base_config_.Clone();
  for (const std::string& key : session_keys_) CopyConfigValue(key, effective_config_, effective);
  effective_config_ = std::move(effective);
  return true;
}

// A path is handed over once; one that failed is not retried until the setting changes.
void CommandProcessor::ApplyLogFile() {
  const std::string& path = effective_config_.log_file;
  if (log_file_applied_ && path == applied_log_file_) return;
  auto set_log_file = lookup_as<decltype(::set_log_file)>(library_, "set_log_file");
  if (set_log_file == nullptr) return;
  applied_log_file_ = path;
  log_file_applied_ = true;
  if (!set_log_file(path.c_str()) && !path.empty()) {
    PrintColored("Warning: could not open log file: " + path + "\n", kWarningColor);
  }
}

}  // namespace tarvelin::gui
