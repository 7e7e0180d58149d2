// A fresh temporary folder for one test, removed with everything in it when the object dies.
#pragma once

#include <filesystem>
#include <string>

namespace tarvelin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder (not created).
  std::filesystem::path file(const std::string& name) const { return path_ / name; }
  // Writes `contents` to `name` inside the folder and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& contents) const;
  // The whole contents of a file, or an empty string when it cannot be read.
  static std::string read(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

}  // namespace tarvelin::testing
