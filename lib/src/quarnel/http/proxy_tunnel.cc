/*
 * Turns a proxy URL into the host, port and credentials of a CONNECT exchange, and runs that
 * exchange on a socket the caller has connected. read_proxy_url sorts out the proxies no tunnel
 * can be opened through; the TunnelProxy it gives otherwise is what open_tunnel takes. open_tunnel
 * sends its whole request first, then reads answer heads until one is final, with both halves held
 * to the same deadline. Its errors name the proxy by host and port alone, so they carry no
 * credentials.
 */
#include "quarnel/http/proxy_tunnel.h"

#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ascii_case.h"
#include "base/descriptor_wait.h"
#include "base/percent_encode.h"
#include "quarnel/http/status_text.h"

namespace tarvelin::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kDefaultProxyPort = 1080;
// Every head the proxy sends for one CONNECT, together.
constexpr std::size_t kLongestAnswer = 16 * 1024;

std::string basic_authorization(std::string_view user, std::string_view password) {
  const std::string credentials = std::string(user) + ':' + std::string(password);
  // Base64 writes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL, hence the
  // extra byte: "user:pass" (9 bytes) needs 12 + 1. The length it returns leaves the NUL out, so
  // the resize drops it.
  std::string encoded(4 * ((credentials.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(credentials.data()),
                                     static_cast<int>(credentials.size()));
  encoded.resize(static_cast<std::size_t>(std::max(length, 0)));
  return "Basic " + encoded;
}

// "host[:port]" of a proxy URL: the host (an IPv6 address kept in its brackets) and the port,
// the default one where none is written; none when either cannot be read.
bool read_host_port(std::string_view text, TunnelProxy& proxy) {
  std::string_view host = text;
  std::string_view port;
  // Colons inside brackets belong to the address, so the port is looked for only past the ']':
  // "[::1]:8080" gives "[::1]" and "8080". Without brackets the first colon splits, and "::1" is
  // refused for its empty host.
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(0, close + 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // What the lookup and the request line take: no blank, control byte or further delimiter.
  const bool readable = !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '@' || c == '%';
  });
  // Five digits at most keep the sum below small: 99999 is the largest it reaches, and the range
  // check refuses that. An empty port, as in "host:", passes here and takes the default.
  if (!readable || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  unsigned number = kDefaultProxyPort;
  if (!port.empty()) {
    number = 0;
    for (const char digit : port) number = number * 10 + static_cast<unsigned>(digit - '0');
    if (number == 0 || number > 65535) return false;
  }
  proxy.host = base::to_ascii_lower(host);
  proxy.port = static_cast<std::uint16_t>(number);
  return true;
}

// EINTR is included so that a signal leads to another wait and try, not to an error.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

base::Result<void, TunnelError> send_all(int fd, std::string_view bytes, const std::string& proxy,
                                         Clock::time_point deadline) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a proxy that has hung up gives EPIPE here, where a SIGPIPE would by
    // default end the process.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && !would_block(errno)) {
      return TunnelError{"the proxy " + proxy + ": " + std::strerror(errno)};
    }
    if (!base::wait_for_descriptor(fd, POLLOUT, deadline)) {
      return TunnelError{"the proxy " + proxy + " took the request too slowly"};
    }
  }
  return {};
}

// Where the head in `text` ends (past its blank line, CRLF or bare LF), or npos.
std::size_t head_end(std::string_view text) {
  // Each LF is tried as the end of a line with an empty one after it. A text that breaks off
  // between the two gives npos, so the caller must look again with those last bytes in front of
  // the next ones.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
    if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n') return at + 3;
  }
  return std::string_view::npos;
}

// The status of a head's status line "HTTP/x.y nnn ...", or 0 when it is none.
std::uint16_t head_status(std::string_view head) {
  constexpr std::string_view kVersion = "HTTP/";
  // The 7 bytes are "x.y nnn", which keeps the fixed indexes below in range: "HTTP/1.1 200" is as
  // short as a head may be.
  if (!head.starts_with(kVersion) || head.size() < kVersion.size() + 7) return 0;
  const std::string_view rest = head.substr(kVersion.size());
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(rest[0]) || rest[1] != '.' || !digit(rest[2]) || rest[3] != ' ' || !digit(rest[4]) ||
      !digit(rest[5]) || !digit(rest[6])) {
    return 0;
  }
  // The code must end after three digits: "HTTP/1.1 2000" gives 0, not 200.
  if (rest.size() > 7 && rest[7] != ' ' && rest[7] != '\r' && rest[7] != '\n') return 0;
  const int status = (rest[4] - '0') * 100 + (rest[5] - '0') * 10 + (rest[6] - '0');
  return status >= 100 ? static_cast<std::uint16_t>(status) : 0;
}

}  // namespace

std::string TunnelProxy::shown() const { return host + ':' + std::to_string(port); }

