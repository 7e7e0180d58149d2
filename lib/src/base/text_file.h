// Reading a whole file as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"

namespace tarvelin::base {

// Why a text file could not be read: the system's description of the failure, or "stream did
// not contain valid UTF-8".
struct TextFileError {
  std::string reason;
};

// The whole content of `path`, which must be well-formed UTF-8.
Result<std::string, TextFileError> read_utf8_file(const std::filesystem::path& path);

}  // namespace tarvelin::base
