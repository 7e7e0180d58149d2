// The temporary files that report files are written to before they take their final name:
// "<final name>.tarvelin-part-" and eight lower-case hexadecimal digits, beside the final path.
// The mark carries the program's name because the folder is whatever the user exports into,
// and other programs leave partial files there under names like "<name>.part-<digits>" (split,
// download tools); no other program writes ".tarvelin-part-". A writer holds an
// advisory lock (flock) on its file until the file has its final name or is removed, and this
// process lists the file as live meanwhile (where locks are emulated per process, as on NFS, one
// export would not see another's lock).
//
// The clean-up that an export runs in the folders it writes into removes a file only when all of
// these hold: its name carries the mark, the final name before the mark is one that this export
// writes into that folder (the caller says which), it is a regular file, and no live writer owns
// it. So it takes what exports of the same files left when their process was killed part-way,
// which would otherwise stay for good; another program's file, or the user's, stays unless its
// name copies both this program's mark and the name of a file this export writes there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace tarvelin::output {

// The final name that a temporary file's name stands for (the part before the mark), or none
// when the name is no temporary file's.
std::optional<std::string_view> temporary_file_target(std::string_view name);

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

// Whether an export writes a file of this final name into the folder being cleared.
using WrittenNameTest = std::function<bool(std::string_view final_name)>;

// A subfolder of the cleared folder that an export writes into, and the names it writes there.
struct WrittenSubfolder {
  std::string_view name;
  WrittenNameTest writes;
};

// Removes the stale temporary files of the names `writes` accepts from `folder`, and those of
// the names each subfolder's test accepts from those `subfolders` that are folders and not
// links. Only regular files that no live writer owns are removed, never a link or what it points
// to; a file that cannot be opened or locked stays. Errors are ignored: the clean-up never stops
// an export.
void remove_stale_temporary_files(const std::filesystem::path& folder,
                                  const WrittenNameTest& writes,
                                  std::span<const WrittenSubfolder> subfolders = {});

}  // namespace tarvelin::output
