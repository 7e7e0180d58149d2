/*
 * Works out the user's folders from the environment, the account entry and the desktop's
 * user-dirs.dirs, and builds the program's own paths from them. HomeFolder feeds
 * ConfigurationHome, which feeds both ProgramFolder and the search for the documents folder. An
 * empty string means "no such folder" and is passed along, so callers test for it before appending
 * a name. Nothing is cached: each call reads the environment again.
 */
#include "core/program_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/program_files.h"

namespace tarvelin::gui {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // The strings of the passwd entry lie in this buffer, so pw_dir is copied into the returned
  // string before the buffer goes away.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry; only a null `found` tells that case.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

namespace {

// $XDG_CONFIG_HOME when it is an absolute path (the XDG rule: a relative one is ignored), else
// <home>/.config, without a trailing slash; empty when no home folder can be named.
std::string ConfigurationHome() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    base = config;
  } else {
    base = HomeFolder();
    if (base.empty()) return {};
    base += "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// The value of the last XDG_DOCUMENTS_DIR line of a user-dirs.dirs text, the file the desktop's
// xdg-user-dirs writes and shells source: `XDG_DOCUMENTS_DIR="$HOME/Documents"` or an absolute
// path in double quotes, with backslash escapes. None for a missing line or another form.
std::optional<std::string> DocumentsLine(std::string_view text, const std::string& home) {
  constexpr std::string_view kName = "XDG_DOCUMENTS_DIR=";
  std::optional<std::string> found;
  while (!text.empty()) {
    // On a last line without a newline `end` is npos: substr then takes the rest, and the text is
    // emptied to end the loop.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(kName)) continue;
    line.remove_prefix(kName.size());
    if (line.size() < 2 || line.front() != '"') continue;
    std::string value;
    size_t at = 1;
    for (; at < line.size() && line[at] != '"'; ++at) {
      // A backslash is dropped and the character after it kept, so an escaped quote joins the
      // value instead of closing it.
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      value += line[at];
    }
    // The loop ran off the line without a closing quote; an earlier usable line still stands.
    if (at >= line.size()) continue;
    if (value.starts_with("$HOME")) {
      const std::string_view rest = std::string_view(value).substr(5);
      // The name must end right after $HOME: "$HOME/Docs" leaves "/Docs" and is taken, while
      // "$HOMEWORK/x" leaves "WORK/x" and is passed over.
      if (!rest.empty() && rest.front() != '/') continue;
      if (home.empty()) continue;
      found = home + std::string(rest);
    } else if (value.starts_with('/')) {
      found = value;
    }
  }
  return found;
}

}  // namespace

std::string DocumentsFolder() {
  if (const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
      documents != nullptr && *documents != '\0') {
    return documents;
  }
  const std::string home = HomeFolder();
  if (const std::string config = ConfigurationHome(); !config.empty()) {
    const FileContents dirs = ReadWholeFile(config + "/user-dirs.dirs");
    if (dirs.status == FileContents::Status::kRead) {
      // Without a readable file or a usable line, control falls through to the default below.
      if (std::optional<std::string> folder = DocumentsLine(dirs.bytes, home)) return *folder;
    }
  }
  if (home.empty()) return {};
  return home + "/Documents";
}

std::string ProgramFolder() {
  const std::string base = ConfigurationHome();
  return base.empty() ? std::string() : base + "/Tarvelin";
}

bool CreateProgramFolder() {
  const std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  std::error_code error;
  const std::filesystem::path path(folder);
  // The error is not looked at here, since a parent that is still missing makes the mkdir below
  // fail.
  std::filesystem::create_directories(path.parent_path(), error);
  // mkdir rather than create_directories, to give the new folder its 0700 mode from the start.
  // EEXIST also comes back for a plain file of that name, which is why the last line asks for a
  // directory.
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
