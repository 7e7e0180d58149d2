#include "quarnel/output/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <system_error>
#include <utility>

namespace tarvelin::output {

namespace {

// Large enough that a row rarely reaches the system on its own.
constexpr std::size_t kBufferBytes = 1 << 16;

}  // namespace

std::string system_error_text(int error_number) {
  return std::generic_category().message(error_number);
}

OutputFile::OutputFile(const std::string& path) : path_(path) {
  // The temporary name is made from the path, so a path that names no file is refused here,
  // as opening it for writing would be.
  if (path_.empty()) {
    fail_with(ENOENT);
    return;
  }
  if (path_.back() == '/') {
    fail_with(EISDIR);
    return;
  }
  auto created = TemporaryFile::create(path_);
  if (!created) {
    fail_with(created.error());
    return;
  }
  temporary_.emplace(std::move(created).value());
  // A descriptor of the stream's own, so the lock outlives the stream until the rename.
  const int fd = ::fcntl(temporary_->fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    fail_with(errno);
    temporary_.reset();
    return;
  }
  file_.reset(::fdopen(fd, "wb"));
  if (!file_) {
    const int error = errno;
    ::close(fd);
    fail_with(error);
    temporary_.reset();
    return;
  }
  std::setvbuf(file_.get(), nullptr, _IOFBF, kBufferBytes);
}

OutputFile::~OutputFile() {
  file_.reset();
  temporary_.reset();
}

void OutputFile::fail_with(int error_number) {
  if (!error_.empty()) return;
  error_ = system_error_text(error_number != 0 ? error_number : EIO);
}

void OutputFile::write(std::string_view text) {
  if (!ok() || text.empty()) return;
  errno = 0;
  if (fwrite_unlocked(text.data(), 1, text.size(), file_.get()) != text.size()) fail_with(errno);
}

void OutputFile::write(char c) {
  if (!ok()) return;
  errno = 0;
  if (fputc_unlocked(c, file_.get()) == EOF) fail_with(errno);
}

OutputStatus OutputFile::close() {
  if (file_) {
    errno = 0;
    if (std::fclose(file_.release()) != 0) fail_with(errno);
  }
  if (ok() && temporary_) {
    if (const int error = temporary_->commit(path_); error != 0) fail_with(error);
  }
  temporary_.reset();
  return status();
}

OutputStatus write_text_file(const std::string& path, std::string_view text) {
  OutputFile file(path);
  file.write(text);
  return file.close();
}

}  // namespace tarvelin::output
