/*
 * Makes certificates with OpenSSL and runs loopback servers for clients to meet them. Each
 * certificate is built and signed by make_certificate and kept with its key in a shared Parts,
 * which LoopbackTlsServer loads into its context. The server's accept thread starts one thread per
 * connection, which does the handshake and then reads until the client closes. Atomic-style
 * counters of accepted and closed connections, and server names recorded under a mutex, let a test
 * see what the client did. SilentServer and closed_port() give ports that never answer or refuse.
 */
#include "support/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tarvelin::testing {
namespace {

// These deleters let unique_ptr free OpenSSL objects also when require() throws halfway through
// building a certificate.
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct CtxFree {
  void operator()(SSL_CTX* ctx) const noexcept { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const noexcept { SSL_free(ssl); }
};

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS fixture: ") + what);
}

std::unique_ptr<EVP_PKEY, KeyFree> new_key() {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  require(key != nullptr, "key generation");
  return key;
}

// The value is in the text form of OpenSSL's configuration files, such as "critical,CA:TRUE".
// X509_add_ext stores a copy, so the extension made here is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr, "extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

void set_name(X509_NAME* name, const std::vector<NameAttribute>& attributes) {
  for (const NameAttribute& attribute : attributes) {
    // Position -1 appends the entry. The last argument decides the grouping: -1 adds it to the
    // relative distinguished name of the entry before, 0 starts a new one.
    require(
        X509_NAME_add_entry_by_txt(name, attribute.type.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(attribute.value.c_str()),
                                   -1, -1, attribute.same_rdn ? -1 : 0) == 1,
        "name attribute");
  }
}

}  // namespace

// A certificate together with the private key it was made for: an issuer needs the key to sign,
// and a server needs both.
struct TestCertificate::Parts {
  std::unique_ptr<X509, X509Free> certificate;
  std::unique_ptr<EVP_PKEY, KeyFree> key;
};

namespace {

// A certificate for `key` named `subject`, signed by `signer` (itself when null).
std::unique_ptr<X509, X509Free> make_certificate(EVP_PKEY* key,
                                                 const std::vector<NameAttribute>& subject,
                                                 const TestCertificate::Parts* signer,
                                                 std::time_t not_before, std::time_t not_after,
                                                 const std::string& san, bool is_ca) {
  std::unique_ptr<X509, X509Free> certificate(X509_new());
  require(certificate != nullptr, "X509_new");
  X509* x = certificate.get();
  // The version field counts from zero, so 2 means version 3, the one that allows extensions.
  X509_set_version(x, 2);
  std::uint32_t serial = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof(serial));
  // Halving and adding one keeps the serial above zero: a random 0 gives 1, and 7 gives 4.
  ASN1_INTEGER_set(X509_get_serialNumber(x), static_cast<long>(serial >> 1) + 1);
  ASN1_TIME_set(X509_getm_notBefore(x), not_before);
  ASN1_TIME_set(X509_getm_notAfter(x), not_after);
  X509_set_pubkey(x, key);
  set_name(X509_get_subject_name(x), subject);
  // Without a signer the certificate is its own issuer, so its subject must be set before the
  // issuer name is copied from it.
  X509* issuer = signer ? signer->certificate.get() : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuer));
  if (is_ca) {
    add_extension(x, issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(x, issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(x, issuer, NID_ext_key_usage, "serverAuth");
  }
  // An empty text leaves the extension out, as for the certificate authority.
  if (!san.empty()) add_extension(x, issuer, NID_subject_alt_name, san);
  // Signing comes last because the signature covers all fields and extensions set above. X509_sign
  // returns the signature's size, or 0 on failure.
  require(X509_sign(x, signer ? signer->key.get() : key, EVP_sha256()) > 0, "signing");
  return certificate;
}

std::string subject_alt_names(const LeafOptions& options) {
  std::string san;
  const auto add = [&san](std::string_view kind, const std::string& value) {
    if (!san.empty()) san += ',';
    san.append(kind).append(value);
  };
  for (const std::string& name : options.dns_names) add("DNS:", name);
  for (const std::string& ip : options.ip_addresses) add("IP:", ip);
  return san;
}

std::shared_ptr<TestCertificate::Parts> make_leaf(const LeafOptions& options,
                                                  const TestCertificate::Parts* signer) {
  const std::time_t now = std::time(nullptr);
  auto parts = std::make_shared<TestCertificate::Parts>();
  parts->key = new_key();
  const std::string common_name = options.dns_names.empty() ? "leaf" : options.dns_names.front();
  // A time of 0 counts as not given: the leaf is then valid from one day ago until 365 days ahead.
  // Each bound falls back by itself, so a test can set just one of them.
  parts->certificate = make_certificate(parts->key.get(), {{"CN", common_name}}, signer,
                                        options.not_before ? options.not_before : now - 86400,
                                        options.not_after ? options.not_after : now + 365 * 86400,
                                        subject_alt_names(options), false);
  return parts;
}

// SIGPIPE must not end the test process when a client closes mid-handshake: the server's
// threads block it, so writes fail with EPIPE instead.
void block_sigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

std::string TestCertificate::pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, parts_->certificate.get());
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The data pointer leads into the BIO's own memory, so the text is copied before the BIO is
  // freed.
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

