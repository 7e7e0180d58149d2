// A tunnel through an HTTP proxy for a connection made outside curl (the certificate check's):
// the proxy URL read as curl reads it, and the CONNECT exchange on a socket connected to the
// proxy, after which the socket leads to the target.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace tarvelin::http {

// An HTTP proxy that a tunnel can be opened through.
struct TunnelProxy {
  std::string host;  // a name, an IPv4 address or a bracketed IPv6 address
  std::uint16_t port = 0;
  // The Proxy-Authorization value ("Basic ...") of the credentials the URL holds; empty for
  // none.
  std::string authorization;

  // "host:port": never the credentials.
  std::string shown() const;
};

// A proxy that no tunnel can be opened through: why, and its URL without its credentials.
struct UntunnelledProxy {
  std::string shown;
  std::string reason;
};

// Reads a proxy URL, "[scheme://][user[:password]@]host[:port][/...]". Without a scheme it is
// an http proxy, without a port it listens on 1080, as in curl; the user and password are
// percent-decoded. Only an http proxy is a TunnelProxy: a SOCKS or an https proxy, another
// scheme, or a host or port that cannot be read is an UntunnelledProxy.
std::variant<TunnelProxy, UntunnelledProxy> read_proxy_url(std::string_view url);

// Why no tunnel was opened; `status` is that of the proxy's answer when it gave one.
struct TunnelError {
  std::string text;
  std::uint16_t status = 0;
};

// On `fd`, a non-blocking socket connected to `proxy`: sends "CONNECT host:port" and reads the
// proxy's answer head, both by `deadline`. A 2xx opens the tunnel; interim 1xx heads are read
// past. Nothing after the head is read, so what follows on the socket comes from the target.
// Any other status, an answer that is not HTTP, a head past 16 KiB, an end of the connection
// or the deadline is the error, whose text names the proxy by shown() and the status.
base::Result<void, TunnelError> open_tunnel(int fd, const TunnelProxy& proxy, std::string_view host,
                                            std::uint16_t port,
                                            std::chrono::steady_clock::time_point deadline);

}  // namespace tarvelin::http
