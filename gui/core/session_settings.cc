/*
 * Turns a session's stored text into a clone of the base with that text read over it, plus the set
 * of keys that are the session's own, and turns such a set back into text.
 */
#include "core/session_settings.h"

#include <vector>

namespace tarvelin::gui {

LayeredSettings LayerSessionSettings(const AppConfig& base, std::string_view own_settings,
                                     OutputSink& out) {
  LayeredSettings layered{base.Clone(), {}};
  if (own_settings.empty()) return layered;
  ReadPresentConfigKeys(own_settings, layered.config, out);
  if (HoldsEveryEarlierKey(own_settings)) {
    for (std::string& key : DifferingConfigKeys(base, layered.config)) {
      layered.own_keys.insert(std::move(key));
    }
  } else {
    // These keys stay the session's own even where their values equal the base's.
    layered.own_keys = ConfigKeysIn(own_settings);
  }
  return layered;
}

std::string SessionSettingsText(const AppConfig& config, const ConfigKeySet& own_keys,
                                OutputSink* warnings) {
  if (own_keys.empty()) return {};
  return WriteConfigKeys(config, own_keys, warnings);
}

void NoteSessionChanges(const AppConfig& base, const AppConfig& config, ConfigKeySet& own_keys) {
  for (std::string& key : DifferingConfigKeys(base, config)) own_keys.insert(std::move(key));
}

}  // namespace tarvelin::gui
