#include "core/layered_config.h"

#include <vector>

#include "core/clock.h"
#include "core/program_files.h"
#include "core/program_folders.h"
#include "core/session_settings.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// The configuration file holds protected API keys: the user's alone.
constexpr mode_t kConfigFileMode = 0600;

}  // namespace

LayeredConfig::LayeredConfig(const ConsolePrinter& printer,
                             const std::optional<std::string>& user_agent)
    : printer_(printer) {
  if (user_agent) base_.user_agent = *user_agent;
  Load();
  effective_ = base_.Clone();
}

// A missing file leaves the base as it is. One that cannot be read, is not configuration text
// or holds a value that does not convert is renamed aside before anything can be written over
// it; the values read before a bad one are kept, as the reader leaves them.
void LayeredConfig::Load() {
  const std::string path = ConfigFilePath();
  if (path.empty()) return;
  const FileContents file = ReadWholeFile(path);
  if (file.status == FileContents::Status::kMissing) return;
  if (file.status == FileContents::Status::kUnreadable) {
    KeepFileAside(path, "it cannot be read: " + file.error);
    return;
  }
  const std::string content = Trim(file.bytes);
  if (content.empty()) return;
  if (content.front() != '{') {
    KeepFileAside(path, "it does not hold configuration text");
  } else if (!ReadConfigJson(file.bytes, base_, printer_.sink())) {
    KeepFileAside(path, "a value in it could not be read");
  }
  if (base_.output_dir.empty()) base_.output_dir = AppConfig().output_dir;
}

void LayeredConfig::KeepFileAside(const std::string& path, const std::string& reason) {
  const SystemClock clock;
  if (const std::optional<std::string> aside = KeepAside(path, clock)) {
    printer_.print(ConsoleMessage()
                       .colored("Warning: ", kWarningColor)
                       .plain("The configuration file " + path + " could not be used (" + reason +
                              "). It was kept as " + *aside +
                              ", and a new one will be written.\n\n"));
    return;
  }
  file_blocked_ = true;
  printer_.error("The configuration file " + path + " could not be used (" + reason +
                 ") nor renamed aside. It will not be written over while the program runs.\n\n");
}

void LayeredConfig::NoteSessionChanges() {
  ::tarvelin::gui::NoteSessionChanges(base_, effective_, session_keys_);
}

void LayeredConfig::Save() {
  if (file_blocked_ || !CreateProgramFolder()) return;
  WriteFileAtomically(ConfigFilePath(), WriteConfigJson(base_, &printer_.sink()), kConfigFileMode);
}

// The base takes the folder only once the file holds it; until then the folder stays the
// session's own, so it is not lost.
void LayeredConfig::SaveOutputFolder() {
  if (file_blocked_ || !CreateProgramFolder()) return;
  AppConfig base = base_.Clone();
  base.output_dir = effective_.output_dir;
  if (WriteFileAtomically(ConfigFilePath(), WriteConfigJson(base, &printer_.sink()),
                          kConfigFileMode)) {
    base_ = std::move(base);
    session_keys_.erase("output_dir");
  }
}

void LayeredConfig::ApplySessionOverride(const std::string& override_text) {
  LayeredSettings layered = LayerSessionSettings(base_, override_text, printer_.sink());
  effective_ = std::move(layered.config);
  session_keys_ = std::move(layered.own_keys);
}

std::string LayeredConfig::SessionOverride() const {
  return SessionSettingsText(effective_, session_keys_, nullptr);
}

bool LayeredConfig::ApplyBaseChanges(const AppConfig& opened, const AppConfig& edited) {
  const std::vector<std::string> changed = DifferingConfigKeys(opened, edited);
  if (changed.empty()) return false;
  for (const std::string& key : changed) {
    CopyConfigValue(key, edited, base_);
    session_keys_.erase(key);
  }
  Save();
  AppConfig effective = base_.Clone();
  for (const std::string& key : session_keys_) CopyConfigValue(key, effective_, effective);
  effective_ = std::move(effective);
  return true;
}

}  // namespace tarvelin::gui
