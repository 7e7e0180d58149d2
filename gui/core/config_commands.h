// The console's configuration commands: "set", "show config", "load" and "save".
#pragma once

#include <string>
#include <string_view>

#include "core/console_printer.h"
#include "core/layered_config.h"
#include "core/ui_bridge.h"

namespace tarvelin::gui {

// Each command reads or changes the effective configuration; only "set output-dir" reaches the
// base (and the configuration file).
class ConfigCommands {
 public:
  ConfigCommands(LayeredConfig& config, const ConsolePrinter& printer, UiBridge& ui)
      : config_(config), printer_(printer), ui_(ui) {}

  // "set <option> <value>", the whole line as typed; "set output-dir" alone asks for a folder.
  void RunSet(const std::string& line);
  // One option set to `value`, as "set" and the natural-language commands do.
  void SetOption(const std::string& option, const std::string& value);
  // "show config".
  void ShowConfig();
  // "load [file]" and "save [file]": the effective configuration from or to a file of the
  // user's; without a path the user picks one.
  void LoadFile(const std::string& path);
  void SaveFile(const std::string& path);

 private:
  void PrintSetError(std::string_view message);

  LayeredConfig& config_;
  const ConsolePrinter& printer_;
  UiBridge& ui_;
};

}  // namespace tarvelin::gui
