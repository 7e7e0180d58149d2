// The trusted certificates of the system, held in memory and shared by every TLS context of
// the process, so that making a connection opens no file. Read per connection, as libcurl and
// OpenSSL's folder lookup would, they cost a parse of the whole bundle each time, and a process
// that has just run out of descriptors could not read them at all.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace tarvelin::http {

// Where trusted certificates are read from: a bundle of PEM certificates, and a folder of
// certificates named by the hash of their subject ("5ad8a5d6.0"), as OpenSSL's folder lookup
// finds them. Either may be empty.
struct TrustLocations {
  std::string file;
  std::string folder;

  friend bool operator==(const TrustLocations&, const TrustLocations&) = default;
};

// libcurl's built-in locations, which its transfers would read.
TrustLocations curl_trust_locations();
// OpenSSL's default locations, as SSL_CERT_FILE and SSL_CERT_DIR may set them.
TrustLocations openssl_trust_locations();

// The certificates of some locations, or why none could be read.
struct TrustAnswer {
  std::shared_ptr<X509_STORE> store;
  std::string error;
  // EMFILE or ENFILE when reading failed for want of a descriptor.
  int descriptor_shortage = 0;
};

// The certificates of `locations`: every certificate of the bundle and of the folder's hashed
// files. They are read the first time, and again only when the bundle or the folder has
// changed since (a certificate added by the system's tools changes both); until a new reading
// succeeds the last one stays in use. Fails only when no reading has ever succeeded.
TrustAnswer trusted_certificates(const TrustLocations& locations);

}  // namespace tarvelin::http
