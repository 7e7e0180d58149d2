// A report file being written: created or truncated on open, buffered, and every failure turned
// into the system's error text so a writer can stop at once and keep what it wrote.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"

namespace tarvelin::output {

class OutputFile {
 public:
  // Creates or truncates the file. On failure `status()` holds the system's error.
  explicit OutputFile(const std::string& path);

  // Appends text; after a failure later writes do nothing.
  void write(std::string_view text);
  // Flushes and closes; the first error met while writing or closing, or success.
  OutputStatus close();

  bool ok() const noexcept { return error_.empty(); }
  // The first error met so far, or success; lets a writer stop reading at a failed write.
  OutputStatus status() const {
    return ok() ? OutputStatus::success() : OutputStatus::failure(error_);
  }

 private:
  struct Closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  void fail_from_errno();

  std::unique_ptr<std::FILE, Closer> file_;
  std::string error_;
};

// The system's text for an errno value.
std::string system_error_text(int error_number);

// Creates or replaces the file at `path` with `text`.
OutputStatus write_text_file(const std::string& path, std::string_view text);

}  // namespace tarvelin::output
