#include "core/app_config.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace tarvelin::gui {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

std::string DocumentsFolder() {
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
      documents != nullptr && *documents != '\0') {
    return documents;
  }
  std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/Documents";
}

}  // namespace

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
  folder += "/tvln";
  mkdir(folder.c_str(), 0777);
  return folder;
}

}  // namespace tarvelin::gui
