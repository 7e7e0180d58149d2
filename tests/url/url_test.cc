// The Url API beyond what the differential test compares: raw components, setters, query
// pairs, path segments, host kinds, invalid UTF-8 and the encoding helpers.
#include "base/url.h"

#include <gtest/gtest.h>

#include "base/form_urlencoded.h"
#include "base/host.h"
#include "base/percent_encode.h"

namespace tarvelin::base {
namespace {

Url parsed(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url ? *url : *Url::parse("invalid:");
}

struct ComponentCase {
  const char* input;
  HostKind host_kind;
  bool special;
  bool opaque_path;
  std::optional<std::uint16_t> port;
  std::optional<std::uint16_t> port_or_default;
  std::vector<std::string_view> segments;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

class UrlComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(UrlComponents, ExposeRawParts) {
  const ComponentCase& c = GetParam();
  const Url url = parsed(c.input);
  EXPECT_EQ(url.host_kind(), c.host_kind);
  EXPECT_EQ(url.has_host(), c.host_kind != HostKind::none);
  EXPECT_EQ(url.is_special(), c.special);
  EXPECT_EQ(url.has_opaque_path(), c.opaque_path);
  EXPECT_EQ(url.port_number(), c.port);
  EXPECT_EQ(url.port_or_default(), c.port_or_default);
  EXPECT_EQ(url.path_segments(), c.segments);
  EXPECT_EQ(url.query(), c.query);
  EXPECT_EQ(url.fragment(), c.fragment);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlComponents,
    ::testing::Values(ComponentCase{"https://example.com/a/b?x=1#top",
                                    HostKind::domain,
                                    true,
                                    false,
                                    std::nullopt,
                                    443,
                                    {"a", "b"},
                                    "x=1",
                                    "top"},
                      ComponentCase{"http://127.1:8080/",
                                    HostKind::ipv4,
                                    true,
                                    false,
                                    8080,
                                    8080,
                                    {""},
                                    std::nullopt,
                                    std::nullopt},
                      ComponentCase{"ws://[::1]/x/",
                                    HostKind::ipv6,
                                    true,
                                    false,
                                    std::nullopt,
                                    80,
                                    {"x", ""},
                                    std::nullopt,
                                    std::nullopt},
                      // An empty query and fragment are present, unlike absent ones.
                      ComponentCase{"sc://h%41/?#",
                                    HostKind::opaque,
                                    false,
                                    false,
                                    std::nullopt,
                                    std::nullopt,
                                    {""},
                                    "",
                                    ""},
                      ComponentCase{"file:///C:/x",
                                    HostKind::empty,
                                    true,
                                    false,
                                    std::nullopt,
                                    std::nullopt,
                                    {"C:", "x"},
                                    std::nullopt,
                                    std::nullopt},
                      ComponentCase{"sc://",
                                    HostKind::empty,
                                    false,
                                    false,
                                    std::nullopt,
                                    std::nullopt,
                                    {},
                                    std::nullopt,
                                    std::nullopt},
                      ComponentCase{"mailto:a@b.c?subject=x",
                                    HostKind::none,
                                    false,
                                    true,
                                    std::nullopt,
                                    std::nullopt,
                                    {},
                                    "subject=x",
                                    std::nullopt},
                      ComponentCase{"web+demo:/.//not-a-host/",
                                    HostKind::none,
                                    false,
                                    false,
                                    std::nullopt,
                                    std::nullopt,
                                    {"", "not-a-host", ""},
                                    std::nullopt,
                                    std::nullopt},
                      ComponentCase{"ftp://u:p@h:2121/f%20g",
                                    HostKind::domain,
                                    true,
                                    false,
                                    2121,
                                    2121,
                                    {"f%20g"},
                                    std::nullopt,
                                    std::nullopt}));

TEST(Url, CredentialsAndDomain) {
  const Url url = parsed("https://us%20er:p%40ss@Example.COM:8443/");
  EXPECT_TRUE(url.has_credentials());
  EXPECT_EQ(url.username(), "us%20er");
  EXPECT_EQ(url.password(), "p%40ss");
  EXPECT_EQ(url.domain(), "example.com");
  EXPECT_EQ(url.host(), "example.com:8443");

  EXPECT_FALSE(parsed("https://:@h/").has_credentials());
  EXPECT_EQ(parsed("https://:pw@h/").username(), "");
  EXPECT_EQ(parsed("https://:pw@h/").password(), "pw");
  EXPECT_EQ(parsed("http://10.0.0.1/").domain(), std::nullopt);
  EXPECT_EQ(parsed("sc://host/").domain(), std::nullopt);
}

TEST(Url, JoinResolvesAgainstThePage) {
  const Url page = parsed("https://example.com/blog/post/index.html?x#y");
  const struct {
    const char* relative;
    const char* href;
  } cases[] = {
      {"other.html", "https://example.com/blog/post/other.html"},
      {"../", "https://example.com/blog/"},
      {"/root", "https://example.com/root"},
      {"//cdn.example.net/a.js", "https://cdn.example.net/a.js"},
      {"?q=2", "https://example.com/blog/post/index.html?q=2"},
      {"#frag", "https://example.com/blog/post/index.html?x#frag"},
      {"", "https://example.com/blog/post/index.html?x"},
      {"mailto:a@b.c", "mailto:a@b.c"},
  };
  for (const auto& c : cases) {
    const auto joined = page.join(c.relative);
    ASSERT_TRUE(joined.has_value()) << c.relative;
    EXPECT_EQ(joined->href(), c.href) << c.relative;
  }
  EXPECT_FALSE(page.join("http://[::1").has_value());
  EXPECT_FALSE(parsed("mailto:x").join("y").has_value());
  EXPECT_EQ(Url::parse("b", std::string_view("http://h/a/"))->href(), "http://h/a/b");
  EXPECT_FALSE(Url::parse("b", std::string_view("not a url")).has_value());
}

TEST(Url, InvalidUtf8IsReadLossily) {
  // A stray byte reads as U+FFFD wherever it stands; in a host that fails like U+FFFD does.
  EXPECT_EQ(parsed("http://h/a\xFF"
                   "b?c\xC3#d\xE2\x82")
                .href(),
            "http://h/a%EF%BF%BDb?c%EF%BF%BD#d%EF%BF%BD");
  EXPECT_FALSE(Url::parse("http://a\xFF.com/").has_value());
  EXPECT_FALSE(Url::parse("http://a%FF.com/").has_value());
}

TEST(Url, SetFragmentAndQuery) {
  Url url = parsed("http://h/p?q#f");
  url.set_fragment(std::nullopt);
  EXPECT_EQ(url.href(), "http://h/p?q");
  EXPECT_EQ(url.fragment(), std::nullopt);
  url.set_fragment("a b");
  EXPECT_EQ(url.href(), "http://h/p?q#a%20b");
  url.set_query("x='1'&y=<2>");
  EXPECT_EQ(url.href(), "http://h/p?x=%271%27&y=%3C2%3E#a%20b");
  EXPECT_EQ(url.hash(), "#a%20b");
  url.set_query(std::nullopt);
  EXPECT_EQ(url.href(), "http://h/p#a%20b");
  url.set_query("");
  EXPECT_EQ(url.href(), "http://h/p?#a%20b");
  EXPECT_EQ(url.search(), "");
  EXPECT_EQ(url.query(), "");
  EXPECT_EQ(Url::parse(url.href())->href(), url.href());

  // Non-special URLs keep "'" in the query.
  Url other = parsed("sc://h/");
  other.set_query("'");
  EXPECT_EQ(other.href(), "sc://h/?'");
}

TEST(Url, RemovingTheLastSuffixOfAnOpaquePathDropsItsTrailingSpaces) {
  Url url = parsed("data:text  ?q#f");
  EXPECT_EQ(url.pathname(), "text  ");
  url.set_fragment(std::nullopt);
  EXPECT_EQ(url.href(), "data:text  ?q");
  url.set_query(std::nullopt);
  EXPECT_EQ(url.href(), "data:text");
  EXPECT_EQ(Url::parse(url.href())->href(), url.href());
}

TEST(Url, QueryPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(
      parsed("http://h/?a=1&b=x+y&&c&=v&d=%C3%A9%ZZ&a=2=3").query_pairs(),
      (Pairs{{"a", "1"}, {"b", "x y"}, {"c", ""}, {"", "v"}, {"d", "\xC3\xA9%ZZ"}, {"a", "2=3"}}));
  EXPECT_EQ(parsed("http://h/?%FF=%2B").query_pairs(), (Pairs{{"\xEF\xBF\xBD", "+"}}));
  EXPECT_TRUE(parsed("http://h/").query_pairs().empty());
  EXPECT_TRUE(parsed("http://h/?").query_pairs().empty());
}

TEST(Url, OriginOfBlobUrls) {
  EXPECT_EQ(parsed("blob:https://a.com:8/x").origin(), "https://a.com:8");
  EXPECT_EQ(parsed("blob:ftp://a.com/x").origin(), "null");
  EXPECT_EQ(parsed("blob:not a url").origin(), "null");
  EXPECT_EQ(parsed("file:///x").origin(), "null");
  EXPECT_EQ(parsed("HTTP://A.com:80/").origin(), "http://a.com");
}

TEST(PercentEncode, SetsAreNested) {
  const std::string all = [] {
    std::string s;
    for (int b = 0x20; b < 0x7F; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::c0_control), all);
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::fragment),
            "%20!%22#$%&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_%60"
            "abcdefghijklmnopqrstuvwxyz{|}~");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::query),
            "%20!%22%23$%&'()*+,-./0123456789:;%3C=%3E?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
            "abcdefghijklmnopqrstuvwxyz{|}~");
  EXPECT_EQ(percent_encode("'", PercentEncodeSet::special_query), "%27");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::path),
            "%20!%22%23$%&'()*+,-./0123456789:;%3C=%3E%3F@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_%60"
            "abcdefghijklmnopqrstuvwxyz%7B|%7D~");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::userinfo),
            "%20!%22%23$%&'()*+,-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRSTUVWXYZ"
            "%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::component),
            "%20!%22%23%24%25%26'()*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKLMNOPQRS"
            "TUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D~");
  EXPECT_EQ(percent_encode(all, PercentEncodeSet::form_urlencoded, true),
            "+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F0123456789%3A%3B%3C%3D%3E%3F%40ABCDEFGHIJKL"
            "MNOPQRSTUVWXYZ%5B%5C%5D%5E_%60abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E");
  EXPECT_EQ(percent_encode(std::string("\0\x1F\x7F\xC3\xA9", 5), PercentEncodeSet::c0_control),
            "%00%1F%7F%C3%A9");
}