std::string TestCertificate::der() const {
  unsigned char* data = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, and it must be released with
  // OPENSSL_free. The length is passed on because DER may contain zero bytes.
  const int length = i2d_X509(parts_->certificate.get(), &data);
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  OPENSSL_free(data);
  return bytes;
}

bool TestCertificate::present_in(SSL_CTX& context) const {
  // The certificate goes in first, so that OpenSSL checks the key against it when the key is
  // added.
  return SSL_CTX_use_certificate(&context, parts_->certificate.get()) == 1 &&
         SSL_CTX_use_PrivateKey(&context, parts_->key.get()) == 1;
}

TestCertificateAuthority::TestCertificateAuthority(std::vector<NameAttribute> subject)
    : certificate_([&] {
        const std::time_t now = std::time(nullptr);
        auto parts = std::make_shared<TestCertificate::Parts>();
        parts->key = new_key();
        // The authority signs itself and is valid from two days ago for about 20 years, which
        // encloses the default span of a leaf it issues.
        parts->certificate = make_certificate(parts->key.get(), subject, nullptr, now - 2 * 86400,
                                              now + 20 * 365 * 86400L, "", true);
        return TestCertificate(parts);
      }()) {}

TestCertificate TestCertificateAuthority::issue(const LeafOptions& options) const {
  return TestCertificate(make_leaf(options, certificate_.parts().get()));
}

TestCertificate self_signed_certificate(const LeafOptions& options) {
  return TestCertificate(make_leaf(options, nullptr));
}

// Reads year, month, day, hour, minute and second as 14 digits and takes them as UTC, whatever the
// local time zone. Text with fewer than six numbers throws, and what follows them is ignored. A
// year of 2030 becomes 130 and month 02 becomes 1, as std::tm counts from 1900 and from zero.
std::time_t utc_time(const std::string& generalized_time) {
  std::tm parts{};
  require(std::sscanf(generalized_time.c_str(), "%4d%2d%2d%2d%2d%2d", &parts.tm_year, &parts.tm_mon,
                      &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) == 6,
          "time text");
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return timegm(&parts);
}

struct LoopbackTlsServer::Impl {
  std::unique_ptr<SSL_CTX, CtxFree> ctx;
  LoopbackTlsServer* server = nullptr;
};

namespace {

// Runs on the connection's thread during the handshake. A client that sent no name is recorded as
// an empty text, and the handshake goes on in either case.
int record_server_name(SSL* ssl, int* /*alert*/, void* arg) {
  auto* impl = static_cast<LoopbackTlsServer::Impl*>(arg);
  const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  impl->server->note_server_name(name ? name : "");
  return SSL_TLSEXT_ERR_OK;
}

}  // namespace

