// A file mapped read-only into memory: the bytes stay valid, and unchanged by this process,
// for as long as the object lives.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tarvelin::base {

class MappedFile {
 public:
  // Maps the whole regular file at `path`. Fails with a text naming the path and the system's
  // reason (also for a directory, which is not a regular file). An empty file maps to no bytes.
  static Result<MappedFile, std::string> open(const std::filesystem::path& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const noexcept { return {static_cast<const char*>(data_), size_}; }

 private:
  MappedFile(void* data, std::size_t size) noexcept : data_(data), size_(size) {}

  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tarvelin::base
