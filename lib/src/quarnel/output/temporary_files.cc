#include "quarnel/output/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace tarvelin::output {

namespace {

constexpr std::string_view kMark = ".tarvelin-part-";
constexpr std::size_t kDigits = 8;
constexpr std::string_view kLowerHex = "0123456789abcdef";
// A name taken by another writer (or left by a stopped one) is followed by a fresh one.
constexpr int kNameAttempts = 8;

// The name only needs to be unlikely to be taken (O_EXCL settles the rest), so the system's
// random source is asked directly rather than through the library's cryptographic generator,
// whose start-up costs more than a small export.
std::string temporary_name(const std::string& final_path) {
  std::random_device source;
  std::uint32_t bits = source();
  std::string name = final_path + std::string(kMark);
  for (std::size_t i = 0; i < kDigits; ++i, bits >>= 4) name += kLowerHex[bits & 0xF];
  return name;
}

struct FileId {
  dev_t device;
  ino_t inode;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

FileId id_of(const struct stat& status) { return FileId{status.st_dev, status.st_ino}; }

// The temporary files this process is writing. A clean-up decides and removes under the mutex,
// and a writer lists its file under it before it checks that the file still has its name, so a
// file is either seen as live or already gone when its writer looks.
struct LiveFiles {
  std::mutex mutex;
  std::set<FileId> ids;
};

LiveFiles& live_files() {
  static LiveFiles files;
  return files;
}

void list_live(FileId id) {
  LiveFiles& live = live_files();
  const std::lock_guard lock(live.mutex);
  live.ids.insert(id);
}

void unlist_live(FileId id) {
  LiveFiles& live = live_files();
  const std::lock_guard lock(live.mutex);
  live.ids.erase(id);
}

// Waits while a clean-up holds the file. On a file system without locks the call fails and the
// file stays unlocked; a clean-up there cannot lock it either, so it leaves the file alone.
void lock_for_writing(int fd) {
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
}

bool has_name(const std::string& path, FileId id) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && id_of(status) == id;
}

bool names_regular_file(int folder_fd, const char* name, struct stat& status) {
  return ::fstatat(folder_fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

void remove_if_stale(int folder_fd, const char* name) {
  struct stat listed {};
  if (!names_regular_file(folder_fd, name, listed)) return;
  // O_NOFOLLOW and O_NONBLOCK: whatever took the name since, no link is followed and no
  // special file is waited on.
  const base::UniqueFd file(
      ::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) return;
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
      id_of(opened) != id_of(listed)) {
    return;
  }
  // A shared lock is refused while a live writer holds its own; it needs only read access.
  if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) return;
  LiveFiles& live = live_files();
  const std::lock_guard lock(live.mutex);
  if (live.ids.contains(id_of(opened))) return;
  struct stat now {};
  if (!names_regular_file(folder_fd, name, now) || id_of(now) != id_of(opened)) return;
  ::unlinkat(folder_fd, name, 0);
}

void remove_stale_in(int folder_fd, const WrittenNameTest& writes) {
  // A listing of its own, so the folder's descriptor keeps no shared read position.
  const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing_fd < 0) return;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    ::close(listing_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::optional<std::string_view> target = temporary_file_target(entry->d_name);
    if (target && writes(*target)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : names) remove_if_stale(folder_fd, name.c_str());
}

}  // namespace

std::optional<std::string_view> temporary_file_target(std::string_view name) {
  // A final name is never empty, so neither is the part before the mark.
  if (name.size() <= kMark.size() + kDigits) return std::nullopt;
  const std::size_t mark_at = name.size() - kDigits - kMark.size();
  if (name.substr(mark_at, kMark.size()) != kMark ||
      name.substr(mark_at + kMark.size()).find_first_not_of(kLowerHex) != std::string_view::npos) {
    return std::nullopt;
  }
  return name.substr(0, mark_at);
}

base::Result<TemporaryFile, int> TemporaryFile::create(const std::string& final_path) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string path = temporary_name(final_path);
    // O_EXCL: never writes through a link or into a file someone else made under the name.
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      error = errno;
      if (error == EEXIST) continue;
      return error;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
      error = errno;
      ::unlink(path.c_str());
      return error;
    }
    const FileId id = id_of(status);
    list_live(id);
    TemporaryFile file(std::move(path), std::move(fd), id.device, id.inode);
    lock_for_writing(file.fd());
    // A clean-up in another process may have taken the new file for a stale one before the
    // lock: then the name is gone (or another file's), and a fresh one is tried.
    if (has_name(file.path_, id)) return file;
    file.path_.clear();
  }
  return error;
}

TemporaryFile::TemporaryFile(std::string path, base::UniqueFd fd, dev_t device, ino_t inode)
    : path_(std::move(path)), fd_(std::move(fd)), device_(device), inode_(inode) {}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      fd_(std::move(other.fd_)),
      device_(other.device_),
      inode_(other.inode_) {}

TemporaryFile::~TemporaryFile() {
  if (!fd_.valid()) return;
  if (!path_.empty()) ::unlink(path_.c_str());
  unlist_live(FileId{device_, inode_});
  fd_.reset();
}

int TemporaryFile::commit(const std::string& final_path) {
  if (::rename(path_.c_str(), final_path.c_str()) != 0) return errno;
  path_.clear();
  return 0;
}

void remove_stale_temporary_files(const std::filesystem::path& folder,
                                  const WrittenNameTest& writes,
                                  std::span<const WrittenSubfolder> subfolders) {
  const base::UniqueFd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd.valid()) return;
  remove_stale_in(folder_fd.get(), writes);
  for (const WrittenSubfolder& subfolder : subfolders) {
    const base::UniqueFd inner(::openat(folder_fd.get(), std::string(subfolder.name).c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (inner.valid()) remove_stale_in(inner.get(), subfolder.writes);
  }
}

}  // namespace tarvelin::output
