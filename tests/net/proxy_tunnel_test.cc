/*
 * Checks two steps of reaching a site through a proxy: reading the proxy's URL, and asking that
 * proxy for a tunnel with CONNECT. The first table feeds URLs to read_proxy_url, whose variant
 * holds either a proxy a tunnel can go through or the reason why none can. The second hands
 * open_tunnel one end of a socket pair whose other end already holds the proxy's answer, so one
 * thread plays both sides with no network. Each of its rows then checks the outcome and the exact
 * request sent.
 */
#include "quarnel/http/proxy_tunnel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <variant>

#include "base/unique_fd.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;

struct ProxyUrlRow {
  const char* url;
  // A tunnel proxy's "host:port" and Proxy-Authorization value.
  const char* shown;
  // Empty where the URL carries no credentials; not compared in rows that set `untunnelled`.
  const char* authorization;
  // Else why none can be opened ("" for a tunnel proxy); `shown` is then the URL as logged.
  const char* untunnelled = "";
};

class ProxyUrlReading : public ::testing::TestWithParam<ProxyUrlRow> {};

// The first character of `untunnelled` picks the expected alternative. get_if gives null for the
// other one, and ASSERT_NE then ends the row before the pointer is used; the std::get in its
// message runs only on that failure.
TEST_P(ProxyUrlReading, ReadsTheProxyAsCurlDoes) {
  const ProxyUrlRow& row = GetParam();
  const auto read = read_proxy_url(row.url);
  if (*row.untunnelled == '\0') {
    const auto* proxy = std::get_if<TunnelProxy>(&read);
    ASSERT_NE(proxy, nullptr) << std::get<UntunnelledProxy>(read).reason;
    EXPECT_EQ(proxy->shown(), row.shown);
    EXPECT_EQ(proxy->authorization, row.authorization);
  } else {
    const auto* proxy = std::get_if<UntunnelledProxy>(&read);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->shown, row.shown);
    EXPECT_EQ(proxy->reason, row.untunnelled);
  }
}

// The Basic value is the base64 of the decoded "user:password": u:p gives dTpw, a user alone keeps
// the colon (u: gives dTo=), and a%3Ab:c%40d becomes a:b:c@d before encoding.
INSTANTIATE_TEST_SUITE_P(
    Rows, ProxyUrlReading,
    ::testing::Values(
        // Without a scheme, http; without a port, 1080; port 80 is kept as written.
        ProxyUrlRow{"127.0.0.1:8888", "127.0.0.1:8888", ""},
        ProxyUrlRow{"http://proxy.example", "proxy.example:1080", ""},
        ProxyUrlRow{"HTTP://Proxy.Example:80/", "proxy.example:80", ""},
        ProxyUrlRow{"http://[::1]:3128", "[::1]:3128", ""},
        ProxyUrlRow{"proxy.example:", "proxy.example:1080", ""},
        // Credentials, percent-decoded, for Basic; never in what is shown.
        ProxyUrlRow{"http://u:p@h:1", "h:1", "Basic dTpw"},
        ProxyUrlRow{"http://u@h", "h:1080", "Basic dTo="},
        ProxyUrlRow{"http://a%3Ab:c%40d@h:2", "h:2", "Basic YTpiOmNAZA=="},
        // Kinds no tunnel goes through, shown without their credentials.
        ProxyUrlRow{"socks4://u:secret@h:1080", "socks4://h:1080", "", "a SOCKS proxy"},
        ProxyUrlRow{"socks4a://h", "socks4a://h", "", "a SOCKS proxy"},
        ProxyUrlRow{"SOCKS5://h:9", "socks5://h:9", "", "a SOCKS proxy"},
        ProxyUrlRow{"socks5h://h:9/", "socks5h://h:9", "", "a SOCKS proxy"},
        ProxyUrlRow{"https://u:secret@h:443", "https://h:443", "", "an HTTPS proxy"},
        ProxyUrlRow{"ftp://h", "ftp://h", "", "a proxy of an unknown scheme"},
        // Hosts and ports that cannot be read.
        ProxyUrlRow{"http://h:99999", "http://h:99999", "",
                    "a proxy whose host or port cannot be read"},
        ProxyUrlRow{"http://h:0", "http://h:0", "", "a proxy whose host or port cannot be read"},
        ProxyUrlRow{"http://h:8o", "http://h:8o", "", "a proxy whose host or port cannot be read"},
        ProxyUrlRow{"http://[::1", "http://[::1", "", "a proxy whose host or port cannot be read"},
        ProxyUrlRow{"http://", "http://", "", "a proxy whose host or port cannot be read"},
        ProxyUrlRow{"http://u:p@", "http://", "", "a proxy whose host or port cannot be read"}));

