#include "quarnel/output/output_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvelin::output {

namespace {
// Large enough that a row rarely reaches the system on its own.
constexpr std::size_t kBufferBytes = 1 << 16;
}  // namespace

std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number);
}

OutputFile::OutputFile(const std::string& path) {
  errno = 0;
  file_.reset(std::fopen(path.c_str(), "wb"));
  if (!file_) {
    fail_from_errno();
    return;
  }
  std::setvbuf(file_.get(), nullptr, _IOFBF, kBufferBytes);
}

void OutputFile::fail_from_errno() {
  if (!error_.empty()) return;
  error_ = system_error_text(errno != 0 ? errno : EIO);
}

void OutputFile::write(std::string_view text) {
  if (!ok() || text.empty()) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) fail_from_errno();
}

OutputStatus OutputFile::close() {
  if (file_) {
    errno = 0;
    if (std::fclose(file_.release()) != 0) fail_from_errno();
  }
  return ok() ? OutputStatus::success() : OutputStatus::failure(error_);
}

OutputStatus write_text_file(const std::string& path, std::string_view text) {
  OutputFile file(path);
  file.write(text);
  return file.close();
}

}  // namespace tarvelin::output
