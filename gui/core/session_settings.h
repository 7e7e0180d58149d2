// A session's own settings: the keys of configuration text that were changed for that session,
// laid over the base settings (config.json). Only those keys are the session's, so a change of
// the base reaches every session that did not change the same key.
#pragma once

#include <string>
#include <string_view>

#include "core/app_config.h"
#include "core/config_text.h"
#include "core/output_sink.h"

namespace tarvelin::gui {

struct LayeredSettings {
  AppConfig config;       // the settings in force for the session
  ConfigKeySet own_keys;  // the keys that are the session's own
};

// The base with the session's own settings read over it. Sessions once stored the whole
// configuration as their settings: in such a text only the values that differ from the base
// count as the session's own.
LayeredSettings LayerSessionSettings(const AppConfig& base, std::string_view own_settings,
                                     OutputSink& out);

// The text that stores `own_keys` of the settings in force; empty when there are none.
std::string SessionSettingsText(const AppConfig& config, const ConfigKeySet& own_keys,
                                OutputSink* warnings);

// Adds to `own_keys` every key whose value in `config` differs from what the base with the
// session's own settings would give: what a command or a form changed for the session.
void NoteSessionChanges(const AppConfig& base, const AppConfig& config, ConfigKeySet& own_keys);

}  // namespace tarvelin::gui