TEST(PercentEncode, DecodeKeepsBrokenEscapes) {
  EXPECT_EQ(percent_decode("%41%2f%zz%4%"), "A/%zz%4%");
  EXPECT_EQ(percent_decode("%C3%A9%00"), std::string("\xC3\xA9\0", 3));
  EXPECT_TRUE(has_percent_escape("a%2Fb"));
  EXPECT_FALSE(has_percent_escape("a%2"));
}

TEST(FormUrlencoded, RoundTrips) {
  const FormPairs pairs = {{"a b", "c&d=e"}, {"\xC3\xA9", "~*"}, {"", ""}};
  const std::string text = serialize_form_urlencoded(pairs);
  EXPECT_EQ(text, "a+b=c%26d%3De&%C3%A9=%7E*&=");
  EXPECT_EQ(parse_form_urlencoded(text), pairs);
}

TEST(Host, Ipv6SerializationCompressesTheFirstLongestRun) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},
      {"1:0:0:2:0:0:3:4", "1::2:0:0:3:4"},
      {"0:0:0:0:0:0:0:0", "::"},
      {"1:0:0:0:0:0:0:0", "1::"},
      {"1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7:0"},
      {"::ffff:192.168.0.1", "::ffff:c0a8:1"},
  };
  for (const auto& c : cases) {
    const auto address = parse_ipv6(c.input);
    ASSERT_TRUE(address.has_value()) << c.input;
    std::string text;
    append_ipv6(text, *address);
    EXPECT_EQ(text, c.text) << c.input;
  }
}

}  // namespace
}  // namespace tarvelin::base
