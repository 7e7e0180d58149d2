#include "quarnel/http/proxy_settings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "support/http_server.h"
#include "support/raw_http_server.h"

namespace tarvelin::http {
namespace {

struct NoProxyRow {
  const char* list;
  const char* host;
  bool named;
};

class NoProxyDecision : public ::testing::TestWithParam<NoProxyRow> {};

TEST_P(NoProxyDecision, NamesTheHostsCurlBypasses) {
  const NoProxyRow& row = GetParam();
  EXPECT_EQ(no_proxy_names(row.list, row.host), row.named) << row.list << " / " << row.host;
}

size_t keep_no_proxy_answer(char* data, size_t size, size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

// curl is handed the same no_proxy and a loopback proxy, and every connection to the URL's host
// is sent to a loopback site; through the proxy, that is a tunnel the proxy refuses. The site
// answers only a direct request, and the proxy counts what it was asked.
TEST_P(NoProxyDecision, CurlGoesTheSameWay) {
  const NoProxyRow& row = GetParam();
  testing::RawHttpServer proxy([](std::string_view, std::string_view) {
    return testing::RawAnswer{.bytes = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
                              .close = true};
  });
  testing::TestHttpServer site;
  site.otherwise(testing::Response(200, "direct"));
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  ASSERT_TRUE(curl);
  const std::string url = "http://" + std::string(row.host) + "/";
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connect_to(
      curl_slist_append(nullptr, ("::127.0.0.1:" + std::to_string(site.port())).c_str()),
      curl_slist_free_all);
  std::string answer;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.url("").c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, row.list);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECT_TO, connect_to.get());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, keep_no_proxy_answer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
  const CURLcode code = curl_easy_perform(curl.get());
  EXPECT_EQ(code == CURLE_OK && answer == "direct", row.named) << row.list << " / " << row.host;
  EXPECT_EQ(proxy.request_count(), row.named ? 0u : 1u) << row.list << " / " << row.host;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NoProxyDecision,
    ::testing::Values(
        // "*" alone names every host; with anything around it, or inside a list, it names none.
        NoProxyRow{"*", "example.com", true}, NoProxyRow{" * ", "10.0.0.1", false},
        NoProxyRow{"*,", "example.com", false}, NoProxyRow{"a.test,*", "example.com", false},
        // A name, the names under it, with or without a leading dot, in any case.
        NoProxyRow{"example.com", "example.com", true},
        NoProxyRow{"example.com", "www.example.com", true},
        NoProxyRow{".example.com", "example.com", true},
        NoProxyRow{".example.com", "a.b.example.com", true},
        NoProxyRow{"EXAMPLE.com", "Www.Example.COM", true},
        NoProxyRow{"example.com", "badexample.com", false},
        NoProxyRow{"www.example.com", "example.com", false},
        // Lists by commas or blanks; empty entries name nothing.
        NoProxyRow{"a.test, b.test", "x.b.test", true}, NoProxyRow{"a.test b.test", "b.test", true},
        NoProxyRow{",,", "b.test", false}, NoProxyRow{"", "b.test", false},
        NoProxyRow{".", "b.test", false},
        // A trailing dot on either side is the same name.
        NoProxyRow{"example.com.", "example.com", true},
        NoProxyRow{"example.com", "www.example.com.", true},
        // An address matches as written, never by its end, nor with a dot or brackets around it.
        NoProxyRow{"10.0.0.1", "10.0.0.1", true}, NoProxyRow{"0.1", "10.0.0.1", false},
        NoProxyRow{"0.0.1", "10.0.0.1", false}, NoProxyRow{".10.0.0.1", "10.0.0.1", false},
        NoProxyRow{"10.0.0.1.", "10.0.0.1", false}, NoProxyRow{"::1", "[::1]", true},
        NoProxyRow{"[::1]", "[::1]", false}, NoProxyRow{"1", "[::1]", false},
        // An entry with a port names nothing: the port plays no part.
        NoProxyRow{"example.com:8080", "example.com", false}));

TEST(ProxyFor, TheSchemesProxyUnlessNoProxyNamesTheHost) {
  ProxySettings settings{
      .http = "http://h:1", .https = "", .fallback = "http://all:2", .no_proxy = ".direct.test"};
  EXPECT_EQ(settings.proxy_for("http", "a.test"), "http://h:1");
  EXPECT_EQ(settings.proxy_for("https", "a.test"), "http://all:2");
  EXPECT_EQ(settings.proxy_for("http", "x.direct.test"), "");
  EXPECT_EQ(settings.proxy_for("https", "direct.test"), "");
  EXPECT_EQ(ProxySettings{}.proxy_for("http", "a.test"), "");
}

}  // namespace
}  // namespace tarvelin::http