struct AnswerRow {
  // Becomes the test's name, so it must be unique and hold only letters, digits or underscores.
  const char* name;
  std::string answer;
  // Empty: the tunnel opens and `left` is what stays on the socket for the target's.
  std::string error;
  // Compared only when `error` is set; stays 0 for failures other than a refusal by status.
  std::uint16_t status = 0;
  std::string left = {};
  // The proxy ends its side of the connection after its answer.
  bool end = false;
};

// What the proxy answers, on the other end of a socket pair.
class TunnelAnswers : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(TunnelAnswers, OnlyATwoHundredOpensTheTunnel) {
  const AnswerRow& row = GetParam();
  int ends[2];
  // Non-blocking ends keep the reads below from hanging when nothing is queued: they return -1,
  // which is taken as an empty string.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  const base::UniqueFd ours(ends[0]);
  const base::UniqueFd proxy_end(ends[1]);
  // Queued whole before the tunnel is asked for, since nobody could write it while open_tunnel
  // runs. An empty answer writes 0 bytes and leaves the proxy silent.
  ASSERT_EQ(write(proxy_end.get(), row.answer.data(), row.answer.size()),
            static_cast<ssize_t>(row.answer.size()));
  // Ends only the proxy's sending side, so the request can still be read from proxy_end
  // afterwards.
  if (row.end) shutdown(proxy_end.get(), SHUT_WR);

  const TunnelProxy proxy{"127.0.0.1", 3128, "Basic dTpw"};
  // The deadline is a point in time, not a duration; the silent row has to run it out.
  const auto opened =
      open_tunnel(ours.get(), proxy, "site.test", 8733, std::chrono::steady_clock::now() + 200ms);
  if (row.error.empty()) {
    ASSERT_TRUE(opened.ok()) << opened.error().text;
    std::string left(64, '\0');
    // open_tunnel must not read past the head's blank line: bytes taken here would be lost to the
    // target's protocol.
    const ssize_t got = recv(ours.get(), left.data(), left.size(), 0);
    left.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    EXPECT_EQ(left, row.left);
  } else {
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().text, row.error);
    EXPECT_EQ(opened.error().status, row.status);
  }
  // Checked for failed tunnels too: the request goes out whatever the answer turns out to be.
  std::string request(1024, '\0');
  const ssize_t got = read(proxy_end.get(), request.data(), request.size());
  request.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_EQ(request,
            "CONNECT site.test:8733 HTTP/1.1\r\nHost: site.test:8733\r\n"
            "Proxy-Authorization: Basic dTpw\r\n\r\n");
}

// Must match the host and port of the TunnelProxy built in the test above.
const std::string kShown = "the proxy 127.0.0.1:3128";

// The 407 row answers "Nope" yet expects the standard phrase, so the text follows the status code
// and not the proxy's wording. The oversized head has 17 + 16384 + 4 bytes and fails despite its
// 200.
INSTANTIATE_TEST_SUITE_P(
    Rows, TunnelAnswers,
    ::testing::Values(
        AnswerRow{"Established", "HTTP/1.1 200 Connection established\r\n\r\n\x16\x03\x01", "", 0,
                  "\x16\x03\x01"},
        AnswerRow{"BareLineFeeds", "HTTP/1.0 200 OK\nVia: x\n\nrest", "", 0, "rest"},
        AnswerRow{"AnyTwoHundred", "HTTP/1.1 204 No Content\r\n\r\n", "", 0, ""},
        AnswerRow{"InterimHeadFirst", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\nx", "",
                  0, "x"},
        AnswerRow{"Forbidden", "HTTP/1.1 403 Forbidden\r\nContent-Length: 3\r\n\r\nno!",
                  kShown + " refused the tunnel: 403 Forbidden", 403},
        AnswerRow{"AuthenticationRequired",
                  "HTTP/1.1 407 Nope\r\nProxy-Authenticate: Basic\r\n\r\n",
                  kShown + " refused the tunnel: 407 Proxy Authentication Required", 407},
        AnswerRow{"BadGateway", "HTTP/1.1 502 Bad Gateway\r\n\r\n",
                  kShown + " refused the tunnel: 502 Bad Gateway", 502},
        AnswerRow{"NotHttp", "SSH-2.0-OpenSSH_9.2\r\n\r\n", kShown + " did not answer in HTTP"},
        AnswerRow{"HeadPast16KiB", "HTTP/1.1 200 OK\r\n" + std::string(16 * 1024, 'x') + "\r\n\r\n",
                  kShown + " answered with a head past 16 KiB"},
        AnswerRow{"ClosedBeforeTheHead",
                  "HTTP/1.1 200 OK\r\n",
                  kShown + " closed the connection without an answer",
                  0,
                  {},
                  true},
        AnswerRow{"SilentPastTheDeadline", "", kShown + " did not answer in time"}),
    [](const ::testing::TestParamInfo<AnswerRow>& info) { return info.param.name; });

}  // namespace
}  // namespace tarvelin::http
