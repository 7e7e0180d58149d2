// A process's own trust store: the system's certificate folder as it is, with one more
// certificate authority trusted, as a test that serves https with a certificate it made needs.
// Nothing of it is seen outside the process.
#pragma once

#include <filesystem>
#include <string>

namespace tarvelin::testing {

// Moves the calling process into a mount namespace of its own (see own_mount_namespace.h)
// where /etc/ssl/certs is a copy, made in `folder`, that also trusts the certificate authority
// `ca_pem`: in the bundle ca-certificates.crt that libcurl reads, and as the subject-hash file
// ("1a2b3c4d.0") that OpenSSL looks up in the folder. Returns an empty text, or why it could
// not be done.
std::string use_private_trust(const std::string& ca_pem, const std::filesystem::path& folder);

}  // namespace tarvelin::testing
