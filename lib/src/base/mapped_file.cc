/*
 * Maps a regular file read-only and owns the mapping through a pointer and a size. open() makes
 * the mapping, a move passes the ownership on, and the destructor unmaps it. A null pointer means
 * there is nothing to unmap, as for an empty file or a moved-from object.
 */
#include "base/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tarvelin::base {
namespace {

std::string failure(const std::filesystem::path& path, std::string_view reason) {
  return "cannot map " + path.string() + ": " + std::string(reason);
}

// Closes the descriptor when the mapping is made (or given up): a mapping outlives it.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return failure(path, std::strerror(errno));
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return failure(path, std::strerror(errno));
  // Opening a directory read-only succeeds, so the type has to be checked here.
  if (!S_ISREG(status.st_mode)) return failure(path, "not a regular file");
  const auto size = static_cast<std::size_t>(status.st_size);
  // mmap rejects a length of zero, so an empty file becomes a null pointer with no bytes.
  if (size == 0) return MappedFile(nullptr, 0);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (data == MAP_FAILED) return failure(path, std::strerror(errno));
  return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    // The old mapping must go before its address is overwritten, or it would stay mapped.
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace tarvelin::base
