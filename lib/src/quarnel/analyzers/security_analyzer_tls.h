// The connection the TLS certificate check reads a server's certificate through: a TCP connect
// (to the server, or to the HTTP proxy that tunnels to it) and a TLS handshake on OpenSSL, each
// bounded in time, with the crawl's network guard when it is on. Separate from the crawl's HTTP
// client: no pool, no cache, one connection per call. Its socket is counted in the process's
// descriptor budget, as the client's are, and it trusts the same certificates, read from memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quarnel/http/proxy_tunnel.h"
#include "quarnel/http/trust_store.h"

namespace tarvelin::net_guard {
class GuardedResolver;
}

namespace tarvelin {

// The failure of one step, as the text the log line shows.
struct TlsStepError {
  std::string text;
  // EMFILE or ENFILE when the step failed for want of a descriptor (a lookup, the socket or the
  // trusted certificates): the failure then says nothing of the server.
  int descriptor_shortage = 0;
  // The errno of a lookup whose thread could not start: the failure says nothing of the server.
  int thread_error = 0;
};

// How the connect step finds and vets the server's addresses.
struct TcpConnectOptions {
  // With the guard on, a name goes through `resolver` (a new GuardedResolver when null), whose
  // answer is refused whole when any address is blocked, and every address is vetted again
  // right before its connect, so an IP literal or a name that rebinds is refused too.
  bool network_guard = false;
  std::shared_ptr<const net_guard::GuardedResolver> resolver;
  // For the connects to all addresses together; the name lookup comes before it.
  std::chrono::milliseconds timeout{10000};
};

// An open TCP connection; closed when destroyed, which the descriptor budget hears of.
class TcpConnection {
 public:
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  ~TcpConnection();

  // Through the HTTP proxy this connection leads to, a tunnel to `host` and `port`, opened
  // within `timeout`: the handshake then runs inside it.
  base::Result<void, http::TunnelError> open_tunnel(const http::TunnelProxy& proxy,
                                                    std::string_view host, std::uint16_t port,
                                                    std::chrono::milliseconds timeout);

 private:
  explicit TcpConnection(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;

  friend base::Result<TcpConnection, TlsStepError> connect_tcp(std::string_view host,
                                                               std::uint16_t port,
                                                               const TcpConnectOptions& options,
                                                               bool served);
  friend class TlsConnection;
};

// A connection to `host` (a name, an IPv4 address or a bracketed IPv6 address) and `port`:
// each address of the host in the resolver's order until one connects. The socket is opened
// through the descriptor budget; `served` lets it pass others that wait for room, as its caller
// has just waited its turn.
base::Result<TcpConnection, TlsStepError> connect_tcp(std::string_view host, std::uint16_t port,
                                                      const TcpConnectOptions& options,
                                                      bool served = false);

// An OpenSSL client context: the default protocol versions, peer verification on, no client
// certificate, no ALPN. Copies share one context.
class TlsClient {
 public:
  // Trusts what page fetches trust (http::trust_locations(): SSL_CERT_FILE and SSL_CERT_DIR
  // when set, else the system's), read into memory once and again when it changes.
  static base::Result<TlsClient, TlsStepError> with_system_trust();
  // Trusts only the PEM certificates of `file`: for tests, whose servers present certificates
  // of their own making.
  static base::Result<TlsClient, TlsStepError> with_trust_file(const std::string& file);

  struct Context;

 private:
  explicit TlsClient(std::shared_ptr<const Context> context) : context_(std::move(context)) {}
  // Trusts the certificates read from `locations`, which say so when a shortage of descriptors
  // kept them from being read.
  static base::Result<TlsClient, TlsStepError> trusting(const http::TrustLocations& locations);
  std::shared_ptr<const Context> context_;

  friend class TlsConnection;
};

// A finished handshake over a TCP connection. Destroying it sends close_notify (without
// waiting for an answer) and closes the connection.
class TlsConnection {
 public:
  // Verifies the chain against the client's trust and the certificate against `host`: a name
  // is also sent as the server name (SNI), an IP address is not. A name's final dot takes no
  // part, as in a page's fetch: a certificate names its hosts without one. Bounded by
  // `timeout`.
  static base::Result<TlsConnection, TlsStepError> handshake(const TlsClient& client,
                                                             TcpConnection tcp,
                                                             std::string_view host,
                                                             std::chrono::milliseconds timeout);

  TlsConnection(TlsConnection&& other) noexcept;
  TlsConnection& operator=(TlsConnection&& other) noexcept;
  ~TlsConnection();

  // The DER encoding of the server's leaf certificate; none when the server presented none.
  base::Result<std::optional<std::string>, TlsStepError> peer_certificate_der() const;

 private:
  struct Session;
  explicit TlsConnection(std::unique_ptr<Session> session) noexcept;
  std::unique_ptr<Session> session_;
};

}  // namespace tarvelin
