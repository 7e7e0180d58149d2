#include "support/private_trust.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "support/own_mount_namespace.h"

namespace tarvelin::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kCertificateFolder = "/etc/ssl/certs";

// The name OpenSSL looks the certificate up by in a folder, less its ".N" ending.
std::optional<std::string> subject_hash_name(const std::string& pem) {
  const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  const std::unique_ptr<X509, decltype(&X509_free)> certificate(
      bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
  if (!certificate) return std::nullopt;
  char name[16];
  std::snprintf(name, sizeof name, "%08lx", X509_subject_name_hash(certificate.get()));
  return name;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool write_all(const fs::path& file, const std::string& contents) {
  std::ofstream out(file, std::ios::binary);
  out << contents;
  return static_cast<bool>(out);
}

// Adds `pem` to the bundle of the copy. The bundle is written anew, not appended to: were it a
// link, appending would change the file it points to.
bool add_to_bundle(const fs::path& certs, const std::string& pem) {
  const fs::path bundle = certs / "ca-certificates.crt";
  std::string contents = read_all(bundle);
  if (!contents.empty() && contents.back() != '\n') contents += '\n';
  std::error_code error;
  fs::remove(bundle, error);
  return !error && write_all(bundle, contents + pem);
}

// Adds `pem` to the copy as the first free "<hash>.N" name.
bool add_hashed(const fs::path& certs, const std::string& hash, const std::string& pem) {
  for (int n = 0;; ++n) {
    const fs::path file = certs / (hash + "." + std::to_string(n));
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) return write_all(file, pem);
  }
}

}  // namespace

std::string use_private_trust(const std::string& ca_pem, const fs::path& folder) {
  const std::optional<std::string> hash = subject_hash_name(ca_pem);
  if (!hash) return "the certificate authority is not a PEM certificate";
  const fs::path certs = folder / "certs";
  std::error_code error;
  // Links stay links: most of the folder links to certificates elsewhere, or to each other.
  fs::copy(kCertificateFolder, certs, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
           error);
  if (error) return "copying " + kCertificateFolder.string() + ": " + error.message();
  if (!add_to_bundle(certs, ca_pem) || !add_hashed(certs, *hash, ca_pem)) {
    return "cannot write the certificate authority into " + certs.string();
  }
  if (std::string entered = enter_own_mount_namespace(); !entered.empty()) return entered;
  return lay_over(certs, kCertificateFolder);
}

}  // namespace tarvelin::testing
