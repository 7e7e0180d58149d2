/*
 * Checks the URL guard of a crawler against a table of URLs, then the redirect policy that sits
 * next to it. Each table row runs guard_url once and compares the text of the refusal, with an
 * empty expectation for a URL that passes. A separate test looks at the fields of one refusal, and
 * the last two hand the redirect policy a target together with the URLs already visited. The tests
 * share no state, so they can run in any order.
 */
#include "quarnel/net_guard/url_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarnel/net_guard/redirect_policy.h"

namespace tarvelin::net_guard {
namespace {

struct UrlCase {
  std::string url;
  // Empty when the URL passes.
  std::string display_text;
};

// googletest finds this through argument-dependent lookup and prints a row by its URL, so it has
// to stay in the namespace of UrlCase.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.url; }

class GuardUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(GuardUrlTest, RefusesWithTheDisplayText) {
  const GuardCheck check = guard_url(GetParam().url);
  EXPECT_EQ(check ? check->display_text() : "", GetParam().display_text) << GetParam().url;
}

std::string forbidden(const std::string& host) {
  return "'" + host +
         "' points at a private or internal address, which the hosted connector does not crawl";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardUrlTest,
    ::testing::Values(
        UrlCase{"ftp://example.com/file", "only http and https URLs can be crawled (got 'ftp')"},
        UrlCase{"FILE:///etc/passwd", "only http and https URLs can be crawled (got 'file')"},
        UrlCase{"mailto:someone@example.com",
                "only http and https URLs can be crawled (got 'mailto')"},
        UrlCase{"example", "'example' is not a valid absolute URL"},
        UrlCase{" /relative/path", "' /relative/path' is not a valid absolute URL"},
        UrlCase{"http://127.0.0.1/", forbidden("127.0.0.1")},
        UrlCase{"https://10.1.2.3:8443/x", forbidden("10.1.2.3")},
        UrlCase{"http://[::1]/", forbidden("::1")},
        // The URL parser turns every numeric host form into an IPv4 address.
        UrlCase{"http://2130706433/", forbidden("127.0.0.1")},
        UrlCase{"http://0x7f.1/", forbidden("127.0.0.1")},
        UrlCase{"http://0177.0.0.1/", forbidden("127.0.0.1")},
        UrlCase{"http://169.254.169.254/latest/meta-data", forbidden("169.254.169.254")},
        UrlCase{"http://[::ffff:192.168.1.1]/", forbidden("::ffff:192.168.1.1")},
        UrlCase{"http://[64:ff9b::a00:1]/", forbidden("64:ff9b::a00:1")},
        UrlCase{"http://[2002:a00:1::]/", forbidden("2002:a00:1::")},
        UrlCase{"http://[::ffff:8.8.8.8]/", ""}, UrlCase{"http://8.8.8.8/", ""},
        UrlCase{"https://user:pw@example.com:1/p?q#f", ""},
        // Names pass here; the resolver vets their addresses.
        UrlCase{"http://localhost/", ""}));

TEST(GuardUrlKindTest, ForbiddenAddressCarriesTheAddress) {
  const GuardCheck check = guard_url("http://[::ffff:127.0.0.1]:81/");
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(check->kind(), GuardError::Kind::kForbiddenAddress);
  // The subject drops the brackets and port 81 but keeps the IPv4-mapped form.
  EXPECT_EQ(check->subject(), "::ffff:127.0.0.1");
  EXPECT_EQ(check->ip(), IpAddress::parse("::ffff:127.0.0.1"));
}

TEST(GuardedRedirectPolicyTest, FollowsFiveRedirectsAndRefusesTheSixth) {
  const auto next = base::Url::parse("https://example.com/next");
  ASSERT_TRUE(next.has_value());
  std::vector<std::string> previous = {"https://example.com/0"};
  // The list starts with the first URL, so it holds n entries when redirect n is checked: five at
  // the fifth, which passes, and six at the call after the loop, which is refused.
  for (int redirect = 1; redirect <= 5; ++redirect) {
    EXPECT_FALSE(guarded_redirect_policy(*next, previous).has_value()) << redirect;
    previous.push_back("https://example.com/" + std::to_string(redirect));
  }
  const GuardCheck sixth = guarded_redirect_policy(*next, previous);
  ASSERT_TRUE(sixth.has_value());
  EXPECT_EQ(sixth->display_text(), "too many redirects");
}

TEST(GuardedRedirectPolicyTest, RefusesABlockedTargetAtOnce) {
  const auto next = base::Url::parse("http://169.254.169.254/");
  // One earlier URL is well under the redirect limit, so the refusal has to come from the address.
  const std::vector<std::string> previous = {"https://example.com/"};
  const GuardCheck check = guarded_redirect_policy(*next, previous);
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(check->kind(), GuardError::Kind::kForbiddenAddress);
}

}  // namespace
}  // namespace tarvelin::net_guard
