/*
 * Feeds sitemap texts to the reader and compares the loc texts it returns, or checks that it
 * fails. One table holds documents that must be read, including odd ones such as empty text or
 * unknown entities, which are no error. The other holds documents with broken markup, where the
 * whole read fails even if a complete loc came first. Two separate tests pin the error's wording
 * and the reading of very deep nesting.
 */
#include "quarnel/crawler/sitemap_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin::crawler {
namespace {

using Texts = std::vector<std::string>;

// The name becomes part of the GoogleTest name, so it must be unique in its table and hold letters
// and digits only. The locs are compared in order.
struct ReadCase {
  std::string name;
  std::string document;
  Texts locs;
};

class SitemapReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SitemapReadTest, CollectsLocTexts) {
  const auto& c = GetParam();
  const auto result = parse_sitemap_locs(c.document);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), c.locs);
}

// The second loc has line breaks and indentation around its URL, which must be trimmed; the
// lastmod text must not be collected.
const std::string kUrlset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
    "  <url><loc>https://example.com/</loc><lastmod>2024-01-01</lastmod></url>\n"
    "  <url>\n    <loc>\n      https://example.com/about\n    </loc>\n  </url>\n"
    "</urlset>\n";
// Lists b before a, so a reader that sorted its results would fail.
const std::string kIndex =
    "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
    "<sitemap><loc>https://example.com/b.xml</loc></sitemap>"
    "<sitemap><loc>https://example.com/a.xml</loc></sitemap>"
    "</sitemapindex>";
// Only the exact name "loc" counts: neither image:loc nor LOC may add a text.
const std::string kImages =
    "<urlset xmlns:image=\"http://www.google.com/schemas/sitemap-image/1.1\"><url>"
    "<loc>https://example.com/p</loc><image:image><image:loc>https://example.com/i.png"
    "</image:loc></image:image><LOC>https://example.com/caps</LOC></url></urlset>";

// Blanks are trimmed from each run of text, and a reference splits runs: "word &amp; word" gives
// "word&word", while the bare ampersand in "b=2 & c" splits nothing and keeps its blanks. An inner
// loc discards "outer", and "after" comes when no loc is being collected, so "inner" remains; an
// empty <loc/> does not restart, which gives "ab". References that name no valid character stay as
// written, such as &#x110000;, one past the last code point, 0x10FFFF.
INSTANTIATE_TEST_SUITE_P(
    Documents, SitemapReadTest,
    ::testing::Values(
        ReadCase{"UrlsetTrimmed", kUrlset, {"https://example.com/", "https://example.com/about"}},
        ReadCase{"IndexInDocumentOrder",
                 kIndex,
                 {"https://example.com/b.xml", "https://example.com/a.xml"}},
        ReadCase{"PrefixedAndCapitalisedNamesSkipped", kImages, {"https://example.com/p"}},
        ReadCase{"EmptyAndBlankLocsSkipped",
                 "<u><loc></loc><loc> \n\t</loc><loc/><loc a='/>'/><loc>x</loc></u>",
                 {"x"}},
        ReadCase{"UnicodeWhiteSpaceTrimmedAtTheEnd",
                 "<u><loc>\xC2\xA0https://e.com/x\xE2\x80\x83</loc></u>",
                 {"https://e.com/x"}},
        ReadCase{"PredefinedEntities",
                 "<u><loc>/q?a=1&amp;b=2&lt;&gt;&apos;&quot;</loc></u>",
                 {"/q?a=1&b=2<>'\""}},
        ReadCase{"CharacterReferences",
                 "<u><loc>a&#38;b&#x26;c&#xe9;&#128512;</loc></u>",
                 {"a&b&c\xC3\xA9\xF0\x9F\x98\x80"}},
        ReadCase{"UndeclaredEntityKept", "<u><loc>a&nbsp;b</loc></u>", {"a&nbsp;b"}},
        ReadCase{"DeclaredEntityNotExpanded",
                 "<!DOCTYPE u [<!ENTITY f 'x'>]><u><loc>&f;</loc></u>",
                 {"&f;"}},
        ReadCase{"BadCharacterReferencesKept",
                 "<u><loc>&#xZZ;&#0;&#X41;&#x110000;&#;</loc></u>",
                 {"&#xZZ;&#0;&#X41;&#x110000;&#;"}},
        ReadCase{"BareAmpersandKeptAsText", "<u><loc>/q?a=1&b=2 & c</loc></u>", {"/q?a=1&b=2 & c"}},
        ReadCase{
            "BlanksBesideReferenceRemoved", "<u><loc>word &amp; word</loc></u>", {"word&word"}},
        ReadCase{"CdataVerbatim", "<u><loc><![CDATA[ /q?a=1&amp;b ]]></loc></u>", {"/q?a=1&amp;b"}},
        ReadCase{"NestedElementTextJoined", "<u><loc>a<b>b</b>c<!-- x -->d</loc></u>", {"abcd"}},
        ReadCase{"InnerLocRestartsCollection",
                 "<u><loc>outer<loc>inner</loc>after</loc></u>",
                 {"inner"}},
        ReadCase{"EmptyElementLocInsideLocIgnored", "<u><loc>a<loc/>b</loc></u>", {"ab"}},
        ReadCase{"TextOutsideLocIgnored", "<u>stray<url>x<loc>y</loc>z</url></u>", {"y"}},
        ReadCase{"DeclaredEncodingIgnored",
                 "<?xml version='1.0' encoding='ISO-8859-1'?><u><loc>\xC3\xA9</loc></u>",
                 {"\xC3\xA9"}},
        ReadCase{"EmptyText", "", {}}, ReadCase{"NoMarkup", "just some text", {}},
        ReadCase{"NoLoc", "<urlset></urlset>", {}}),
    [](const auto& info) { return info.param.name; });

