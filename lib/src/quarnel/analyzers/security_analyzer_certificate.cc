#include "quarnel/analyzers/security_analyzer_certificate.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <span>
#include <utility>
#include <variant>

#include "base/hex.h"
#include "base/url.h"
#include "quarnel/analyzers/security_analyzer_tls.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/http/descriptor_budget.h"
#include "quarnel/http/pool_sizing.h"
#include "quarnel/http/shortage_retries.h"
#include "quarnel/http/thread_shortage.h"
#include "quarnel/i18n/translate.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/log/log_sink.h"
#include "quarnel/net_guard/ip_address.h"

namespace tarvelin {
namespace {
constexpr std::string_view kCertificateCheckMessages[] = {
    "log.warn.tcp_connection_failed", "log.warn.tls_handshake_failed",
    "log.warn.no_peer_certificate", "log.error.certificate_parse_failed",
    "log.certificate_check_skipped_for_proxy"};
}  // namespace

constexpr CheckTable kCertificateCheckTable = {
    "TLS certificate", {}, {}, kCertificateCheckMessages};

namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::quarnel::analyzers::security";
constexpr std::uint16_t kHttpsPort = 443;

// The catalogue text of `key` with its values, to the log file under this module and to the
// host.
void log_keyed(LogLevel level, std::string_view key, std::initializer_list<MessageParam> params) {
  const std::string message = substitute_params(key, params);
  log_record(level, kLogTarget, message);
  log_sink(message);
}

struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

std::string openssl_reason(std::string_view fallback) {
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  std::string text = reason ? std::string(reason) : std::string(fallback);
  ERR_clear_error();
  return text;
}

// The attribute's short name (CN, O, C, ...), or its dotted OID when OpenSSL knows no name.
std::string attribute_name(const X509_NAME_ENTRY* entry) {
  const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
  const int nid = OBJ_obj2nid(object);
  if (nid != NID_undef) {
    if (const char* short_name = OBJ_nid2sn(nid)) return short_name;
  }
  char oid[128];
  const int length = OBJ_obj2txt(oid, sizeof(oid), object, 1);
  return length > 0 ? std::string(oid, std::min<std::size_t>(length, sizeof(oid) - 1)) : "?";
}

// The value as UTF-8 text; a value that is no text type is written as "#" and its bytes in
// hex.
std::string attribute_value(const X509_NAME_ENTRY* entry) {
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(entry);
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, data);
  if (length >= 0) {
    std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
  }
  ERR_clear_error();
  std::string text = "#";
  base::append_hex_lower(text,
                         std::span<const std::uint8_t>(ASN1_STRING_get0_data(data),
                                                       std::max(0, ASN1_STRING_length(data))));
  return text;
}

// Relative distinguished names in certificate order joined with ", ", the attributes of one
// joined with " + ".
std::string render_name(const X509_NAME* name) {
  std::string text;
  int previous_set = -1;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int set = X509_NAME_ENTRY_set(entry);
    if (i > 0) text += set == previous_set ? " + " : ", ";
    previous_set = set;
    text += attribute_name(entry);
    text += '=';
    text += attribute_value(entry);
  }
  return text;
}

// Whether a proxy's `host` is a name, which is looked up, rather than an address.
bool is_name(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[') return false;
  return !net_guard::IpAddress::parse(host).has_value();
}

// The proxy the page's host is reached through, as its fetch decides it; none for a direct
// connection, which the guard always makes.
std::optional<std::variant<http::TunnelProxy, http::UntunnelledProxy>> through_proxy(
    std::string_view host, const CertificateCheckOptions& options) {
  if (options.network_guard) return std::nullopt;
  const std::string_view proxy = options.proxies.proxy_for("https", host);
  if (proxy.empty()) return std::nullopt;
  return http::read_proxy_url(proxy);
}

}  // namespace

base::Result<SslCertificate, CertificateReadError> read_certificate(std::string_view der) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, X509Free> certificate(
      d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
  if (!certificate) {
    return CertificateReadError{CertificateReadError::Kind::kParse,
                                openssl_reason("not a DER-encoded X.509 certificate")};
  }
  // The broken-down notAfter is in UTC: no local time zone takes part.
  std::tm expiry{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &expiry) != 1) {
    ERR_clear_error();
    return CertificateReadError{CertificateReadError::Kind::kDate,
                                "Invalid timestamp from certificate"};
  }
  char date[32];
  std::snprintf(date, sizeof(date), "%04d-%02d-%02d", expiry.tm_year + 1900, expiry.tm_mon + 1,
                expiry.tm_mday);
  return SslCertificate{date, render_name(X509_get_issuer_name(certificate.get()))};
}

