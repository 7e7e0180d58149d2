// Answers whose head has folded (obsolete line-continued) or malformed field lines, sent to one
// client request after request. libcurl 7.88 unfolds a continuation line into the last field of
// the previous transfer on the same easy handle, memory freed by then: a first field line that
// is a continuation crashed the process whenever a handle served a second transfer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/http/http_client.h"
#include "support/raw_http_server.h"

namespace tarvelin::http {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::RawAnswer;
using testing::RawHttpServer;

constexpr std::string_view kBody = "page";

struct OddHead {
  const char* path;
  // Status line through the blank line that ends the head; the body "page" follows for GET.
  std::string head;
  // The fields the client must read from an answer HTTP allows. Without them the case may
  // end in an answer or in an error, as long as it is a clean one.
  std::optional<Headers> fields = std::nullopt;
  // The answer has no length: its body ends with the connection.
  bool close = false;
};

std::string long_folded_lines() {
  std::string lines = "X-Long: start\r\n";
  for (int i = 0; i < 80; ++i) lines += ' ' + std::string(1000, 'b') + "\r\n";
  return lines;
}

std::string long_folded_value() {
  std::string value = "start";
  for (int i = 0; i < 80; ++i) value += ' ' + std::string(1000, 'b');
  return value;
}

const std::vector<OddHead>& odd_heads() {
  static const std::vector<OddHead> cases = {
      {"/folded-first",
       "HTTP/1.1 200 OK\r\n X-Folded: yes\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\n"},
      {"/tab-folded-first", "HTTP/1.1 200 OK\r\n\tX-Folded: yes\r\nContent-Length: 4\r\n\r\n"},
      {"/continuations-only", "HTTP/1.1 200 OK\r\n one\r\n\ttwo\r\n three\r\n\r\n", std::nullopt,
       true},
      {"/blank-continuation", "HTTP/1.1 200 OK\r\n \r\nContent-Length: 4\r\n\r\n"},
      {"/folded-value",
       "HTTP/1.1 200 OK\r\nX-A: one\r\n two\r\n\tthree\r\nContent-Length: 4\r\n\r\n",
       Headers{{"X-A", "one two three"}, {"Content-Length", "4"}}},
      {"/redirect-to-folded-first",
       "HTTP/1.1 302 Found\r\nLocation: /folded-first\r\nContent-Length: 4\r\n\r\n"},
      {"/redirect-to-folded-value",
       "HTTP/1.1 307 Temporary Redirect\r\nX-Hop: first\r\nLocation: /folded-value\r\n"
       "Content-Length: 4\r\n\r\n",
       Headers{{"X-A", "one two three"}, {"Content-Length", "4"}}},
      {"/folded-redirect",
       "HTTP/1.1 301 Moved Permanently\r\n X-Folded: yes\r\nLocation: /folded-value\r\n"
       "Content-Length: 4\r\n\r\n"},
      {"/bare-lf-folded-first", "HTTP/1.1 200 OK\n X-Folded: yes\nContent-Length: 4\n\n"},
      {"/bare-lf-folded-value", "HTTP/1.1 200 OK\nX-A: one\n two\nContent-Length: 4\n\n",
       Headers{{"X-A", "one two"}, {"Content-Length", "4"}}},
      {"/empty-name", "HTTP/1.1 200 OK\r\n: nameless\r\nContent-Length: 4\r\n\r\n"},
      {"/empty-name-folded", "HTTP/1.1 200 OK\r\n:\r\n continued\r\nContent-Length: 4\r\n\r\n"},
      {"/no-colon-folded",
       "HTTP/1.1 200 OK\r\nno colon at all\r\n continued\r\nContent-Length: 4\r\n\r\n"},
      {"/nul-in-continuation", "HTTP/1.1 200 OK\r\nX-A: a\r\n b\0c\r\nContent-Length: 4\r\n\r\n"s},
      {"/long-folded-value",
       "HTTP/1.1 200 OK\r\n" + long_folded_lines() + "Content-Length: 4\r\n\r\n",
       Headers{{"X-Long", long_folded_value()}, {"Content-Length", "4"}}},
      {"/long-folded-first",
       "HTTP/1.1 200 OK\r\n " + std::string(50000, 'c') + "\r\nContent-Length: 4\r\n\r\n"},
      {"/continue-then-folded-first",
       "HTTP/1.1 100 Continue\r\n\r\n"
       "HTTP/1.1 200 OK\r\n X-Folded: yes\r\nContent-Length: 4\r\n\r\n"},
      {"/early-hints-then-folded-first",
       "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n"
       "HTTP/1.1 200 OK\r\n X-Folded: yes\r\nContent-Length: 4\r\n\r\n"},
  };
  return cases;
}

constexpr std::string_view kPlainHead =
    "HTTP/1.1 200 OK\r\nX-Plain: last field\r\nContent-Length: 4\r\n\r\n";

RawAnswer answer(std::string_view method, std::string_view target) {
  std::string head(kPlainHead);
  bool close = false;
  for (const OddHead& odd : odd_heads()) {
    if (target == odd.path) {
      head = odd.head;
      close = odd.close;
    }
  }
  return {method == "HEAD" ? head : head + std::string(kBody), close};
}

HttpClient reused_client() {
  auto client = HttpClientBuilder().timeout(20s).no_proxy().build();
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

// The expected answer for a case HTTP allows; otherwise an answer or an error that names the
// request. No answer holds a field named by a continuation line.
void expect_clean(const HttpResult<Response>& result, const OddHead& odd, Request::Method method) {
  if (odd.fields) {
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value().head.status, 200);
    EXPECT_EQ(result.value().head.headers, *odd.fields);
    EXPECT_EQ(result.value().body, method == Request::Method::kHead ? "" : kBody);
    return;
  }
  if (result.ok()) {
    EXPECT_GT(result.value().head.status, 0);
    for (const auto& [name, value] : result.value().head.headers) {
      EXPECT_FALSE(name.starts_with(' ') || name.starts_with('\t')) << name;
    }
    return;
  }
  EXPECT_EQ(result.error().kind(), HttpError::Kind::kRequest);
  EXPECT_EQ(result.error().message().rfind("error sending request for url (http://127.0.0.1:", 0),
            0u)
      << result.error().message();
}

// Each case comes after other transfers of the same client, HEAD then GET as the crawler asks,
// and the client still fetches a plain page after it. Two rounds put every case after every
// other.
TEST(FoldedHeaderTest, ClientReusedAcrossOddHeadsStaysSound) {
  RawHttpServer server(&answer);
  const HttpClient client = reused_client();
  ASSERT_TRUE(client.send(Request::get(server.url("/plain"))).ok());
  for (int round = 0; round < 2; ++round) {
    for (const OddHead& odd : odd_heads()) {
      SCOPED_TRACE(odd.path);
      for (const auto& request :
           {Request::head(server.url(odd.path)), Request::get(server.url(odd.path))}) {
        expect_clean(client.send(request), odd, request.method);
        const auto plain = client.send(Request::get(server.url("/plain")));
        ASSERT_TRUE(plain.ok()) << plain.error().message();
        EXPECT_EQ(plain.value().head.header("X-Plain"), "last field");
        EXPECT_EQ(plain.value().body, kBody);
      }
    }
  }
}

// A page whose first field line is a continuation, the answer that crashed crawls, fails as a
// malformed head, whether asked for directly or reached by a redirect.
TEST(FoldedHeaderTest, AContinuationAsFirstFieldLineIsAMalformedHeader) {
  RawHttpServer server(&answer);
  const HttpClient client = reused_client();
  for (const char* path : {"/folded-first", "/redirect-to-folded-first"}) {
    for (const auto& request : {Request::head(server.url(path)), Request::get(server.url(path))}) {
      const auto result = client.send(request);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().kind(), HttpError::Kind::kRequest);
      EXPECT_EQ(result.error().message(), "error sending request for url (" +
                                              server.url("/folded-first") +
                                              "): the response header is malformed");
    }
  }
}

// The same answers, this time each straight after the other with no plain page between them.
TEST(FoldedHeaderTest, OddHeadsBackToBack) {
  RawHttpServer server(&answer);
  const HttpClient client = reused_client();
  for (int round = 0; round < 2; ++round) {
    for (const OddHead& odd : odd_heads()) {
      SCOPED_TRACE(odd.path);
      expect_clean(client.send(Request::get(server.url(odd.path))), odd, Request::Method::kGet);
    }
  }
}

}  // namespace
}  // namespace tarvelin::http
