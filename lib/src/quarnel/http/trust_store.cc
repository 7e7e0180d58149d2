#include "quarnel/http/trust_store.h"

#include <dirent.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/descriptor_shortage.h"
#include "base/env.h"
#include "base/text_file.h"

namespace tarvelin::http {
namespace {

struct StoreFree {
  void operator()(X509_STORE* store) const noexcept { X509_STORE_free(store); }
};

// What identifies the files as they were read: a change to the bundle, or a file added to or
// removed from the folder, changes it.
struct Stamp {
  struct timespec file_changed {};
  off_t file_size = -1;
  ino_t file_node = 0;
  struct timespec folder_changed {};
  ino_t folder_node = 0;

  bool operator==(const Stamp& other) const {
    return file_changed.tv_sec == other.file_changed.tv_sec &&
           file_changed.tv_nsec == other.file_changed.tv_nsec && file_size == other.file_size &&
           file_node == other.file_node && folder_changed.tv_sec == other.folder_changed.tv_sec &&
           folder_changed.tv_nsec == other.folder_changed.tv_nsec &&
           folder_node == other.folder_node;
  }
};

// stat() takes no descriptor, so the stamp can be read whatever the process holds.
Stamp stamp_of(const TrustLocations& locations) {
  Stamp stamp;
  struct stat status {};
  if (!locations.file.empty() && ::stat(locations.file.c_str(), &status) == 0) {
    stamp.file_changed = status.st_mtim;
    stamp.file_size = status.st_size;
    stamp.file_node = status.st_ino;
  }
  if (!locations.folder.empty() && ::stat(locations.folder.c_str(), &status) == 0) {
    stamp.folder_changed = status.st_mtim;
    stamp.folder_node = status.st_ino;
  }
  return stamp;
}

// A reading of the files, or why it stopped. A reading that a shortage of descriptors stopped
// goes on from the file it stopped at, the next time it is asked for.
struct Reading {
  // The files as they were when the reading began.
  Stamp stamp;
  std::shared_ptr<X509_STORE> store;
  std::size_t certificates = 0;
  bool bundle_read = false;
  // The folder's hashed files, once listed, and how many of them have been read.
  std::optional<std::vector<std::string>> hashed;
  std::size_t hashed_read = 0;
  // The file or folder that could not be opened or read, why, and the errno behind it (0 when
  // the refusal is the reader's own).
  std::string failed_path;
  std::string failure;
  int error = 0;
};
bool is_missing(int error) { return error == ENOENT || error == ENOTDIR; }

// The first piece of `bytes` that OpenSSL can read from memory at once, at most INT_MAX bytes:
// all of them, or up to the end of the last PEM block that ends within that many.
std::string_view first_piece(std::string_view bytes) {
  constexpr std::size_t kMostBytes = std::numeric_limits<int>::max();
  if (bytes.size() <= kMostBytes) return bytes;
  const std::size_t block = bytes.rfind("-----END ", kMostBytes - 1);
  const std::size_t line_end = block == std::string_view::npos ? block : bytes.find('\n', block);
  return bytes.substr(0, line_end < kMostBytes ? line_end + 1 : kMostBytes);
}

// Adds the PEM certificates of `bytes` to the store; how many it added. Anything else in the
// file (keys, text between the certificates) is passed over, as OpenSSL's own loading does.
std::size_t add_certificates(X509_STORE* store, std::string_view bytes) {
  std::size_t added = 0;
  while (!bytes.empty()) {
    const std::string_view piece = first_piece(bytes);
    bytes.remove_prefix(piece.size());
    BIO* input = BIO_new_mem_buf(piece.data(), static_cast<int>(piece.size()));
    if (input == nullptr) break;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(input, nullptr, nullptr, nullptr);
    BIO_free(input);
    if (infos == nullptr) continue;
    for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
      const X509_INFO* info = sk_X509_INFO_value(infos, i);
      if (info->x509 != nullptr && X509_STORE_add_cert(store, info->x509) == 1) ++added;
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
  }
  ERR_clear_error();
  return added;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The names OpenSSL's folder lookup reads certificates from: eight hex digits, a dot and a
// sequence number.
bool is_hashed_certificate_name(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!is_hex_digit(name[i])) return false;
  }
  for (std::size_t i = 9; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

std::string where(const TrustLocations& locations) {
  if (locations.folder.empty()) return locations.file;
  if (locations.file.empty()) return locations.folder;
  return locations.file + " or " + locations.folder;
}

// The hashed files of `folder`, sorted; errno when it cannot be listed (none when it is missing).
std::vector<std::string> hashed_files(const std::string& folder, int& error) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno != ENOENT) error = errno;
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    if (is_hashed_certificate_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// Reads on where `reading` stopped, to the end or to the next file that cannot be read. Every
// file is read whole, however large: the locations are the user's own setting. A file or folder
// that is missing is passed over, as OpenSSL's own loading does (a hashed name whose file has gone
// among them); one that is there and cannot be read stops the reading, which would trust less than
// it is asked to. Each file is read at once, one after another: where a host takes what the
// process frees, a moment's room holds a few files, not all of them, so that a reading begun again
// from the first file after each shortage would never end.
void read_on(const TrustLocations& locations, Reading& reading) {
  reading.failed_path.clear();
  reading.failure.clear();
  reading.error = 0;
  // False when the reading stops.
  const auto read_one = [&reading](const std::string& path) {
    auto bytes = base::read_whole_file(path);
    if (bytes) {
      reading.certificates += add_certificates(reading.store.get(), *bytes);
      return true;
    }
    const base::TextFileError& failed = bytes.error();
    if (is_missing(failed.error)) return true;
    reading.failed_path = path;
    reading.failure = failed.reason;
    reading.error = failed.error;
    return false;
  };
  if (!reading.bundle_read) {
    if (!locations.file.empty() && !read_one(locations.file)) return;
    reading.bundle_read = true;
  }
  if (locations.folder.empty()) return;
  if (!reading.hashed) {
    int listing_error = 0;
    std::vector<std::string> names = hashed_files(locations.folder, listing_error);
    if (listing_error != 0) {
      reading.failed_path = locations.folder;
      reading.failure = std::strerror(listing_error);
      reading.error = listing_error;
      return;
    }
    reading.hashed = std::move(names);
  }
  for (; reading.hashed_read < reading.hashed->size(); ++reading.hashed_read) {
    if (!read_one(locations.folder + "/" + (*reading.hashed)[reading.hashed_read])) return;
  }
}

struct Cached {
  Stamp stamp;
  std::shared_ptr<X509_STORE> store;
  // A reading that a shortage of descriptors stopped, to go on with.
  std::optional<Reading> stopped;
};

}  // namespace

TrustLocations trust_locations() {
  const auto chosen = [](const char* variable, const char* fallback) {
    const std::optional<std::string> value = base::env_get(variable);
    return value && !value->empty() ? *value : std::string(fallback);
  };
  return {chosen(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
          chosen(X509_get_default_cert_dir_env(), X509_get_default_cert_dir())};
}

TrustAnswer trusted_certificates(const TrustLocations& locations) {
  // One set of locations as the environment names them (more only when it changes, or for a
  // test's own trust file), read by every TLS connection.
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, Cached> cache;

  const Stamp stamp = stamp_of(locations);
  std::lock_guard lock(mutex);
  Cached& cached = cache[{locations.file, locations.folder}];
  if (cached.store && cached.stamp == stamp) return {cached.store, {}, 0};

  // A reading stopped by a shortage goes on, unless the files have changed since it began.
  if (!cached.stopped || !(cached.stopped->stamp == stamp)) {
    cached.stopped.emplace();
    cached.stopped->stamp = stamp;
    cached.stopped->store.reset(X509_STORE_new(), StoreFree());
    if (!cached.stopped->store) {
      cached.stopped.reset();
      if (cached.store) return {cached.store, {}, 0};
      return {nullptr,
              "cannot read the trusted certificates of " + where(locations) + ": " +
                  std::strerror(ENOMEM),
              0};
    }
  }
  read_on(locations, *cached.stopped);
  const bool shortage = base::is_descriptor_shortage(cached.stopped->error);
  std::optional<Reading> kept;
  if (!shortage) kept.swap(cached.stopped);
  const Reading& reading = shortage ? *cached.stopped : *kept;
  if (reading.failed_path.empty() && reading.certificates > 0) {
    cached.store = reading.store;
    cached.stamp = stamp;
    return {cached.store, {}, 0};
  }
  if (cached.store) {
    // The last reading stays in use. After a shortage the next connection reads on; files that
    // cannot be read are read again only once they have changed.
    if (!shortage) cached.stamp = stamp;
    return {cached.store, {}, 0};
  }
  if (!reading.failed_path.empty()) {
    return {nullptr,
            "cannot read the trusted certificates of " + reading.failed_path + ": " +
                (shortage ? base::descriptor_shortage_text(reading.error) : reading.failure),
            shortage ? reading.error : 0};
  }
  return {nullptr, "no trusted certificates could be read from " + where(locations), 0};
}

void verify_with(SSL_CTX& context, X509_STORE& certificates) {
  SSL_CTX_set1_verify_cert_store(&context, &certificates);
  X509_VERIFY_PARAM_set_flags(SSL_CTX_get0_param(&context),
                              X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
}

}  // namespace tarvelin::http
