// The partial files of model downloads: their names and the guard that deletes an abandoned
// one. Internal to the model store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvelin::model_store {

// "model.safetensors.part-" followed by the process id and "-": the start of every partial
// file name this process writes.
std::string own_partial_prefix();

// The partial file of the next download attempt of this process in `dir`: the process-wide
// download counter is taken once per call, so no two attempts share a file.
std::filesystem::path next_partial_path(const std::filesystem::path& dir);

// Deletes the file at its path when destroyed while armed, ignoring any error.
class PartialDownloadGuard {
 public:
  explicit PartialDownloadGuard(std::filesystem::path path) : path_(std::move(path)) {}
  ~PartialDownloadGuard();
  PartialDownloadGuard(const PartialDownloadGuard&) = delete;
  PartialDownloadGuard& operator=(const PartialDownloadGuard&) = delete;

  void disarm() noexcept { armed_ = false; }

 private:
  std::filesystem::path path_;
  bool armed_ = true;
};

}  // namespace tarvelin::model_store
