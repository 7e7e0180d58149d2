#include "quarnel/utils/url_helpers.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

TEST(UrlHostPort, Table) {
  const struct {
    const char* url;
    std::optional<std::string> expected;
  } cases[] = {
      {"https://Example.COM/a", "example.com"},
      {"https://example.com:443/", "example.com"},
      {"http://example.com:80/", "example.com"},
      {"http://example.com:8080/x", "example.com:8080"},
      {"https://example.com:80/", "example.com:80"},
      {"https://[::1]:8443/", "[::1]:8443"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"https://b\xC3\xBC"
       "cher.example/",
       "xn--bcher-kva.example"},
      {"example.com", std::nullopt},
      {"", std::nullopt},
      {"data:text/plain,hi", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"file:///etc/hosts", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(url_host_port(c.url), c.expected) << c.url;
}

TEST(SameHostIgnoringWww, Table) {
  const struct {
    const char* host;
    const char* base;
    bool expected;
  } cases[] = {
      {"www.example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"shop.example.com", "www.example.com", true},
      {"blog.example.com", "example.com", true},
      {"EXAMPLE.com", "example.COM", true},
      {"example.com", "shop.example.com", false},
      {"notexample.com", "example.com", false},
      {"example.com:8080", "example.com", false},
      {"example.com:8080", "example.com:8080", true},
      // Only a lower-case "www." is dropped; an upper-case one is lower-cased and kept.
      {"example.com", "WWW.example.com", false},
      {"www.example.com", "WWW.example.com", false},
      {"shop.www.example.com", "WWW.example.com", true},
      {"", "", true},
      {"example.com.", "", false},
      {"com", "example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_host_ignoring_www(c.host, c.base), c.expected) << c.host << " vs " << c.base;
  }
}

std::vector<CompiledSegment> segments(
    std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<CompiledSegment> out;
  for (const auto& [name, pattern] : list) out.emplace_back(name, *base::Regex::compile(pattern));
  return out;
}

TEST(SegmentForUrl, FirstMatchInListOrderWins) {
  const std::optional<std::vector<CompiledSegment>> blog_first =
      segments({{"blog", "/blog/"}, {"all", "."}});
  EXPECT_EQ(segment_for_url(blog_first, "https://h/blog/post"), "blog");
  EXPECT_EQ(segment_for_url(blog_first, "https://h/about"), "all");

  const std::optional<std::vector<CompiledSegment>> all_first =
      segments({{"all", "."}, {"blog", "/blog/"}});
  EXPECT_EQ(segment_for_url(all_first, "https://h/blog/post"), "all");

  // Unanchored unless the pattern anchors itself.
  const std::optional<std::vector<CompiledSegment>> anchored =
      segments({{"docs", "^https://h/docs"}, {"pdf", "\\.pdf$"}});
  EXPECT_EQ(segment_for_url(anchored, "https://h/x/docs"), std::nullopt);
  EXPECT_EQ(segment_for_url(anchored, "https://h/docs/a.pdf"), "docs");
  EXPECT_EQ(segment_for_url(anchored, "https://h/a.pdf"), "pdf");

  EXPECT_EQ(segment_for_url(std::nullopt, "https://h/blog/"), std::nullopt);
  EXPECT_EQ(segment_for_url(std::vector<CompiledSegment>{}, "https://h/blog/"), std::nullopt);
}

TEST(UrlPathDepth, Table) {
  const struct {
    const char* url;
    std::uint64_t expected;
  } cases[] = {
      {"https://example.com", 0},
      {"https://example.com/", 0},
      {"https://example.com/a/b/c.html", 3},
      {"https://example.com/a/b/?q=1#x", 2},
      {"https://example.com/a//b", 2},
      {"https://example.com/a%2Fb/c", 2},
      {"https://example.com/a/../b/./c", 2},
      {"not a url", UINT64_MAX},
      {"", UINT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(url_path_depth(c.url), c.expected) << c.url;
}

TEST(StripQueryAndFragment, ReturnsAViewOfThePrefix) {
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"a/b#c?d", "a/b"}, {"a/b?c#d", "a/b"}, {"#top", ""}, {"?q", ""}, {"a/b", "a/b"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_query_and_fragment(c.url), c.expected) << c.url;
  const std::string_view text = "https://h/p?q";
  EXPECT_EQ(strip_query_and_fragment(text).data(), text.data());
}

TEST(UrlPathEndsWith, Table) {
  const struct {
    const char* url;
    const char* suffix;
    bool expected;
  } cases[] = {
      {"https://h/fonts/Inter.WOFF2?v=3", ".woff2", true},
      {"https://h/fonts/inter.woff2x", ".woff2", false},
      {"https://h/fonts/inter.woff2#x", ".WOFF2", true},
      {"https://h/a.woff?x=.woff2", ".woff2", false},
      {"anything", "", true},
      {"a", "longer", false},
      // Only ASCII letters fold.
      {"https://h/\xC3\x89.css", "\xC3\xA9.css", false},
      {"https://h/\xC3\xA9.CSS", "\xC3\xA9.css", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_path_ends_with(c.url, c.suffix), c.expected) << c.url << " " << c.suffix;
  }
}

TEST(ToHexLower, Table) {
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xAB};
  EXPECT_EQ(to_hex_lower(std::span<const std::uint8_t>(bytes)), "000fab");
  EXPECT_EQ(to_hex_lower(std::string_view()), "");
  EXPECT_EQ(to_hex_lower(std::string(20, '\xFF')), std::string(40, 'f'));
}

}  // namespace
}  // namespace tarvelin
