// The model store's digest of a file on disk, and whether the build has one to compare with.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/digest.h"
#include "quarnel/model_store/model_store.h"

namespace tarvelin::model_store {

// Upper-case digits are refused because a copy's digest is compared as a plain string with the
// lower-case text from sha256_file_hex. A setting of 63 digits, or an empty one, counts as having
// no digest.
bool has_model_digest(const ModelStoreSettings& settings) {
  const std::string_view digest = settings.sha256;
  return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

base::Result<std::string, std::error_code> sha256_file_hex(const std::filesystem::path& path) {
  constexpr std::size_t kPiece = 1 << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::system_category());
  base::Sha256 digest;
  std::vector<char> buffer(kPiece);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      // A signal interrupted the read before any byte arrived, so the same read is tried again.
      if (errno == EINTR) continue;
      // Saved before the close below, which may overwrite errno.
      const std::error_code failure(errno, std::system_category());
      ::close(fd);
      return failure;
    }
    // Zero bytes means end of file; an empty file thus yields the digest of no data, not an error.
    if (got == 0) break;
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  ::close(fd);
  return digest.finish_hex();
}

}  // namespace tarvelin::model_store
