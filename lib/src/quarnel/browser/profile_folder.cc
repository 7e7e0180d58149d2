/*
 * Creates and deletes the folder tree a browser runs in, tied to the life of a movable object.
 * Creation makes a uniquely named root, then the two subfolders, and hands all three to the
 * account when it asks for a switch of user. A non-empty path means ownership: moves empty the
 * source, and removal does nothing on an empty path.
 */
#include "quarnel/browser/profile_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/env.h"

namespace tarvelin::browser {
namespace {

std::filesystem::path system_temp_folder() {
  const std::optional<std::string> configured = base::env_get("TMPDIR");
  // A relative or empty value is passed over: "tmp" yields "/tmp", not a folder under the working
  // directory.
  if (configured && !configured->empty() && configured->front() == '/') return *configured;
  return "/tmp";
}

BrowserError folder_error(const std::filesystem::path& path, int error) {
  return BrowserError{"Could not prepare the browser's profile folder " + path.string() + ": " +
                      std::system_category().message(error)};
}

}  // namespace

BrowserResult<ProfileFolder> ProfileFolder::create(const BrowserAccount& account) {
  std::string pattern = (system_temp_folder() / "tarvelin-browser-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return folder_error(pattern, errno);
  // Owns the folder from here on, so an early return below also deletes what was made so far.
  ProfileFolder folder{std::filesystem::path(buffer.data())};
  for (const std::filesystem::path& path : {folder.profile(), folder.temp()}) {
    if (::mkdir(path.c_str(), 0700) != 0) return folder_error(path, errno);
  }
  if (account.switch_user) {
    for (const std::filesystem::path& path : {folder.root(), folder.profile(), folder.temp()}) {
      if (::chown(path.c_str(), account.uid, account.gid) != 0) return folder_error(path, errno);
    }
  }
  return folder;
}

// The exchange empties the source for certain. A plain move leaves a path unspecified, and a
// leftover value would let the source's destructor delete the new owner's folder.
ProfileFolder::ProfileFolder(ProfileFolder&& other) noexcept
    : root_(std::exchange(other.root_, {})) {}

ProfileFolder& ProfileFolder::operator=(ProfileFolder&& other) noexcept {
  if (this != &other) {
    remove();
    root_ = std::exchange(other.root_, {});
  }
  return *this;
}

ProfileFolder::~ProfileFolder() { remove(); }

// Symbolic links the browser left inside are removed, never followed. Called only once every
// process of the browser has ended, so nothing can swap a folder for a link meanwhile.
void ProfileFolder::remove() noexcept {
  if (root_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  root_.clear();
}

}  // namespace tarvelin::browser
