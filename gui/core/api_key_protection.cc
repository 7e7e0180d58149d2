#include "core/api_key_protection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "core/base64.h"
#include "core/program_files.h"
#include "core/program_folders.h"

namespace tarvelin::gui {

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
// Bound into every tag, so a ciphertext made for another purpose with the same key fails.
constexpr std::string_view kAssociatedData = "tvln-api-key";

// The key's bytes, wiped when they go.
class KeyBytes {
 public:
  explicit KeyBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  ~KeyBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
  KeyBytes(const KeyBytes&) = delete;
  KeyBytes& operator=(const KeyBytes&) = delete;
  const unsigned char* data() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }

 private:
  std::string bytes_;
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::unique_ptr<KeyBytes> ReadKeyFile(const std::string& path) {
  FileContents contents = ReadWholeFile(path);
  if (contents.status != FileContents::Status::kRead || contents.bytes.size() != kKeyBytes) {
    OPENSSL_cleanse(contents.bytes.data(), contents.bytes.size());
    return nullptr;
  }
  return std::make_unique<KeyBytes>(std::move(contents.bytes));
}

// The new key is written to a private temporary file and linked into place, which fails when
// the key file exists: a key file is never replaced, so no stored key is orphaned, and a
// program starting at the same moment reads the same key.
bool CreateKeyFile(const std::string& path) {
  std::array<unsigned char, kKeyBytes> key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
  std::string temporary = path + ".tmp-XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  bool made = false;
  if (fd >= 0) {
    made = fchmod(fd, 0600) == 0 &&
           write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    made = close(fd) == 0 && made;
    made = made && (link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(temporary.c_str());
  }
  OPENSSL_cleanse(key.data(), key.size());
  return made;
}

std::unique_ptr<KeyBytes> LoadKey(bool create) {
  const std::string path = ApiKeyFilePath();
  if (path.empty()) return nullptr;
  if (std::unique_ptr<KeyBytes> key = ReadKeyFile(path)) return key;
  if (!create || access(path.c_str(), F_OK) == 0 || errno != ENOENT) return nullptr;
  if (!CreateProgramFolder() || !CreateKeyFile(path)) return nullptr;
  return ReadKeyFile(path);
}

std::optional<std::string> Encrypt(const KeyBytes& key, std::string_view plain) {
  std::array<unsigned char, kNonceBytes> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  const CipherContext context = NewContext();
  std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  std::copy(nonce.begin(), nonce.end(), out);
  int length = 0;
  int final_length = 0;
  if (context == nullptr ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) !=
          1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, Bytes(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), out + kNonceBytes, &length, Bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + kNonceBytes + length, &final_length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          out + kNonceBytes + plain.size()) != 1) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<std::string> Decrypt(const KeyBytes& key, std::string_view sealed) {
  if (sealed.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::string_view nonce = sealed.substr(0, kNonceBytes);
  const std::string_view cipher =
      sealed.substr(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  const CipherContext context = NewContext();
  std::string plain(cipher.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  int length = 0;
  int final_length = 0;
  if (context == nullptr ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), Bytes(nonce)) !=
          1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, Bytes(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), out, &length, Bytes(cipher),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), out + length, &final_length) != 1) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

bool HasPrefixAndMore(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && text.starts_with(prefix);
}

}  // namespace

bool IsProtectedKeyText(std::string_view text) {
  return HasPrefixAndMore(text, kProtectedKeyPrefix) || HasPrefixAndMore(text, kForeignKeyPrefix);
}

std::optional<std::string> ProtectApiKey(std::string_view plain) {
  if (plain.empty()) return std::string();
  const std::unique_ptr<KeyBytes> key = LoadKey(/*create=*/true);
  if (key == nullptr) return std::nullopt;
  const std::optional<std::string> sealed = Encrypt(*key, plain);
  if (!sealed) return std::nullopt;
  return std::string(kProtectedKeyPrefix) + Base64Encode(*sealed);
}

std::optional<std::string> UnprotectApiKey(std::string_view text) {
  if (!IsProtectedKeyText(text)) return std::string(text);
  if (!text.starts_with(kProtectedKeyPrefix)) return std::nullopt;
  const std::optional<std::string> sealed = Base64Decode(text.substr(kProtectedKeyPrefix.size()));
  if (!sealed) return std::nullopt;
  const std::unique_ptr<KeyBytes> key = LoadKey(/*create=*/false);
  if (key == nullptr) return std::nullopt;
  return Decrypt(*key, *sealed);
}

}  // namespace tarvelin::gui
