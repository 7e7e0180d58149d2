#include "quarnel/http/proxy_settings.h"

#include <gtest/gtest.h>

#include <string>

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

INSTANTIATE_TEST_SUITE_P(
    Rows, NoProxyDecision,
    ::testing::Values(
        // "*" alone names every host; inside a list it names none.
        NoProxyRow{"*", "example.com", true}, NoProxyRow{" * ", "10.0.0.1", true},
        NoProxyRow{"a.test,*", "example.com", false},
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
        // An address matches as written, never by its end.
        NoProxyRow{"10.0.0.1", "10.0.0.1", true}, NoProxyRow{"0.1", "10.0.0.1", false},
        NoProxyRow{"0.0.1", "10.0.0.1", false}, NoProxyRow{"::1", "[::1]", true},
        NoProxyRow{"[::1]", "[::1]", true}, NoProxyRow{"1", "[::1]", false},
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
