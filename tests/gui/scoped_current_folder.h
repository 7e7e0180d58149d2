// Makes a folder the process's current folder for the life of the object, so that what a
// command creates relative to it shows there; the folder before is put back.
#pragma once

#include <filesystem>

namespace tarvelin::gui::testing {

class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(before_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path before_;
};

}  // namespace tarvelin::gui::testing
