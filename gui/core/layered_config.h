// The program's configuration in its two layers: the base, which the configuration file holds,
// and the effective one, the base with the active session's own settings laid over it.
#pragma once

#include <optional>
#include <string>

#include "core/app_config.h"
#include "core/config_text.h"
#include "core/console_printer.h"

namespace tarvelin::gui {

// Every command reads and changes the effective configuration. What a command changes becomes
// the active session's own setting, except the output folder, which goes to the base and the
// configuration file (SaveOutputFolder).
class LayeredConfig {
 public:
  // The base starts with `user_agent` (when given) and takes what the configuration file holds;
  // the effective configuration starts as the base.
  LayeredConfig(const ConsolePrinter& printer, const std::optional<std::string>& user_agent);

  const AppConfig& base() const { return base_; }
  const AppConfig& effective() const { return effective_; }
  AppConfig& effective() { return effective_; }

  // Makes `key` (a configuration text key) the active session's own.
  void MarkSessionOwn(const std::string& key) { session_keys_.insert(key); }
  // After a command: each key whose effective value left the base's is the session's own.
  void NoteSessionChanges();

  // The effective configuration becomes the base with the session's own settings (its override
  // text) laid over it; an empty text gives the base itself.
  void ApplySessionOverride(const std::string& override_text);
  // The active session's own settings as override text; empty when it has none.
  std::string SessionOverride() const;
  // Each key the settings form changed from `opened` to `edited` goes to the base and the
  // configuration file and stops being the session's own. False when the form changed nothing
  // (then nothing is written).
  bool ApplyBaseChanges(const AppConfig& opened, const AppConfig& edited);
  // Writes the base to the configuration file.
  void Save();
  // The effective output folder becomes the base's and is written to the configuration file,
  // for every session that has not chosen a folder of its own; the active session's own folder,
  // if it had one, gives way to it.
  void SaveOutputFolder();

 private:
  void Load();
  // Renames an unreadable configuration file aside so that nothing is written over it.
  void KeepFileAside(const std::string& path, const std::string& reason);

  const ConsolePrinter& printer_;
  AppConfig base_;
  AppConfig effective_;
  // The keys of the effective configuration that are the active session's own.
  ConfigKeySet session_keys_;
  // The configuration file could be neither read nor renamed aside: it is never written over.
  bool file_blocked_ = false;
};

}  // namespace tarvelin::gui
