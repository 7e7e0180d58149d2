// A leading "~" in a path setting or a command's file, read as the home folder the way a shell
// reads it. Settings keep the text as typed ("show config" and the configuration file show
// "~/Reports"); the path is expanded where the program opens it or hands it to the library.
#pragma once

#include <string>
#include <string_view>

namespace tarvelin::gui {

// A path ready for use, or why it cannot be used.
struct UsablePath {
  std::string path = {};     // the path to use; empty when refused
  std::string refusal = {};  // empty when the path can be used; else one sentence naming it

  bool usable() const { return refusal.empty(); }
};

// "~" alone or followed by "/" becomes the home folder (HomeFolder in program_folders.h), the
// rest kept; any other path, the empty one included, is returned unchanged. Refused: "~name..."
// (another account's home folder is not looked up, and a folder named "~name" is not what was
// meant), and a leading "~" when no home folder can be named.
UsablePath ExpandHomeFolder(std::string_view path);

}  // namespace tarvelin::gui
