#include "core/program_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tarvelin::gui {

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

std::string ProgramFolder() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else {
    base = HomeFolder();
    if (base.empty()) return {};
    base += "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Tarvelin";
}

bool CreateProgramFolder() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path path(folder);
  std::filesystem::create_directories(path.parent_path(), error);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(path, error);
}

std::string ConfigFilePath() {
  const std::string folder = ProgramFolder();
  return folder.empty() ? std::string() : folder + "/config.json";
}

std::string ApiKeyFilePath() {
  const std::string folder = ProgramFolder();
  return folder.empty() ? std::string() : folder + "/api-keys.key";
}

std::string GetSessionsFolder() {
  if (!CreateProgramFolder()) return "sessions";
  return ProgramFolder() + "/sessions";
}

}  // namespace tarvelin::gui
