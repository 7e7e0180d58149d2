// TLS fixtures for network tests: certificates made at run time (a certificate authority and
// the leaf certificates it issues, or self-signed ones) and a loopback TLS server that presents
// one of them. No private key is stored anywhere: every test run makes its own.
#pragma once

#include <openssl/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvelin::testing {

// One attribute of a distinguished name. `same_rdn` joins it to the attribute before it in one
// multi-valued relative distinguished name.
struct NameAttribute {
  std::string type;  // a short name ("CN", "O") or a dotted OID
  std::string value;
  bool same_rdn = false;
};

// A certificate with its private key (a P-256 key).
class TestCertificate {
 public:
  struct Parts;
  explicit TestCertificate(std::shared_ptr<Parts> parts) : parts_(std::move(parts)) {}

  std::string pem() const;
  std::string der() const;
  // Makes `context` present this certificate, signed with its key; false when OpenSSL refuses.
  bool present_in(SSL_CTX& context) const;
  const std::shared_ptr<Parts>& parts() const { return parts_; }

 private:
  std::shared_ptr<Parts> parts_;
};

struct LeafOptions {
  std::vector<std::string> dns_names = {"localhost"};
  std::vector<std::string> ip_addresses = {"127.0.0.1", "::1"};
  std::time_t not_after = 0;   // 0: a year from now
  std::time_t not_before = 0;  // 0: a day ago
};

// A self-signed certificate authority.
class TestCertificateAuthority {
 public:
  explicit TestCertificateAuthority(std::vector<NameAttribute> subject);

  TestCertificate issue(const LeafOptions& options = {}) const;
  const TestCertificate& certificate() const { return certificate_; }

 private:
  TestCertificate certificate_;
};

// A leaf certificate that signs itself, trusted by nobody.
TestCertificate self_signed_certificate(const LeafOptions& options = {});

// Seconds since the epoch of a UTC "YYYYMMDDHHMMSSZ" time.
std::time_t utc_time(const std::string& generalized_time);

// A TLS server on a loopback port. Each connection gets the handshake and is then held until
// the client closes it.
class LoopbackTlsServer {
 public:
  // Listens on `address` ("127.0.0.1" or "::1"); port 0 picks a free one.
  explicit LoopbackTlsServer(const TestCertificate& certificate,
                             const std::string& address = "127.0.0.1");
  ~LoopbackTlsServer();
  LoopbackTlsServer(const LoopbackTlsServer&) = delete;
  LoopbackTlsServer& operator=(const LoopbackTlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  int connections() const { return accepted_.load(); }
  // Connections the client closed (end of stream seen by the server).
  int closed_by_client() const { return closed_.load(); }
  // The server name each handshake asked for ("" without SNI), in order of arrival.
  std::vector<std::string> server_names() const;
  // Waits up to two seconds for every accepted connection to have been closed by its client.
  bool wait_until_all_closed() const;

  struct Impl;
  // Called by the handshake with the name the client asked for.
  void note_server_name(std::string name);

 private:
  void serve();
  void handle(int fd);

  std::shared_ptr<Impl> impl_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<int> closed_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> server_names_;
  std::vector<std::thread> handlers_;
  std::thread acceptor_;
};

// A TCP listener that accepts connections and never sends a byte.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
};

// A loopback port on which nothing listens (bound once, then released).
std::uint16_t closed_port();

}  // namespace tarvelin::testing
