/*
 * Names the partial files of downloads and clears away those left behind. Each name carries the
 * process id and a counter, which lets the cleanup tell this process's files from those of others.
 * The guard deletes the file of an attempt that fails here, while the stale sweep handles files
 * whose process ended before its guard could run.
 */
#include "quarnel/model_store/partial_download.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <system_error>

#include "quarnel/log/log_facade.h"
#include "quarnel/model_store/model_store.h"

namespace tarvelin::model_store {
namespace {

namespace fs = std::filesystem;

std::string partial_prefix() { return std::string(kModelFile) + ".part-"; }

}  // namespace

// The closing "-" keeps process 12 from taking the files of process 123 for its own.
std::string own_partial_prefix() { return partial_prefix() + std::to_string(::getpid()) + "-"; }

fs::path next_partial_path(const fs::path& dir) {
  static std::atomic<std::uint64_t> downloads{0};
  return dir / (own_partial_prefix() + std::to_string(downloads.fetch_add(1)));
}

PartialDownloadGuard::~PartialDownloadGuard() {
  if (!armed_) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

void remove_stale_partial_downloads(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator entries(dir, error);
  if (error) return;
  const std::string prefix = partial_prefix();
  const std::string own = own_partial_prefix();
  const auto now = fs::file_time_type::clock::now();
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return;
    const fs::path& path = entries->path();
    const std::string name = path.filename().string();
    if (!name.starts_with(prefix) || name.starts_with(own)) continue;
    std::error_code time_error;
    const fs::file_time_type written = fs::last_write_time(path, time_error);
    // A file exactly 900 seconds old is removed, one of 899 is kept, as its download may still be
    // running.
    if (time_error || written > now || now - written < kStalePartialAge) continue;
    std::error_code remove_error;
    if (fs::remove(path, remove_error)) {
      log_record(LogLevel::kInfo, kModelStoreLogTarget,
                 "removed stale partial download " + path.string());
    } else if (remove_error) {
      log_record(LogLevel::kWarn, kModelStoreLogTarget,
                 "could not remove stale partial download " + path.string() + " (" +
                     remove_error.message() + ")");
    }
  }
}

}  // namespace tarvelin::model_store
