// Reading and writing the program's own files so that no failure loses what they held: a file
// is replaced only by a complete new one, and a file that cannot be read is kept aside rather
// than written over.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace tarvelin::gui {

struct FileContents {
  enum class Status { kRead, kMissing, kUnreadable };
  Status status = Status::kMissing;
  std::string bytes;  // kRead: the whole file
  std::string error;  // kUnreadable: the system's reason
};
// Reads a regular file; anything else (a FIFO, a device, a folder) is unreadable, found so
// without waiting on it.
FileContents ReadWholeFile(const std::string& path);

// True for a regular file that can be opened for reading; checked without waiting on it.
bool IsRegularFile(const std::string& path);

// Writes the bytes to a new file beside `path` with the permission bits `mode`, then renames it
// over `path`: a reader sees the old file or the new one, never half of one, and a failed write
// leaves the old file as it was. False when anything failed.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// Renames `path` to "<path>.<local time as %Y%m%d-%H%M%S>" (followed by "-2", "-3", ... when
// that name is taken). The new path, or none when the file could not be renamed.
std::optional<std::string> KeepAside(const std::string& path, const Clock& clock);

}  // namespace tarvelin::gui
