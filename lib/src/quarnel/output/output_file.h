// A report file being written. The text goes to a new temporary file beside the final path
// ("<name>.tarvelin-part-<random>", see temporary_files.h) and takes the final name only when
// every byte is written, so an export stopped part-way, or one that fails, never leaves a file
// that looks complete; a file already at the path stays as it was until then. Every failure is
// the system's error text, so a writer can stop at once.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/output/output_status.h"
#include "quarnel/output/temporary_files.h"
#include "quarnel/output/text_sink.h"

namespace tarvelin::output {

class OutputFile final : public TextSink {
 public:
  // Creates the temporary file. On failure `status()` holds the system's error.
  explicit OutputFile(const std::string& path);
  // A file that was not closed with success is removed: nothing appears under the path.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends text; after a failure later writes do nothing.
  void write(std::string_view text) override;
  void write(char c) override;
  // Flushes, closes and moves the file to its final path; the first error met while writing,
  // closing or renaming (the temporary file is then removed), or success.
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
  void fail_with(int error_number);

  std::string path_;
  std::optional<TemporaryFile> temporary_;
  std::unique_ptr<std::FILE, Closer> file_;
  std::string error_;
};

// The system's text for an errno value.
std::string system_error_text(int error_number);

// Creates or replaces the file at `path` with `text`, through a temporary file.
OutputStatus write_text_file(const std::string& path, std::string_view text);

}  // namespace tarvelin::output
