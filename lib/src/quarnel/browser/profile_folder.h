// The private folder one browser lives in: its home, its temporary files and its profile
// (user data). Made fresh for every launch and removed with everything in it when the owner
// dies, so nothing a page stored survives the browser.
#pragma once

#include <filesystem>

#include "quarnel/browser/browser_account.h"
#include "quarnel/browser/browser_error.h"

namespace tarvelin::browser {

class ProfileFolder {
 public:
  // A new folder under the system's temporary folder ($TMPDIR, else /tmp), readable only by
  // `account`, with "profile" and "tmp" inside.
  static BrowserResult<ProfileFolder> create(const BrowserAccount& account);

  ProfileFolder(ProfileFolder&& other) noexcept;
  ProfileFolder& operator=(ProfileFolder&& other) noexcept;
  ~ProfileFolder();

  const std::filesystem::path& root() const noexcept { return root_; }
  std::filesystem::path profile() const { return root_ / "profile"; }
  std::filesystem::path temp() const { return root_ / "tmp"; }

 private:
  explicit ProfileFolder(std::filesystem::path root) : root_(std::move(root)) {}
  void remove() noexcept;

  std::filesystem::path root_;
};

}  // namespace tarvelin::browser
