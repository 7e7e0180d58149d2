// The options "set" accepts: each one's name, the kind of value it takes and where in the
// configuration the value goes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_config.h"

namespace tarvelin::gui {

enum class OptionKind {
  kText,     // stored unchanged
  kPath,     // stored as typed; refused when its leading "~" cannot be read (home_folder_path.h)
  kNumber,   // parsed and range-checked by the row's own function
  kBoolean,  // "true"/"1" or "false"/"0" in any case
  kKey,      // stored unchanged, switches its provider on when not empty; never printed
  kPrompt,   // stored unchanged; confirmed with its length in bytes
};

struct OptionRow {
  std::string_view name;
  OptionKind kind;
  std::string AppConfig::*text = nullptr;  // kText, kPath, kKey, kPrompt
  bool AppConfig::*flag = nullptr;         // kBoolean; for kKey the provider's switch
  bool (*store_number)(AppConfig&, std::string_view) = nullptr;  // kNumber; false: bad value
  std::string_view error = {};                                   // kNumber and kBoolean
};

// The option names, in the order they are compared.
std::vector<std::string_view> SetOptionNames();

// The row of the option named `name` (lower case, as "set" compares it); null for none.
const OptionRow* FindOption(std::string_view name);

// A kBoolean value: "true"/"1" or "false"/"0" in any case; none for anything else.
std::optional<bool> ReadBoolean(std::string_view value);

}  // namespace tarvelin::gui
