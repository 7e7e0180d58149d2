// A URL rebuilt from its layout and its href's text, cut anywhere into two pieces, is the URL
// the layout came from, part for part, also when it is rebuilt in the memory of another URL.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/url.h"
#include "url_corpus.h"

namespace tarvelin::base {
namespace {

// Every part the URL API reads from a URL.
void expect_same_url(const Url& rebuilt, const Url& url) {
  EXPECT_EQ(rebuilt, url);
  EXPECT_EQ(rebuilt.href(), url.href());
  EXPECT_EQ(rebuilt.protocol(), url.protocol());
  EXPECT_EQ(rebuilt.username(), url.username());
  EXPECT_EQ(rebuilt.password(), url.password());
  EXPECT_EQ(rebuilt.host(), url.host());
  EXPECT_EQ(rebuilt.hostname(), url.hostname());
  EXPECT_EQ(rebuilt.port(), url.port());
  EXPECT_EQ(rebuilt.port_number(), url.port_number());
  EXPECT_EQ(rebuilt.pathname(), url.pathname());
  EXPECT_EQ(rebuilt.search(), url.search());
  EXPECT_EQ(rebuilt.hash(), url.hash());
  EXPECT_EQ(rebuilt.query(), url.query());
  EXPECT_EQ(rebuilt.fragment(), url.fragment());
  EXPECT_EQ(rebuilt.origin(), url.origin());
  EXPECT_EQ(rebuilt.host_kind(), url.host_kind());
  EXPECT_EQ(rebuilt.domain(), url.domain());
  EXPECT_EQ(rebuilt.is_special(), url.is_special());
  EXPECT_EQ(rebuilt.has_opaque_path(), url.has_opaque_path());
  EXPECT_EQ(rebuilt.path_segments(), url.path_segments());
  EXPECT_EQ(rebuilt.href_without_fragment(), url.href_without_fragment());
}

std::vector<Url> corpus_urls() {
  std::vector<Url> urls;
  for (const url_corpus::Case& c : url_corpus::full_corpus()) {
    std::optional<Url> base;
    if (c.base) {
      base = Url::parse(*c.base);
      if (!base) continue;
    }
    if (auto url = Url::parse(c.input, base ? &*base : nullptr)) urls.push_back(std::move(*url));
  }
  return urls;
}

TEST(UrlLayout, RebuildsEveryPartFromTheTextCutAnywhere) {
  const std::vector<Url> urls = corpus_urls();
  ASSERT_GT(urls.size(), 100u);
  // One URL rebuilt in place over and over, longer and shorter than the one before.
  std::optional<Url> reused;
  for (const Url& url : urls) {
    const std::string_view href = url.href();
    const std::size_t cuts[] = {0, 1, href.size() / 2, href.size() - 1, href.size()};
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(std::string(href) + " cut at " + std::to_string(cut));
      const std::string_view head = href.substr(0, cut);
      const std::string_view tail = href.substr(head.size());
      expect_same_url(Url::from_layout(head, tail, url.layout()), url);
      if (reused) {
        reused->assign(head, tail, url.layout());
      } else {
        reused = Url::from_layout(head, tail, url.layout());
      }
      expect_same_url(*reused, url);
    }
  }
}

// A rebuilt URL is a URL like any other: changing it changes only it.
TEST(UrlLayout, ARebuiltUrlChangesLikeAParsedOne) {
  const Url url = *Url::parse("https://user@example.com:8443/a/b?q=1#top");
  Url rebuilt = Url::from_layout("https://user@example.com:8443/a/", "b?q=1#top", url.layout());
  Url parsed = url;
  rebuilt.set_query("x=2");
  parsed.set_query("x=2");
  rebuilt.set_fragment(std::nullopt);
  parsed.set_fragment(std::nullopt);
  expect_same_url(rebuilt, parsed);
  EXPECT_EQ(url.href(), "https://user@example.com:8443/a/b?q=1#top");
}

}  // namespace
}  // namespace tarvelin::base
