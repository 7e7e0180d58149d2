#include "base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/unique_fd.h"
#include "base/utf8.h"

namespace tarvelin::base {
namespace {

// A multiple of 8: some files of /proc only accept reads of whole 8-byte entries.
constexpr std::size_t kChunkBytes = 64 * 1024;

TextFileError system_error(int error) {
  return TextFileError{std::generic_category().message(error != 0 ? error : EIO)};
}

}  // namespace

Result<std::string, TextFileError> read_utf8_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return system_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_error(errno);
  if (S_ISDIR(info.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return TextFileError{"not a regular file"};

  std::string text;
  // The size is a hint only: files of /proc report 0, and a file may grow while it is read.
  if (info.st_size > 0) text.reserve(std::min(static_cast<std::size_t>(info.st_size), max_bytes));
  for (;;) {
    // One byte past the limit tells a file of exactly max_bytes from a larger one.
    const std::size_t held = text.size();
    const std::size_t room = max_bytes - held;
    const std::size_t wanted = room >= kChunkBytes ? kChunkBytes : room + 1;
    text.resize(held + wanted);
    const ssize_t got = ::read(fd.get(), text.data() + held, wanted);
    const int error = errno;
    text.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) {
      if (error == EINTR) continue;
      return system_error(error);
    }
    if (got == 0) break;
    if (text.size() > max_bytes) {
      return TextFileError{"the file is larger than " + std::to_string(max_bytes) + " bytes"};
    }
  }
  if (!is_valid_utf8(text)) return TextFileError{"stream did not contain valid UTF-8"};
  return text;
}

}  // namespace tarvelin::base