CertificateCheckResult check_ssl_certificate(std::string_view url,
                                             const CertificateCheckOptions& options) {
  const std::optional<base::Url> parsed = base::Url::parse(clean_attribute_value(url));
  if (!parsed || parsed->scheme() != "https" || !parsed->has_host()) {
    return std::optional<SslCertificate>();
  }
  const std::string host(parsed->hostname());
  const std::uint16_t port = parsed->port_number().value_or(kHttpsPort);
  const std::string addr = host + ":" + std::to_string(port);
  std::optional<http::TunnelProxy> proxy;
  if (auto through = through_proxy(host, options)) {
    if (auto* untunnelled = std::get_if<http::UntunnelledProxy>(&*through)) {
      if (!options.skip_notice || options.skip_notice->first()) {
        log_keyed(LogLevel::kWarn, "log.certificate_check_skipped_for_proxy",
                  {{"proxy", untunnelled->shown}, {"reason", untunnelled->reason}});
      }
      return std::optional<SslCertificate>();
    }
    proxy = std::get<http::TunnelProxy>(std::move(*through));
  }
  // What the socket connects to: the proxy, or the page's host.
  const std::string& peer = proxy ? proxy->host : host;
  const std::uint16_t peer_port = proxy ? proxy->port : port;

  // For a host name, its lookup opens the most at once, and the socket comes after the lookup
  // has closed its own. An address needs the socket alone: waiting for a lookup's room, where
  // fewer are free, would wait in vain.
  const bool named = proxy ? is_name(proxy->host) : parsed->host_kind() == base::HostKind::domain;
  const std::size_t opened = named ? http::kLookupDescriptors : 1;
  http::DescriptorBudget& budget = http::DescriptorBudget::process();
  const http::DescriptorBudget::Units charged =
      budget.take(opened, nullptr, nullptr, options.descriptor_wait);
  // Its waits are in line with the process's transfers, until what the check opens at once fits.
  http::ShortageRetries wait(budget, options.descriptor_wait);
  http::ThreadRetries thread_retries(options.descriptor_wait);
  std::optional<TlsClient> client;
  std::optional<TcpConnection> tcp;
  while (!tcp) {
    auto trusted = options.trust_file ? TlsClient::with_trust_file(*options.trust_file)
                                      : TlsClient::with_system_trust();
    if (!trusted) {
      if (trusted.error().descriptor_shortage != 0 &&
          wait.wait_for_room(opened, trusted.error().descriptor_shortage) == 0) {
        continue;
      }
      return CertificateCheckError{trusted.error().text};
    }
    client.emplace(std::move(*trusted));
    auto connected = connect_tcp(peer, peer_port,
                                 {.network_guard = options.network_guard,
                                  .resolver = options.resolver,
                                  .timeout = options.connect_timeout},
                                 wait.served());
    if (connected) {
      tcp.emplace(std::move(*connected));
      continue;
    }
    const TlsStepError& failed = connected.error();
    // A lookup whose thread could not start is tried again after a pause, within the same wait.
    if (failed.thread_error != 0 && thread_retries.wait_to_start(failed.thread_error) == 0) {
      continue;
    }
    if (failed.descriptor_shortage == 0 ||
        wait.wait_for_room(opened, failed.descriptor_shortage) != 0) {
      log_keyed(
          LogLevel::kWarn, "log.warn.tcp_connection_failed",
          {{"addr", addr},
           {"error", proxy ? "the proxy " + proxy->shown() + ": " + failed.text : failed.text}});
      return std::optional<SslCertificate>();
    }
  }
  if (proxy) {
    if (auto tunnel = tcp->open_tunnel(*proxy, host, port, options.connect_timeout); !tunnel) {
      log_keyed(LogLevel::kWarn, "log.warn.tcp_connection_failed",
                {{"addr", addr}, {"error", tunnel.error().text}});
      return std::optional<SslCertificate>();
    }
  }
  auto tls = TlsConnection::handshake(*client, std::move(*tcp), host, options.handshake_timeout);
  if (!tls) {
    log_keyed(LogLevel::kWarn, "log.warn.tls_handshake_failed",
              {{"host", host}, {"error", tls.error().text}});
    return std::optional<SslCertificate>();
  }
  auto der = tls->peer_certificate_der();
  if (!der) return CertificateCheckError{der.error().text};
  if (!*der) {
    log_keyed(LogLevel::kWarn, "log.warn.no_peer_certificate", {{"host", host}});
    return std::optional<SslCertificate>();
  }
  auto certificate = read_certificate(**der);
  if (!certificate) {
    if (certificate.error().kind == CertificateReadError::Kind::kDate) {
      return CertificateCheckError{certificate.error().text};
    }
    log_keyed(LogLevel::kError, "log.error.certificate_parse_failed",
              {{"host", host}, {"error", certificate.error().text}});
    return std::optional<SslCertificate>();
  }
  return std::optional<SslCertificate>(std::move(*certificate));
}

}  // namespace tarvelin
