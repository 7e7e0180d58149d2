/*
 * Sends requests through HTTP clients to a test server on loopback and checks which of them the
 * address guard stops. The guard enters a client in two ways: as a resolver that judges literal
 * addresses and looked-up names, and as a redirect policy that judges each next hop. A client with
 * the guard resolver cannot reach the server, so a request count of zero shows that the refusal
 * came before any request. The redirect tests leave that resolver out, so that their chains can
 * run over loopback and only the policy decides.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarnel/http/http_client.h"
#include "quarnel/http/install_guard_resolver.h"
#include "quarnel/net_guard/redirect_policy.h"
#include "support/http_server.h"

namespace tarvelin {
namespace {

using http::HttpClientBuilder;
using http::HttpError;
using net_guard::GuardError;
using testing::Response;
using testing::TestHttpServer;

// A failed build is reported with EXPECT because ASSERT can only be used in functions that return
// void.
http::HttpClient build(HttpClientBuilder builder) {
  auto client = builder.build();
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

// The lookup keeps its own copy of the parsed list and gives it for every name. Each text must be
// a valid address, since the parse result is dereferenced unchecked. An empty list stands for a
// lookup that succeeds and finds nothing.
std::shared_ptr<const net_guard::GuardedResolver> scripted(std::vector<const char*> addresses) {
  std::vector<net_guard::IpAddress> answer;
  for (const char* text : addresses) answer.push_back(*net_guard::IpAddress::parse(text));
  return std::make_shared<net_guard::GuardedResolver>([answer](const std::string&) {
    return net_guard::LookupAnswer{answer, {}, true};
  });
}

class GuardedClientTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.route("GET", "/page", Response::html("<p>hello</p>")); }

  TestHttpServer server_;
};

// The URL holds the address itself, so the guard must act even where there is no name to look up.
TEST_F(GuardedClientTest, GuardedClientRefusesLoopbackWithoutConnecting) {
  const auto client = build(http::install_guard_resolver(HttpClientBuilder(), true));
  const auto result = client.send(http::Request::get(server_.url("/page")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), HttpError::Kind::kGuard);
  ASSERT_TRUE(result.error().guard().has_value());
  EXPECT_EQ(result.error().guard()->display_text(),
            "'127.0.0.1' points at a private or internal address, which the hosted connector "
            "does not crawl");
  // The client's message includes the guard's text, so a caller that prints only the message still
  // shows the reason.
  EXPECT_NE(result.error().message().find(result.error().guard()->display_text()),
            std::string::npos);
  EXPECT_EQ(server_.request_count(), 0u);
}

// The same URL is served once the flag is false, which shows that the refusal above comes from the
// guard and not from the server.
TEST_F(GuardedClientTest, UnguardedClientReachesLoopback) {
  const auto client = build(http::install_guard_resolver(HttpClientBuilder(), false));
  const auto result = client.send(http::Request::get(server_.url("/page")));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().head.status, 200);
  EXPECT_EQ(result.value().body, "<p>hello</p>");
  EXPECT_EQ(server_.request_count("/page"), 1u);
}

// The URL carries the real server's port, so a client that tried the loopback address from the
// scripted answer would show up in the request count.
TEST_F(GuardedClientTest, HostNamesGoThroughTheGuardedResolver) {
  const std::string url = "http://site.test:" + std::to_string(server_.port()) + "/page";
  struct Case {
    std::vector<const char*> answer;
    std::string display_text;
  };
  // The first answer mixes a public address with loopback: the name is refused as a whole, not
  // narrowed down to 8.8.8.8. The second has no addresses and must read as a failed lookup.
  const Case cases[] = {
      {{"8.8.8.8", "127.0.0.1"},
       "'site.test' points at a private or internal address, which the hosted connector does "
       "not crawl"},
      {{}, "'site.test' could not be resolved"},
  };
  for (const Case& c : cases) {
    const auto client =
        build(http::install_guard_resolver(HttpClientBuilder(), true, scripted(c.answer)));
    const auto result = client.send(http::Request::get(url));
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(result.error().guard().has_value());
    EXPECT_EQ(result.error().guard()->display_text(), c.display_text);
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// No resolver is passed in, so the default lookup runs. The error names the host as the URL wrote
// it, not the address found for it.
TEST_F(GuardedClientTest, LocalhostIsRefusedByTheSystemLookup) {
  const auto client = build(http::install_guard_resolver(HttpClientBuilder(), true));
  const std::string url = "http://localhost:" + std::to_string(server_.port()) + "/page";
  const auto result = client.send(http::Request::get(url));
  ASSERT_FALSE(result.ok());
  ASSERT_TRUE(result.error().guard().has_value());
  EXPECT_EQ(result.error().guard()->kind(), GuardError::Kind::kForbiddenAddress);
  EXPECT_EQ(result.error().guard()->subject(), "localhost");
  EXPECT_EQ(server_.request_count(), 0u);
}

// The redirect rule on a client that may itself reach loopback: the chain goes through the
// name "localhost", which the URL check lets pass.
class GuardedRedirectTest : public GuardedClientTest {
 protected:
  std::string local(const std::string& path) const {
    return "http://localhost:" + std::to_string(server_.port()) + path;
  }
  // /r1 -> /r2 -> ... -> /r{count} -> /page
  void chain(int count) {
    // With a count of 2, /r1 leads to /r2 and /r2 to /page, so the count is the number of
    // redirects a request for /r1 meets.
    for (int i = 1; i <= count; ++i) {
      const std::string next = i == count ? "/page" : "/r" + std::to_string(i + 1);
      server_.route("GET", "/r" + std::to_string(i), Response::redirect(local(next)));
    }
  }
  http::HttpClient client() const {
    return build(HttpClientBuilder().redirect(
        http::RedirectPolicy::custom(&net_guard::guarded_redirect_policy)));
  }
};

// Five redirects make six requests, /r1 to /r5 and then /page; the answer carries the URL of the
// last one.
TEST_F(GuardedRedirectTest, FollowsFiveRedirects) {
  chain(5);
  const auto result = client().send(http::Request::get(local("/r1")));
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(result.value().head.status, 200);
  EXPECT_EQ(result.value().head.url, local("/page"));
  EXPECT_EQ(result.value().body, "<p>hello</p>");
}

// The hop from /r6 to /page is the sixth, so the chain stops with /page never asked for. The error
// is of the redirect kind and still carries the guard's own error.
TEST_F(GuardedRedirectTest, RefusesTheSixthRedirect) {
  chain(6);
  const auto result = client().send(http::Request::get(local("/r1")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), HttpError::Kind::kRedirect);
  ASSERT_TRUE(result.error().guard().has_value());
  EXPECT_EQ(result.error().guard()->display_text(), "too many redirects");
  EXPECT_EQ(server_.request_count("/page"), 0u);
}

// The first hop is allowed and answered; only the target it names is forbidden.
TEST_F(GuardedRedirectTest, RefusesARedirectToAMetadataAddress) {
  server_.route("GET", "/r1", Response::redirect("http://169.254.169.254/latest/meta-data"));
  const auto result = client().send(http::Request::get(local("/r1")));
  ASSERT_FALSE(result.ok());
  ASSERT_TRUE(result.error().guard().has_value());
  EXPECT_EQ(result.error().guard()->kind(), GuardError::Kind::kForbiddenAddress);
  EXPECT_EQ(result.error().guard()->subject(), "169.254.169.254");
}

}  // namespace
}  // namespace tarvelin