LoopbackTlsServer::LoopbackTlsServer(const TestCertificate& certificate, const std::string& address)
    : impl_(std::make_shared<Impl>()) {
  // The callback reaches the server through this pointer, so the server must stay at its address
  // while connections are handled.
  impl_->server = this;
  impl_->ctx.reset(SSL_CTX_new(TLS_server_method()));
  require(impl_->ctx != nullptr, "server context");
  require(certificate.present_in(*impl_->ctx), "server certificate");
  SSL_CTX_set_tlsext_servername_callback(impl_->ctx.get(), record_server_name);
  SSL_CTX_set_tlsext_servername_arg(impl_->ctx.get(), impl_.get());

  const bool v6 = address.find(':') != std::string::npos;
  listener_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  require(listener_ >= 0, "socket");
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
    length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &in4->sin_addr);
    length = sizeof(sockaddr_in);
  }
  // The port in the zeroed storage is 0, which lets the kernel pick a free one; getsockname then
  // tells which it was.
  require(bind(listener_, reinterpret_cast<sockaddr*>(&storage), length) == 0, "bind");
  require(listen(listener_, 16) == 0, "listen");
  require(getsockname(listener_, reinterpret_cast<sockaddr*>(&storage), &length) == 0,
          "getsockname");
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  acceptor_ = std::thread([this] { serve(); });
}

LoopbackTlsServer::~LoopbackTlsServer() {
  // The accept thread is joined first, so no handler can be added after the list is taken. Both
  // kinds of thread look at the flag between polls of at most 50 ms.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> handlers;
  {
    std::lock_guard lock(mutex_);
    // The handlers are joined without the lock, because one still in its handshake takes it in
    // note_server_name().
    handlers = std::move(handlers_);
  }
  for (std::thread& handler : handlers) handler.join();
  if (listener_ >= 0) close(listener_);
}

void LoopbackTlsServer::note_server_name(std::string name) {
  std::lock_guard lock(mutex_);
  server_names_.push_back(std::move(name));
}

std::vector<std::string> LoopbackTlsServer::server_names() const {
  std::lock_guard lock(mutex_);
  return server_names_;
}

// Compares the two counters every 5 ms and gives up after 2 seconds. A connection that ended for
// another reason than the client closing it is not counted as closed, so the result is then false.
bool LoopbackTlsServer::wait_until_all_closed() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (closed_.load() != accepted_.load()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void LoopbackTlsServer::serve() {
  // The signal mask passes on to threads started from this one, so blocking here covers the
  // handlers too.
  block_sigpipe();
  while (!stopping_) {
    pollfd entry{listener_, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before its handler starts, so closed_ cannot run ahead of accepted_.
    ++accepted_;
    std::lock_guard lock(mutex_);
    handlers_.emplace_back([this, fd] { handle(fd); });
  }
}

// The handshake, then reading until the client closes the connection or the server stops.
void LoopbackTlsServer::handle(int fd) {
  // Each blocking read or write in the handshake gives up after 2 seconds, so a silent client
  // cannot hold this thread, and the destructor that joins it, for good.
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  {
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(impl_->ctx.get()));
    SSL_set_fd(ssl.get(), fd);
    // The result is not looked at: a client that rejects the certificate also has to be seen
    // closing its connection below. Freeing the SSL object leaves the descriptor open, as
    // SSL_set_fd does not hand over its ownership.
    SSL_accept(ssl.get());
  }
  char buffer[4096];
  while (!stopping_) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 50) <= 0) continue;
    // The bytes are read raw, without decryption, and dropped; only the end of the connection
    // matters here.
    const ssize_t received = recv(fd, buffer, sizeof(buffer), 0);
    // An orderly close reads as 0 and an abrupt one as ECONNRESET; both count as closed by the
    // client. A timeout or an interruption leads to another round, and other errors end the loop
    // uncounted.
    if (received == 0 || (received < 0 && errno == ECONNRESET)) {
      ++closed_;
      break;
    }
    if (received < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  close(fd);
}

namespace {

// A new IPv4 socket bound to a free port of 127.0.0.1; the port it got.
std::uint16_t bind_loopback(int& fd) {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  require(fd >= 0, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  require(bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0, "bind");
  require(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  return ntohs(address.sin_port);
}

}  // namespace

// A client can connect here but gets no byte back, so it waits until its own timeout ends the
// attempt.
SilentServer::SilentServer() {
  port_ = bind_loopback(listener_);
  // The kernel completes the connections; nothing ever accepts or answers them.
  require(listen(listener_, 16) == 0, "listen");
}

SilentServer::~SilentServer() { close(listener_); }

// The port was just given out by the kernel and is released without ever listening, so connecting
// to it is refused as long as nothing else binds it.
std::uint16_t closed_port() {
  int fd = -1;
  const std::uint16_t port = bind_loopback(fd);
  close(fd);
  return port;
}

}  // namespace tarvelin::testing
