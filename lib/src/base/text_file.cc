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
  if (error == 0) error = EIO;
  return TextFileError{std::generic_category().message(error), error};
}

// A regular file opened for reading, and the size it says it has.
struct OpenedFile {
  UniqueFd fd;
  std::size_t size = 0;
};

Result<OpenedFile, TextFileError> open_regular_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return system_error(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_error(errno);
  if (S_ISDIR(info.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return TextFileError{"not a regular file"};
  return OpenedFile{std::move(fd), static_cast<std::size_t>(info.st_size)};
}

// The bytes of `file` up to its end, or one past `max_bytes`, which tells a file of exactly
// max_bytes from a larger one.
Result<std::string, TextFileError> read_up_to(const OpenedFile& file, std::size_t max_bytes) {
  std::string bytes;
  // The size is a hint only: files of /proc report 0, and a file may grow while it is read.
  if (file.size > 0) bytes.reserve(std::min(file.size, max_bytes));
  for (;;) {
    const std::size_t held = bytes.size();
    const std::size_t room = max_bytes - held;
    const std::size_t wanted = room >= kChunkBytes ? kChunkBytes : room + 1;
    bytes.resize(held + wanted);
    const ssize_t got = ::read(file.fd.get(), bytes.data() + held, wanted);
    const int error = errno;
    bytes.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) {
      if (error == EINTR) continue;
      return system_error(error);
    }
    if (got == 0 || bytes.size() > max_bytes) return bytes;
  }
}

}  // namespace

Result<std::string, TextFileError> read_utf8_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes) {
  auto file = open_regular_file(path);
  if (!file) return std::move(file).error();
  auto text = read_up_to(*file, max_bytes);
  if (!text) return text;
  if (text->size() > max_bytes) {
    return TextFileError{"the file is larger than " + std::to_string(max_bytes) + " bytes"};
  }
  if (!is_valid_utf8(*text)) return TextFileError{"stream did not contain valid UTF-8"};
  return text;
}

Result<std::string, TextFileError> read_whole_file(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return std::move(file).error();
  if (file->size == 0) return std::string();
  auto bytes = read_up_to(*file, file->size);
  // What a file that grows meanwhile adds past its size is left for a later reading.
  if (bytes && bytes->size() > file->size) bytes->resize(file->size);
  return bytes;
}

}  // namespace tarvelin::base