std::variant<TunnelProxy, UntunnelledProxy> read_proxy_url(std::string_view url) {
  std::string scheme = "http";
  std::string_view rest = url;
  if (const std::size_t separator = url.find("://"); separator != std::string_view::npos) {
    scheme = base::to_ascii_lower(url.substr(0, separator));
    rest = url.substr(separator + 3);
  }
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last '@' divides, so a password may hold one: "a:b@c@host" has the credentials "a:b@c" and
  // the host "host".
  const std::size_t at = authority.rfind('@');
  const std::string_view host_port =
      at == std::string_view::npos ? authority : authority.substr(at + 1);
  // Filled from `host_port`, past the credentials, so each refusal below only has to add its
  // reason.
  UntunnelledProxy untunnelled{scheme + "://" + std::string(host_port), {}};
  if (scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" || scheme == "socks5h") {
    untunnelled.reason = "a SOCKS proxy";
    return untunnelled;
  }
  if (scheme == "https") {
    untunnelled.reason = "an HTTPS proxy";
    return untunnelled;
  }
  if (scheme != "http") {
    untunnelled.reason = "a proxy of an unknown scheme";
    return untunnelled;
  }
  TunnelProxy proxy;
  if (!read_host_port(host_port, proxy)) {
    untunnelled.reason = "a proxy whose host or port cannot be read";
    return untunnelled;
  }
  if (at != std::string_view::npos) {
    const std::string_view credentials = authority.substr(0, at);
    const std::size_t colon = credentials.find(':');
    // Split before decoding, so that an encoded colon stays in the user name: "a%3Ab:c" is the
    // user "a:b" with the password "c". Without a colon, substr up to npos takes all of it as the
    // user.
    proxy.authorization = basic_authorization(
        base::percent_decode(credentials.substr(0, colon)),
        colon == std::string_view::npos ? "" : base::percent_decode(credentials.substr(colon + 1)));
  }
  return proxy;
}

base::Result<void, TunnelError> open_tunnel(int fd, const TunnelProxy& proxy, std::string_view host,
                                            std::uint16_t port, Clock::time_point deadline) {
  const std::string shown = proxy.shown();
  const std::string target = std::string(host) + ':' + std::to_string(port);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!proxy.authorization.empty()) {
    request += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  }
  request += "\r\n";
  if (auto sent = send_all(fd, request, shown, deadline); !sent) return std::move(sent).error();

  std::string head;
  std::size_t read_before = 0;  // the bytes of the interim heads already read past
  char chunk[2048];
  for (;;) {
    // Interim heads count too, so a proxy that sends them without end is stopped. The check also
    // keeps `room` at 1 or more; a recv of no bytes would return 0 and pass for a closed
    // connection.
    if (read_before + head.size() >= kLongestAnswer) {
      return TunnelError{"the proxy " + shown + " answered with a head past 16 KiB"};
    }
    if (!base::wait_for_descriptor(fd, POLLIN, deadline)) {
      return TunnelError{"the proxy " + shown + " did not answer in time"};
    }
    // Looked at before it is taken, so that only the head's own bytes leave the socket.
    const std::size_t room = std::min(sizeof chunk, kLongestAnswer - read_before - head.size());
    const ssize_t peeked = recv(fd, chunk, room, MSG_PEEK);
    if (peeked < 0 && would_block(errno)) continue;
    if (peeked < 0) return TunnelError{"the proxy " + shown + ": " + std::strerror(errno)};
    if (peeked == 0) {
      return TunnelError{"the proxy " + shown + " closed the connection without an answer"};
    }
    // The blank line may straddle two reads, so up to two bytes already taken go before the peeked
    // ones. With `head` ending in "\n\r" and "\n" peeked, the window is "\n\r\n", `end` is 3 and
    // `take` is 3 - 2 = 1.
    const std::size_t before = std::min<std::size_t>(head.size(), 2);
    std::string window = head.substr(head.size() - before);
    window.append(chunk, static_cast<std::size_t>(peeked));
    const std::size_t end = head_end(window);
    const std::size_t take =
        end == std::string::npos ? static_cast<std::size_t>(peeked) : end - before;
    const ssize_t got = recv(fd, chunk, take, 0);
    if (got <= 0) return TunnelError{"the proxy " + shown + " closed the connection"};
    head.append(chunk, static_cast<std::size_t>(got));
    // After a short read the rest of the head is still in the socket, and the next round peeks at
    // it again.
    if (end == std::string::npos || static_cast<std::size_t>(got) != take) continue;

    const std::uint16_t status = head_status(head);
    if (status == 0) return TunnelError{"the proxy " + shown + " did not answer in HTTP"};
    if (status >= 200 && status <= 299) return {};
    if (status >= 200) {
      return TunnelError{"the proxy " + shown + " refused the tunnel: " + status_text(status),
                         status};
    }
    // Only a 1xx gets this far. Its size stays counted, and `head` starts empty because
    // head_status expects "HTTP/" at its very beginning.
    read_before += head.size();
    head.clear();
  }
}

}  // namespace tarvelin::http
