/*
 * Checks how the links, style sheets, scripts and images of a page are resolved to full addresses
 * and sorted into lists. Small pages are parsed with a fixed site address and a page address one
 * directory down, so resolving against the page and against the site root gives different results.
 * Links are split into internal and external ones and stored once, while the other lists keep
 * repeats. The last test calls the site comparison directly.
 */
#include "quarnel/extraction/page_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"

namespace tarvelin {
namespace {

using base::Url;
using base::html::Document;
using List = std::vector<std::string>;

// Site and page play different parts: the site decides whether a link is internal, the page is
// what relative addresses resolve against. The parse results are dereferenced unchecked, so `page`
// must be a valid absolute address.
PageResources extract_resources(std::string_view html,
                                std::string_view page = "https://example.com/dir/a.html") {
  PageResources resources;
  extract_page_resources(resources, *Url::parse("https://example.com"), *Url::parse(page),
                         PageFacts(Document::parse(html)));
  return resources;
}

struct LinkCase {
  std::string name;
  std::string href;
  // The address as the list must hold it, after resolution and without its fragment.
  std::string stored;
  bool internal;
};

class LinkClassificationTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkClassificationTest, ResolvesAndClassifies) {
  // The href lands between single quotes in the markup, so a row must not use a single quote in
  // it.
  const PageResources resources = extract_resources("<a href='" + GetParam().href + "'>x</a>");
  const List expected{GetParam().stored};
  // Both lists are compared, so a link stored in the wrong list, or in both, fails.
  EXPECT_EQ(resources.internal_links, GetParam().internal ? expected : List{});
  EXPECT_EQ(resources.external_links, GetParam().internal ? List{} : expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkClassificationTest,
    ::testing::Values(
        LinkCase{"RelativeAgainstPage", "b.html", "https://example.com/dir/b.html", true},
        LinkCase{"RootRelative", "/b.html", "https://example.com/b.html", true},
        LinkCase{"Empty", "", "https://example.com/dir/a.html", true},
        LinkCase{"FragmentOnly", "#top", "https://example.com/dir/a.html", true},
        LinkCase{"WwwAdded", "https://www.example.com/x", "https://www.example.com/x", true},
        LinkCase{"OtherScheme", "http://example.com/x", "http://example.com/x", false},
        LinkCase{"SubDomain", "https://blog.example.com/x", "https://blog.example.com/x", false},
        LinkCase{"ExplicitPort", "https://example.com:8443/x", "https://example.com:8443/x", true},
        LinkCase{"Mailto", "mailto:a@example.com", "mailto:a@example.com", false},
        LinkCase{"Tel", "tel:123", "tel:123", false},
        LinkCase{"Javascript", "javascript:void(0)", "javascript:void(0)", false},
        LinkCase{"SchemeWithoutHost", "http://", "http://", false},
        LinkCase{"TwoSlashes", "//", "//", true},
        LinkCase{"QuotedAndBackslashed", "\\\"/b.html\\\"", "https://example.com/b.html", true},
        LinkCase{"UpperCaseSchemeAndHost", "HTTPS://EXAMPLE.COM/Path#frag",
                 "https://example.com/Path", true}),
    [](const auto& info) { return info.param.name; });

TEST(PageResourcesTest, EmptyPageLeavesListsEmpty) {
  const PageResources resources = extract_resources("<p>text</p>");
  EXPECT_TRUE(resources.internal_links.empty());
  EXPECT_TRUE(resources.external_links.empty());
  EXPECT_TRUE(resources.stylesheets.empty());
  EXPECT_TRUE(resources.scripts.empty());
  EXPECT_TRUE(resources.images.empty());
}

TEST(PageResourcesTest, LinksStoredOnceAtFirstPosition) {
  const PageResources resources = extract_resources(
      "<a href='/x#a'>1</a><a href='/y'>2</a><a href='https://example.com/x#b'>3</a>"
      "<a href='https://other.org/'>4</a><a href='https://other.org/#c'>5</a>");
  // The extra parentheses keep the macro from taking the comma between the braces as an argument
  // separator.
  EXPECT_EQ(resources.internal_links, (List{"https://example.com/x", "https://example.com/y"}));
  EXPECT_EQ(resources.external_links, List{"https://other.org/"});
}

// The extraction adds to the lists it is given. "/x" resolves to an address already in the list
// and is not repeated, while "/z" goes behind it.
TEST(PageResourcesTest, ExistingLinksSeedTheSeenSets) {
  PageResources resources;
  resources.internal_links = {"https://example.com/x"};
  extract_page_resources(resources, *Url::parse("https://example.com"),
                         *Url::parse("https://example.com/"),
                         PageFacts(Document::parse("<a href='/x'></a><a href='/z'></a>")));
  EXPECT_EQ(resources.internal_links, (List{"https://example.com/x", "https://example.com/z"}));
}

// The icon link is no style sheet, and the inline script and the image without a source add
// nothing. A data address is kept as it is.
TEST(PageResourcesTest, StylesheetsScriptsImagesKeepRepeats) {
  const PageResources resources = extract_resources(
      "<link rel=stylesheet href=s.css><link rel=icon href=i.ico><script src='/j.js'></script>"
      "<script>inline()</script><img src=p.png><img src=p.png><img alt=none>"
      "<img src='data:image/png;base64,AAAA'>");
  EXPECT_EQ(resources.stylesheets, List{"https://example.com/dir/s.css"});
  EXPECT_EQ(resources.scripts, List{"https://example.com/j.js"});
  EXPECT_EQ(resources.images,
            (List{"https://example.com/dir/p.png", "https://example.com/dir/p.png",
                  "data:image/png;base64,AAAA"}));
}

TEST(PageResourcesTest, BaseHrefChangesResolution) {
  const std::string body = "<a href='b.html'></a><img src='i/p.png'>";
  const PageResources without_base = extract_resources(body);
  EXPECT_EQ(without_base.internal_links, List{"https://example.com/dir/b.html"});

  const PageResources with_base = extract_resources("<head><base href='/other/'></head>" + body);
  EXPECT_EQ(with_base.internal_links, List{"https://example.com/other/b.html"});
  EXPECT_EQ(with_base.images, List{"https://example.com/other/i/p.png"});

  // Links are classified after resolution, so a base on another host turns the relative "b.html"
  // into an external link.
  const PageResources foreign_base =
      extract_resources("<head><base href='https://cdn.example.net/s/'></head>" + body);
  EXPECT_EQ(foreign_base.external_links, List{"https://cdn.example.net/s/b.html"});
}

TEST(IsInternalLinkTest, WwwPrefixRemovedOnce) {
  const Url site = *Url::parse("https://www.www.example.com");
  EXPECT_TRUE(is_internal_link(site, "https://www.www.example.com/"));
  EXPECT_FALSE(is_internal_link(site, "https://www.example.com/"));
  EXPECT_TRUE(is_internal_link(*Url::parse("http://127.0.0.1"), "http://127.0.0.1:81/"));
}

}  // namespace
}  // namespace tarvelin
