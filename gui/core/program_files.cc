/*
 * Reads small program files whole and replaces them by way of a temporary file, using POSIX calls
 * directly. The reading functions open first and then question the descriptor, so the answer
 * concerns the very file that was opened. New bytes pass through WriteAll and take over the target
 * name only after each earlier step has succeeded. Failures come back as a status, false or none,
 * not as exceptions of this code's own.
 */
#include "core/program_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvelin::gui {

namespace {

// write() may take fewer bytes than asked, so the loop drops what was taken and goes on with the
// rest.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

// Opened without waiting: a FIFO or a device in place of a file would otherwise hold the
// opening (or the first read) until something writes to it. Only a regular file is read.
FileContents ReadWholeFile(const std::string& path) {
  FileContents contents;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    contents.status =
        errno == ENOENT ? FileContents::Status::kMissing : FileContents::Status::kUnreadable;
    if (contents.status == FileContents::Status::kUnreadable) contents.error = std::strerror(errno);
    return contents;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    contents.status = FileContents::Status::kUnreadable;
    contents.error = "not a regular file";
    close(fd);
    return contents;
  }
  char buffer[65536];
  while (true) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      contents.status = FileContents::Status::kUnreadable;
      contents.error = std::strerror(errno);
      // The part read before the failure is dropped, so that it cannot pass for the whole file.
      contents.bytes.clear();
      close(fd);
      return contents;
    }
    contents.bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  contents.status = FileContents::Status::kRead;
  return contents;
}

bool IsRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  close(fd);
  return regular;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  // The temporary file lies in the same folder because rename() cannot cross file systems.
  // mkostemp() replaces the X's in place, so this string then holds the real name.
  std::string temporary = path + ".tmp-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync comes before the rename so that the new name does not reach the disk ahead of its data.
  const bool written = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  // close comes first in the condition, so the descriptor is released even when writing failed;
  // the rename is then skipped.
  if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> KeepAside(const std::string& path, const Clock& clock) {
  const std::string base = path + "." + LocalTimeSuffix(clock);
  std::string aside = base;
  for (int n = 2; Exists(aside); ++n) aside = base + "-" + std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) return std::nullopt;
  return aside;
}

}  // namespace tarvelin::gui
