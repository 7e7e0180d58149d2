/*
 * Opens a TCP connection to a host or its proxy, runs a verified TLS handshake over it and hands
 * out the server's certificate as DER bytes. connect_tcp resolves the name and tries the addresses
 * in turn; a proxy tunnel has to be opened on the resulting connection before the handshake takes
 * it over. The socket moves from TcpConnection into the TLS session, and is opened and closed
 * through the process's descriptor budget. Failures come back as TlsStepError, whose shortage and
 * thread numbers tell the caller which ones are worth a wait and another try.
 */
#include "quarnel/analyzers/security_analyzer_tls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>
#include <vector>

#include "base/descriptor_shortage.h"
#include "base/descriptor_wait.h"
#include "base/thread_start.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/trust_store.h"
#include "quarnel/net_guard/connect_address.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "quarnel/net_guard/ip_address.h"

namespace tarvelin {
namespace {

using Clock = std::chrono::steady_clock;

// Gives a bracketed IPv6 host in the bare form that the address parser is handed: "[::1]" becomes
// "::1". A host without both brackets comes back unchanged. The result points into the caller's
// text.
std::string_view unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// The storage has room for either family; length is the size of the family's own structure, which
// connect() is given.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

// The port is converted to network order, while the address bytes are copied as they are. Fields
// not set here, such as the IPv6 scope, stay zero from the storage's initialiser.
SocketAddress socket_address(const net_guard::IpAddress& ip, std::uint16_t port) {
  SocketAddress address;
  if (ip.is_v4()) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    const auto bytes = ip.v4_bytes();
    std::memcpy(&v4->sin_addr, bytes.data(), bytes.size());
    address.length = sizeof(sockaddr_in);
    address.family = AF_INET;
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    std::memcpy(&v6->sin6_addr, ip.v6_bytes().data(), ip.v6_bytes().size());
    address.length = sizeof(sockaddr_in6);
    address.family = AF_INET6;
  }
  return address;
}

// The failure of a lookup that `failed`, told by `text` unless a shortage of descriptors, or a
// thread that could not start, was why.
TlsStepError lookup_failure(const net_guard::LookupAnswer& failed, std::string text) {
  if (failed.descriptor_shortage != 0) {
    return TlsStepError{base::descriptor_shortage_text(failed.descriptor_shortage),
                        failed.descriptor_shortage};
  }
  // The 0 keeps the descriptor shortage unset, so that the caller pauses for a thread instead of
  // waiting for descriptor room.
  if (failed.thread_error != 0) {
    return TlsStepError{base::thread_start_failure_text(failed.thread_error), 0,
                        failed.thread_error};
  }
  return TlsStepError{std::move(text)};
}

// The addresses of `host`, vetted by the guard when it is on.
std::variant<std::vector<net_guard::IpAddress>, TlsStepError> resolve(
    std::string_view host, const TcpConnectOptions& options) {
  // A literal address needs no lookup and is not vetted here, even with the guard on; connect_tcp
  // checks it before connecting.
  if (const auto ip = net_guard::IpAddress::parse(host)) {
    return std::vector<net_guard::IpAddress>{*ip};
  }
  if (options.network_guard) {
    const auto resolver =
        options.resolver ? options.resolver : std::make_shared<net_guard::GuardedResolver>();
    // Receives the lookup's error numbers, which lookup_failure puts ahead of the guard's own
    // text.
    net_guard::LookupAnswer failed;
    auto answer = resolver->resolve(host, &failed);
    if (auto* refused = std::get_if<net_guard::GuardError>(&answer)) {
      return lookup_failure(failed, refused->display_text());
    }
    return std::move(std::get<std::vector<net_guard::IpAddress>>(answer));
  }
  net_guard::LookupAnswer answer = net_guard::system_lookup(std::string(host));
  if (!answer.ok) return lookup_failure(answer, answer.error);
  // A lookup can succeed and still bring no address; this names the host, where connect_tcp could
  // only say that it had nothing to connect to.
  if (answer.addresses.empty())
    return TlsStepError{"no address found for '" + std::string(host) + "'"};
  return std::move(answer.addresses);
}

// One non-blocking connect; the socket on success, else the reason.
std::variant<int, TlsStepError> connect_one(const SocketAddress& address,
                                            Clock::time_point deadline, bool served) {
  http::DescriptorBudget& budget = http::DescriptorBudget::process();
  // Non-blocking, so that the deadline rather than the system's own time-out bounds the connect;
  // close-on-exec keeps the socket out of programs the process starts.
  const http::DescriptorBudget::Opened opened = budget.open_socket(
      [&address] { return socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); },
      served);
  const int fd = opened.descriptor;
  if (fd < 0) {
    if (base::is_descriptor_shortage(opened.error)) {
      return TlsStepError{base::descriptor_shortage_text(opened.error), opened.error};
    }
    return TlsStepError{std::strerror(opened.error)};
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return fd;
  }
  // Saved at once, since later calls, closing the socket among them, may change errno.
  int error = errno;
  if (error == EINPROGRESS) {
    if (!base::wait_for_descriptor(fd, POLLOUT, deadline)) {
      budget.close_socket(fd);
      return TlsStepError{"connection timed out"};
    }
    // Writable means only that the attempt has ended; SO_ERROR says how. It overwrites EINPROGRESS
    // with 0 for a connection, or with a reason such as ECONNREFUSED, which falls through to the
    // close below.
    socklen_t length = sizeof(error);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) return fd;
  }
  budget.close_socket(fd);
  return TlsStepError{std::strerror(error)};
}

