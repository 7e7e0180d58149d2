#include "core/home_folder_path.h"

#include <utility>

#include "core/program_folders.h"

namespace tarvelin::gui {

namespace {

// Built by appending, which keeps GCC 12 from a false -Wrestrict on an operator+ chain.
UsablePath Refused(std::string_view path, std::string_view reason) {
  std::string refusal = "'";
  refusal += path;
  refusal += "' cannot be used: ";
  refusal += reason;
  return {.refusal = std::move(refusal)};
}

}  // namespace

UsablePath ExpandHomeFolder(std::string_view path) {
  if (!path.starts_with('~')) return {.path = std::string(path)};
  if (path.size() > 1 && path[1] != '/') {
    return Refused(path, "only ~ and ~/... at the start of a path are read as the home folder.");
  }
  std::string home = HomeFolder();
  if (home.empty()) return Refused(path, "no home folder is known (HOME is not set).");
  // "~/x" under the home folder "/" is "/x", not "//x".
  if (path.size() > 1 && home.back() == '/') home.pop_back();
  return {.path = home + std::string(path.substr(1))};
}

}  // namespace tarvelin::gui
