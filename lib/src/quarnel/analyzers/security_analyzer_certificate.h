// The TLS certificate check of an https page: the expiry date and the issuer of the certificate
// that the page's server presents, read over a connection of its own for every page.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/http/proxy_settings.h"

namespace tarvelin::net_guard {
class GuardedResolver;
}

namespace tarvelin {

// The TLS certificate check: its failure is an issue without a key, so its table holds only
// the catalogue keys of its log lines; no category gates it.
extern const CheckTable kCertificateCheckTable;

struct SslCertificate {
  std::string expiration_date;  // notAfter as a UTC calendar date, "%Y-%m-%d"
  // The issuer's distinguished name in certificate order: "C=US, O=Example CA, CN=Issuer",
  // the attributes of a multi-valued name joined with " + ".
  std::string issuer_name;

  friend bool operator==(const SslCertificate&, const SslCertificate&) = default;
};

// A failure the page analyzer turns into a log line and a page issue.
struct CertificateCheckError {
  std::string message;
};

// Certificate data, no data (not an https URL, or a failure the check has logged itself), or
// an error.
using CertificateCheckResult = base::Result<std::optional<SslCertificate>, CertificateCheckError>;

inline constexpr std::chrono::milliseconds kCertificateConnectTimeout{10000};
inline constexpr std::chrono::milliseconds kCertificateHandshakeTimeout{10000};
inline constexpr std::chrono::milliseconds kCertificateDescriptorWait{30000};

// Shared by the checks of one crawl, so that the crawl says once why its checks cannot go
// through its proxy.
class ProxySkipNotice {
 public:
  // True for the first call only.
  bool first() noexcept { return !said_.exchange(true); }

 private:
  std::atomic<bool> said_{false};
};

struct CertificateCheckOptions {
  // The crawl's network guard: only addresses it allows are connected to.
  bool network_guard = false;
  // The guard's resolver; null means a new one with the system's lookup.
  std::shared_ptr<const net_guard::GuardedResolver> resolver;
  // The proxies the page's fetch goes through: the check goes through the one proxy_for() gives
  // for the page's host, or connects directly. The guard, which connects directly, ignores them.
  http::ProxySettings proxies;
  // Says why a check could not go through its proxy; null: each check says it.
  std::shared_ptr<ProxySkipNotice> skip_notice;
  // A PEM file whose certificates replace the system trust store. Tests only: their loopback
  // servers present certificates the tests made.
  std::optional<std::string> trust_file;
  std::chrono::milliseconds connect_timeout = kCertificateConnectTimeout;
  std::chrono::milliseconds handshake_timeout = kCertificateHandshakeTimeout;
  // The longest the check waits for descriptors the process is short of while nothing of the
  // process finds room, as a page's request would; the time-outs above do not run meanwhile.
  std::chrono::milliseconds descriptor_wait = kCertificateDescriptorWait;
};

// Connects to the host of `url` (port 443 unless the URL names another), verifies its chain
// and host name, and reads the leaf certificate. What it opens (a name lookup, then a socket)
// is charged in the process's descriptor budget, for which it waits in line with the HTTP
// transfers; short of a descriptor, it waits for room and tries again, so that a page never
// lacks its certificate data because the process was: a shortage that outlasts the wait is
// logged as the connection's failure, and the budget counts it. Where the page's host is reached
// through an HTTP proxy, the connection is made to the proxy (its name looked up and its socket
// charged in the same way) and the handshake runs in a CONNECT tunnel, opened within the connect
// time-out; a tunnel the proxy refuses is logged as the connection's failure with the proxy's
// status. Through a proxy it cannot tunnel through (SOCKS, https), the check reads nothing, and
// never connects around the proxy: it says why, once for the checks that share `skip_notice`.
// The URL is cleaned of backslashes and enclosing double quotes first; one that does not parse,
// is not https or has no host gives no data and no log line. A failed connect, handshake, a
// missing certificate or one that does not parse is logged under its catalogue key and gives no
// data. The connection is closed before it returns, on every path.
CertificateCheckResult check_ssl_certificate(std::string_view url,
                                             const CertificateCheckOptions& options = {});

// Why read_certificate failed.
struct CertificateReadError {
  enum class Kind { kParse, kDate };
  Kind kind;
  std::string text;
};

// The expiry date and issuer of a DER-encoded certificate.
base::Result<SslCertificate, CertificateReadError> read_certificate(std::string_view der);

}  // namespace tarvelin