// Socket I/O for OpenSSL that never raises SIGPIPE: the stock socket BIO writes with write(),
// and a server that closes mid-handshake would end the process.
int bio_fd(BIO* bio) {
  // The BIO's data pointer holds the descriptor number itself, not an address; handshake() stores
  // it. The BIO does not own the socket, so freeing it closes nothing.
  return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// An interrupted call counts as one that would block: the handshake loop polls and calls again.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int bio_write(BIO* bio, const char* data, int length) {
  // The retry flag is what makes SSL_get_error answer "want write" instead of a system error, so
  // one left from an earlier call must not survive into a real failure.
  BIO_clear_retry_flags(bio);
  const ssize_t sent = send(bio_fd(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  if (sent < 0 && would_block(errno)) BIO_set_retry_write(bio);
  return static_cast<int>(sent);
}

int bio_read(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  // A return of 0 means that the peer closed its side. It passes on without a retry flag, so the
  // handshake ends instead of polling again.
  const ssize_t received = recv(bio_fd(bio), data, static_cast<std::size_t>(length), 0);
  if (received < 0 && would_block(errno)) BIO_set_retry_read(bio);
  return static_cast<int>(received);
}

// A flush has to succeed, because the handshake flushes its messages and stops when that fails;
// nothing is buffered here. Other commands get 0, unsupported.
long bio_ctrl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int bio_create(BIO* bio) {
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* socket_bio_method() {
  // Built once, on first use, and shared by the sessions of all threads; it is never freed. If
  // building fails, the null stays for the life of the process and each handshake reports it.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* built = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "tarvelin socket");
    if (built) {
      BIO_meth_set_write(built, bio_write);
      BIO_meth_set_read(built, bio_read);
      BIO_meth_set_ctrl(built, bio_ctrl);
      BIO_meth_set_create(built, bio_create);
    }
    return built;
  }();
  return method;
}

// The reason of the newest OpenSSL error of this thread, or `fallback`.
std::string openssl_error(std::string_view fallback) {
  // Only peeks at the queue. Callers clear it after this has copied the reason into a string.
  const unsigned long code = ERR_peek_last_error();
  if (code == 0) return std::string(fallback);
  if (const char* reason = ERR_reason_error_string(code)) return reason;
  char text[256];
  ERR_error_string_n(code, text, sizeof(text));
  return text;
}

struct SslCtxFree {
  void operator()(SSL_CTX* context) const noexcept { SSL_CTX_free(context); }
};
struct SslFree {
  void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};
struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

base::Result<TlsClient, TlsStepError> context_error(std::string_view what) {
  std::string text = openssl_error(what);
  ERR_clear_error();
  return TlsStepError{std::move(text)};
}

}  // namespace

// Filled by trusting() before it is shared, then const; clients and sessions hold it through
// shared pointers.
struct TlsClient::Context {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
};

namespace {

// A context with the common settings; its trust is added by the caller.
std::unique_ptr<SSL_CTX, SslCtxFree> new_client_context() {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
  // Without this a client carries on after a failed verification. With no callback, nothing
  // overrides the library's verdict, so a bad chain or host name ends the handshake.
  if (ctx) SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  return ctx;
}

}  // namespace

// A descriptor of -1 means no socket. The source is left at -1, so that just one object closes the
// descriptor.
TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    // The socket held so far is closed before the new one replaces it; the self-assignment test
    // keeps an object from closing its own.
    if (fd_ >= 0) http::DescriptorBudget::process().close_socket(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TcpConnection::~TcpConnection() {
  if (fd_ >= 0) http::DescriptorBudget::process().close_socket(fd_);
}

base::Result<void, http::TunnelError> TcpConnection::open_tunnel(
    const http::TunnelProxy& proxy, std::string_view host, std::uint16_t port,
    std::chrono::milliseconds timeout) {
  return http::open_tunnel(fd_, proxy, host, port, Clock::now() + timeout);
}

base::Result<TcpConnection, TlsStepError> connect_tcp(std::string_view host, std::uint16_t port,
                                                      const TcpConnectOptions& options,
                                                      bool served) {
  const std::string_view name = unbracketed(host);
  auto resolved = resolve(name, options);
  if (auto* failed = std::get_if<TlsStepError>(&resolved)) return std::move(*failed);

  // The clock starts after the lookup, whose time does not count, and one deadline serves all
  // addresses: if the first uses 7 of 10 seconds, the second has 3 left.
  const Clock::time_point deadline = Clock::now() + options.timeout;
  // Survives only when the address list is empty; otherwise the caller sees the error of the last
  // address tried.
  TlsStepError last_error{"no address to connect to"};
  for (const net_guard::IpAddress& ip : std::get<std::vector<net_guard::IpAddress>>(resolved)) {
    const SocketAddress address = socket_address(ip, port);
    // Checks the very address that connect() will get, which also covers literal addresses that
    // skipped the lookup. A refused one is passed over and the next still has its turn.
    if (options.network_guard) {
      const net_guard::GuardCheck refused = net_guard::check_connect_address(
          name, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
      if (refused) {
        last_error = TlsStepError{refused->display_text()};
        continue;
      }
    }
    if (Clock::now() >= deadline) return TlsStepError{"connection timed out"};
    auto connected = connect_one(address, deadline, served);
    if (const int* fd = std::get_if<int>(&connected)) return TcpConnection(*fd);
    last_error = std::move(std::get<TlsStepError>(connected));
    // The next address would meet the same shortage; the caller waits for room first.
    if (last_error.descriptor_shortage != 0) break;
  }
  return last_error;
}

base::Result<TlsClient, TlsStepError> TlsClient::trusting(const http::TrustLocations& locations) {
  const http::TrustAnswer trust = http::trusted_certificates(locations);
  // The shortage number goes along, so that the caller can wait for room and load the trust again.
  if (!trust.store) return TlsStepError{trust.error, trust.descriptor_shortage};
  auto ctx = new_client_context();
  if (!ctx) return context_error("could not create a TLS context");
  http::verify_with(*ctx, *trust.store);
  return TlsClient(std::make_shared<const Context>(Context{std::move(ctx)}));
}

base::Result<TlsClient, TlsStepError> TlsClient::with_system_trust() {
  return trusting(http::trust_locations());
}

base::Result<TlsClient, TlsStepError> TlsClient::with_trust_file(const std::string& file) {
  return trusting({file, {}});
}

// Members are destroyed in reverse order, so the SSL object is freed before the socket closes. The
// destructor's body runs ahead of both, while the farewell can still be sent.
struct TlsConnection::Session {
  TcpConnection tcp;
  std::unique_ptr<SSL, SslFree> ssl;
  // The client's context stays alive as long as a session made from it.
  std::shared_ptr<const TlsClient::Context> context;

  ~Session() {
    // close_notify, best effort: a server that does not read it cannot hold us.
    if (ssl) SSL_shutdown(ssl.get());
    // Errors from the shutdown would otherwise stay in this thread's queue and be taken for those
    // of a later handshake.
    ERR_clear_error();
  }
};

TlsConnection::TlsConnection(std::unique_ptr<Session> session) noexcept
    : session_(std::move(session)) {}
// Defaulted here because destroying the unique_ptr needs the complete Session type.
TlsConnection::TlsConnection(TlsConnection&&) noexcept = default;
TlsConnection& TlsConnection::operator=(TlsConnection&&) noexcept = default;
TlsConnection::~TlsConnection() = default;

base::Result<TlsConnection, TlsStepError> TlsConnection::handshake(
    const TlsClient& client, TcpConnection tcp, std::string_view host,
    std::chrono::milliseconds timeout) {
  // SSL_get_error also looks at this thread's error queue, so an old entry would be read as a
  // failure of this handshake.
  ERR_clear_error();
  const auto fail = [](std::string text) {
    ERR_clear_error();
    return TlsStepError{std::move(text)};
  };
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(client.context_->ctx.get()));
  const BIO_METHOD* method = socket_bio_method();
  BIO* bio = (ssl && method) ? BIO_new(method) : nullptr;
  if (!bio) return fail(openssl_error("could not set up the TLS session"));
  // The number stays valid when the connection moves into the session below, as a move keeps the
  // same descriptor.
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(tcp.fd_)));
  // Hands the BIO over to the SSL object for both directions; one reference covers both, and it is
  // freed with the session.
  SSL_set_bio(ssl.get(), bio, bio);

  std::string name(unbracketed(host));
  // The root dot of a fully qualified name is dropped, "example.com." to "example.com", since
  // certificates and the server name extension carry names without it.
  if (name.size() > 1 && name.ends_with('.')) name.pop_back();
  const bool is_ip = net_guard::IpAddress::parse(name).has_value();
  // An address is matched against the certificate's IP entries and not sent as a server name,
  // which may only be a DNS name. A name is both sent, so that the server can pick its
  // certificate, and set for the host check; both calls must succeed.
  const bool named =
      is_ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), name.c_str()) == 1
            : SSL_set_tlsext_host_name(ssl.get(), name.c_str()) == 1 &&
                  SSL_set1_host(ssl.get(), name.c_str()) == 1;
  if (!named) return fail(openssl_error("could not set the server name"));

  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // Lets the system-error branch below tell a real socket error from a connection that the
    // server just closed.
    errno = 0;
    const int done = SSL_connect(ssl.get());
    if (done == 1) break;
    const int error = SSL_get_error(ssl.get(), done);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      // Waits in the direction OpenSSL asks for. The rounds share one deadline, so a server that
      // answers in trickles cannot stretch the time-out.
      if (!base::wait_for_descriptor(tcp.fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                                     deadline)) {
        return fail("handshake timed out");
      }
      continue;
    }
    // Asked first because the error queue gives only a general verification failure, while this
    // result names the cause, such as an expired certificate. It stays X509_V_OK when the
    // handshake broke before verification.
    const long verified = SSL_get_verify_result(ssl.get());
    if (verified != X509_V_OK) {
      return fail(std::string("certificate verify failed: ") +
                  X509_verify_cert_error_string(verified));
    }
    if (error == SSL_ERROR_SYSCALL && ERR_peek_last_error() == 0) {
      return fail(errno != 0 ? std::strerror(errno) : "the server closed the connection");
    }
    return fail(openssl_error("handshake failed"));
  }
  return TlsConnection(
      std::unique_ptr<Session>(new Session{std::move(tcp), std::move(ssl), client.context_}));
}

base::Result<std::optional<std::string>, TlsStepError> TlsConnection::peer_certificate_der() const {
  std::unique_ptr<X509, X509Free> certificate(SSL_get1_peer_certificate(session_->ssl.get()));
  // No certificate is a success with an empty value, not an error; the caller logs it under its
  // own key.
  if (!certificate) return std::optional<std::string>();
  // Starting from null makes i2d_X509 allocate the buffer, which is then freed here with
  // OPENSSL_free. The copy goes by length, as DER may contain zero bytes.
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  if (length < 0) {
    std::string text = openssl_error("could not encode the certificate");
    ERR_clear_error();
    return TlsStepError{std::move(text)};
  }
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace tarvelin
