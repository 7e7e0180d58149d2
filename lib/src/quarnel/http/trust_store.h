// The trusted certificates, held in memory and shared by every TLS context of the process (page
// fetches and the certificate check alike), so that making a connection opens no file. Read per
// connection, as libcurl and OpenSSL's folder lookup would, they cost a parse of the whole bundle
// each time, and a process that has just run out of descriptors could not read them at all.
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

// Where the process's trusted certificates are, for page fetches and the certificate check
// alike: the bundle SSL_CERT_FILE names and the folder SSL_CERT_DIR names, each in place of the
// system's own (OpenSSL's default locations) when set and not empty, as OpenSSL reads them. The
// environment is read on every call, so a change applies to the next connection.
TrustLocations trust_locations();

// The certificates of some locations, or why none could be read.
struct TrustAnswer {
  std::shared_ptr<X509_STORE> store;
  std::string error;
  // EMFILE or ENFILE when reading failed for want of a descriptor.
  int descriptor_shortage = 0;
};

// The certificates of `locations`: every certificate of the bundle and of the folder's hashed
// files, each file read whole however large. They are read the first time, and again only when
// the bundle or the folder has changed since (a certificate added by the system's tools changes
// both); until a new reading succeeds the last one stays in use. A reading that a shortage of
// descriptors stops goes on from the file it stopped at when next asked for, unless the files
// have changed meanwhile. Fails only when no reading has ever succeeded, naming the file or folder
// that is there and could not be opened or read, and why (a missing one is passed over, as OpenSSL
// does), or saying that none held a certificate.
TrustAnswer trusted_certificates(const TrustLocations& locations);

// Makes `context` verify its peers against `certificates`, a store of trusted_certificates(),
// which it holds a reference to. It becomes the context's verify store rather than its own
// store, which the context's owner may change (libcurl sets flags on it after its context
// callback, and keeps it for the multi handle's later connections): nothing that sets up one
// connection touches a store that other threads verify against at the same time. A trusted
// certificate ends a chain even when it is not a root, as libcurl has it.
void verify_with(SSL_CTX& context, X509_STORE& certificates);

}  // namespace tarvelin::http