struct MalformedCase {
  std::string name;
  std::string document;
};

class SitemapMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(SitemapMalformedTest, FailsWithoutTexts) {
  const auto result = parse_sitemap_locs(GetParam().document);
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(result.error().message.empty());
}

// In the HTML page, the br element is still open when </body> arrives, so the tags mismatch. In "a
// < b", the less-than sign opens a tag that has no valid name.
INSTANTIATE_TEST_SUITE_P(
    Documents, SitemapMalformedTest,
    ::testing::Values(MalformedCase{"MismatchedEndAfterCompleteLoc",
                                    "<u><loc>https://e.com/</loc></v>"},
                      MalformedCase{"Unclosed", "<urlset><url><loc>https://e.com/</loc></url>"},
                      MalformedCase{"LessThanInText", "<u><loc>a < b</loc></u>"},
                      MalformedCase{"HtmlPage", "<html><body><p>Not found<br></body></html>"},
                      MalformedCase{"UnclosedComment", "<u><loc>x</loc><!-- </u>"}),
    [](const auto& info) { return info.param.name; });

TEST(SitemapReadTest, ErrorNamesTheFault) {
  const auto result = parse_sitemap_locs("<u><loc>x</loc></v>");
  ASSERT_FALSE(result.ok());
  // Counted from zero, </v> begins at byte 15, so 17 is the offset of the name "v" after the "</".
  EXPECT_EQ(result.error().message, "Start-end tags mismatch at byte 17");
}

// With 200,000 elements open around the loc, a reader that called itself once per level would risk
// overflowing the call stack.
TEST(SitemapReadTest, DeepNestingDoesNotExhaustTheStack) {
  std::string document;
  for (int i = 0; i < 200000; ++i) document += "<a>";
  document += "<loc>deep</loc>";
  for (int i = 0; i < 200000; ++i) document += "</a>";
  const auto result = parse_sitemap_locs(document);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), Texts{"deep"});
}

}  // namespace
}  // namespace tarvelin::crawler
