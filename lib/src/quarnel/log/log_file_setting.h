// The log-file process setting: the LOG_FILE variable and the open log file, changed together.
#pragma once

#include <string_view>

namespace tarvelin {

inline constexpr std::string_view kLogFileVariable = "LOG_FILE";

// Stores `path` in LOG_FILE (an empty path removes it) and then opens it as the log file (an
// empty path closes the log file). LOG_FILE keeps the new path even when the opening fails.
// On failure the callback receives "Could not open log file {path}: {error}" and the result is
// false; the file open before stays open.
bool set_log_file_setting(std::string_view path);

}  // namespace tarvelin
