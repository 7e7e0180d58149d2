#include "quarnel/page/xml_detection.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin {
namespace {

struct XmlCase {
  const char* name;
  http::HeaderMap headers;
  std::string url;
  std::string html;
  bool is_xml;
};

class XmlDetectionTest : public testing::TestWithParam<XmlCase> {};

TEST_P(XmlDetectionTest, Decides) {
  const XmlCase& c = GetParam();
  EXPECT_EQ(detect_xml(c.headers, c.url, c.html), c.is_xml);
}

constexpr const char* kPage = "https://example.com/page";
constexpr const char* kHtml = "<!doctype html><p>x</p>";

INSTANTIATE_TEST_SUITE_P(
    Pages, XmlDetectionTest,
    testing::Values(
        XmlCase{"HtmlPage", {{"content-type", "text/html"}}, kPage, kHtml, false},
        XmlCase{"ContentTypeWithCharset",
                {{"content-type", "application/xml; charset=utf-8"}},
                kPage,
                kHtml,
                true},
        XmlCase{"TextXml", {{"content-type", "text/xml"}}, kPage, kHtml, true},
        XmlCase{"ContentTypeValueInCapitals",
                {{"content-type", "Application/XML"}},
                kPage,
                kHtml,
                false},
        XmlCase{"HeaderNameMustBeLowerCase",
                {{"Content-Type", "application/xml"}},
                kPage,
                kHtml,
                false},
        XmlCase{"UrlSuffixInCapitals", {}, "https://example.com/SITEMAP.XML", kHtml, true},
        XmlCase{"UrlSuffixOnly", {}, ".xml", kHtml, true},
        XmlCase{"UrlXmlInPath", {}, "https://example.com/a.xml/b", kHtml, false},
        XmlCase{
            "DeclarationAfterWhiteSpace", {}, kPage, " \n\t\u00a0<?xml version=\"1.0\"?>", true},
        XmlCase{"DeclarationCut", {}, kPage, "  <?xm", false},
        XmlCase{"RssRoot", {}, kPage, "\n<rss version=\"2.0\"></rss>", true},
        XmlCase{"RssInCapitals", {}, kPage, "<RSS></RSS>", false},
        XmlCase{"FeedRoot", {}, kPage, "<feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
        XmlCase{"UrlsetRoot", {}, kPage, "<urlset>", true},
        XmlCase{"SitemapIndexCountsByItsStart", {}, kPage, "<sitemapindex>", true},
        XmlCase{
            "StylesheetInstruction", {}, kPage, "<?xml-stylesheet href=\"a.xsl\"?><rss/>", true},
        XmlCase{"RootAfterComment", {}, kPage, "<!-- x --><rss>", false},
        XmlCase{"Empty", {}, "", "", false},
        XmlCase{"InvalidUtf8", {}, kPage, "\xff\xfe<rss>", false}),
    [](const testing::TestParamInfo<XmlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
