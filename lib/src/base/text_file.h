// Reading a whole file as UTF-8 text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tarvelin::base {

// Why a text file could not be read: the system's description of the failure ("Is a
// directory", "Permission denied", "Input/output error"), "not a regular file", "the file is
// larger than N bytes", or "stream did not contain valid UTF-8".
struct TextFileError {
  std::string reason;
};

// Far more than any prompt or template holds; it bounds what a file that never ends (a device
// or a file of /proc) can make a reader hold.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// The whole content of `path`, which must be a regular file (links followed) of at most
// `max_bytes` bytes of well-formed UTF-8. Every failure is a value, never an exception. A
// FIFO, socket or device is refused without waiting for a writer or for data.
Result<std::string, TextFileError> read_utf8_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes = kMaxTextFileBytes);

}  // namespace tarvelin::base
