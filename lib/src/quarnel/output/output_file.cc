#include "quarnel/output/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace tarvelin::output {

namespace {

// Large enough that a row rarely reaches the system on its own.
constexpr std::size_t kBufferBytes = 1 << 16;
// A name taken by another writer (or left by a stopped one) is followed by a fresh one.
constexpr int kNameAttempts = 8;

// The name only needs to be unlikely to be taken (O_EXCL settles the rest), so the system's
// random source is asked directly rather than through the library's cryptographic generator,
// whose start-up costs more than a small export.
std::string temporary_name(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device source;
  std::uint32_t bits = source();
  std::string name = path + ".part-";
  for (int i = 0; i < 8; ++i, bits >>= 4) name += kHex[bits & 0xF];
  return name;
}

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
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporary_ = temporary_name(path_);
    // O_EXCL: never writes through a link or into a file someone else made under the name.
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    temporary_.clear();
    fail_with(error);
    return;
  }
  file_.reset(::fdopen(fd, "wb"));
  if (!file_) {
    const int error = errno;
    ::close(fd);
    fail_with(error);
    remove_temporary();
    return;
  }
  std::setvbuf(file_.get(), nullptr, _IOFBF, kBufferBytes);
}

OutputFile::~OutputFile() {
  file_.reset();
  remove_temporary();
}

void OutputFile::fail_with(int error_number) {
  if (!error_.empty()) return;
  error_ = system_error_text(error_number != 0 ? error_number : EIO);
}

void OutputFile::remove_temporary() noexcept {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  temporary_.clear();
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
  if (ok() && !temporary_.empty()) {
    if (std::rename(temporary_.c_str(), path_.c_str()) == 0) {
      temporary_.clear();
    } else {
      fail_with(errno);
    }
  }
  remove_temporary();
  return status();
}

OutputStatus write_text_file(const std::string& path, std::string_view text) {
  OutputFile file(path);
  file.write(text);
  return file.close();
}

}  // namespace tarvelin::output
