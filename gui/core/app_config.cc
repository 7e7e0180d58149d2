/*
 * A default record takes its output folder from the documents folder, and the crawl database path
 * is built from whatever output folder the caller passes.
 */
#include "core/app_config.h"

#include <sys/stat.h>

#include "core/program_folders.h"

namespace tarvelin::gui {

AppConfig::AppConfig() : output_dir(GetDefaultOutputDir()) {}

AppConfig AppConfig::Clone() const {
  AppConfig copy;
  copy = *this;
  return copy;
}

std::string GetDefaultOutputDir() {
  std::string folder = DocumentsFolder();
  if (folder.empty()) return {};
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Trailing slashes are gone by now, so "/home/u/Docs//" becomes "/home/u/Docs/tvln".
  folder += "/tvln";
  mkdir(folder.c_str(), 0777);
  return folder;
}

std::string CrawlDatabasePath(std::string_view output_dir) {
  if (output_dir.empty()) return {};
  std::string path(output_dir);
  // back() needs a non-empty string, which the early return guarantees.
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + "crawl.db";
}

}  // namespace tarvelin::gui
