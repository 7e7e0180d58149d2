// Reading a whole file: its bytes, or its UTF-8 text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tarvelin::base {

// Why a file could not be read: the system's description of the failure ("Is a directory",
// "Permission denied", "Input/output error"), "not a regular file", "the file is larger than N
// bytes", or "stream did not contain valid UTF-8"; `error` is the errno behind a system's
// failure, 0 for the reader's own.
struct TextFileError {
  std::string reason;
  int error = 0;
};

// Far more than any prompt or template holds; it bounds what a file that never ends (a device
// or a file of /proc) can make a reader hold.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// The whole content of `path`, which must be a regular file (links followed) of at most
// `max_bytes` bytes of well-formed UTF-8. Every failure is a value, never an exception. A
// FIFO, socket or device is refused without waiting for a writer or for data.
Result<std::string, TextFileError> read_utf8_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes = kMaxTextFileBytes);

// The bytes of `path`, a regular file (links followed), however large: as many as its size
// when it is opened says, so that a file of /proc, which says none, holds a reader to nothing.
// Refuses what read_utf8_file refuses but the size and the text.
Result<std::string, TextFileError> read_whole_file(const std::filesystem::path& path);

}  // namespace tarvelin::base
