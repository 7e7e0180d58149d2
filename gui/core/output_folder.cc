/*
 * Prepares the output folder and turns file system failures into reasons a user can read.
 * PrepareOutputFolder creates what is missing, while DatabaseProblem looks from the folder down to
 * the database and reports the first obstacle. Both finish with WriteProbe, because only making a
 * real file shows that the folder takes one. An empty optional means that no problem was found.
 */
#include "core/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvelin::gui {

namespace {

// Makes and removes a file in the folder; the system's reason when that fails.
std::optional<std::string> WriteProbe(const std::string& folder) {
  std::string probe = folder;
  if (probe.empty() || probe.back() != '/') probe += '/';
  probe += ".tvln-write-check-XXXXXX";
  // mkostemp replaces the six X in place with a unique ending, so they must stay last, and unlink
  // below needs the changed text.
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return std::string(std::strerror(errno));
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

}  // namespace

std::optional<std::string> PrepareOutputFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return error.message();
  if (!std::filesystem::is_directory(folder, error)) return std::string("it is not a folder");
  return WriteProbe(folder);
}

bool OutputFolderMissing(const std::string& folder) {
  struct stat status {};
  // lstat does not follow links, so a dangling link counts as present. Other errors, such as a
  // denied parent folder, give false too.
  return lstat(folder.c_str(), &status) != 0 && errno == ENOENT;
}

std::optional<std::string> DatabaseProblem(const std::string& folder,
                                           const std::string& database_path) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    if (errno == ENOENT) return "The output folder " + folder + " does not exist.";
    return "The output folder " + folder + " cannot be reached: " + std::strerror(errno) + ".";
  }
  if (!S_ISDIR(status.st_mode)) return "The output folder " + folder + " is not a folder.";
  // Listing a folder needs read permission, reaching the files in it needs search permission.
  if (access(folder.c_str(), R_OK | X_OK) != 0) {
    return "The output folder " + folder + " cannot be read: " + std::strerror(errno) + ".";
  }
  if (stat(database_path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      return "The crawl database " + database_path + " is not a file.";
    }
    // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since the stat.
    const int fd = open(database_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      return "The crawl database " + database_path + " cannot be read: " + std::strerror(errno) +
             ".";
    }
    close(fd);
    // SQLite keeps its journal files beside the database, so it opens no database in a folder
    // that takes no file.
    if (const std::optional<std::string> reason = WriteProbe(folder)) {
      return "The output folder " + folder + " is read-only (" + *reason +
             "), so the crawl database in it cannot be opened.";
    }
    return std::nullopt;
  }
  if (const std::optional<std::string> reason = WriteProbe(folder)) {
    return "The output folder " + folder + " is read-only (" + *reason +
           "), so no crawl database can be created in it.";
  }
  return std::nullopt;
}

}  // namespace tarvelin::gui
