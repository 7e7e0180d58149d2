// The temporary files that report files are written to before they take their final name:
// "<name>.part-" and eight lower-case hexadecimal digits, beside the final path. A writer holds
// an advisory lock (flock) on its file until the file has its final name or is removed, and
// this process lists the file as live meanwhile (where locks are emulated per process, as on NFS,
// one export would not see another's lock). So the clean-up that an export runs in the folders it
// writes into removes only the files that no live writer owns: those of exports whose process was
// killed part-way, which would otherwise stay for good.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tarvelin::output {

// Whether a folder entry's name has the form of a temporary file's name.
bool is_temporary_file_name(std::string_view name);

class TemporaryFile {
 public:
  // A new, empty temporary file beside `final_path`, open for writing and locked; on failure
  // the errno value.
  static base::Result<TemporaryFile, int> create(const std::string& final_path);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  // A file that still has its temporary name is removed; then the lock is dropped.
  ~TemporaryFile();

  // Open for writing. Descriptors duplicated from it share the lock, which lasts until this
  // object dies, whatever becomes of them.
  int fd() const noexcept { return fd_.get(); }
  // Gives the file its final name while it is still locked: 0, or the errno value (the file
  // keeps its temporary name).
  int commit(const std::string& final_path);

 private:
  TemporaryFile(std::string path, base::UniqueFd fd, dev_t device, ino_t inode);

  std::string path_;  // empty once the file has left its temporary name
  base::UniqueFd fd_;
  dev_t device_;
  ino_t inode_;
};

// Removes the temporary files in `folder`, and in those of its `subfolders` that are folders
// and not links, that no live writer owns. Only regular files are removed, never a link or
// what it points to; a file that cannot be opened or locked stays. Errors are ignored: the
// clean-up never stops an export.
void remove_stale_temporary_files(const std::filesystem::path& folder,
                                  std::span<const std::string_view> subfolders = {});

}  // namespace tarvelin::output
