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
constexpr const char* kXhtml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
    "Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\" [ <!ENTITY e \"x\"> ]>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head></html>";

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
        XmlCase{"InvalidUtf8", {}, kPage, "\xff\xfe<rss>", false},
        // XHTML served as HTML is audited as HTML; XML documents served as HTML stay XML.
        XmlCase{"XhtmlServedAsHtml",
                {{"content-type", "text/html; charset=utf-8"}},
                kPage,
                kXhtml,
                false},
        XmlCase{"XhtmlServedAsXhtml",
                {{"content-type", "Application/XHTML+XML"}},
                kPage,
                kXhtml,
                false},
        XmlCase{"XhtmlAfterStylesheetAndComment",
                {{"content-type", "text/html"}},
                kPage,
                "<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"s.xsl\"?><!-- a --><HTML>",
                false},
        XmlCase{"XhtmlAtAnXmlUrl",
                {{"content-type", "text/html"}},
                "https://example.com/index.xml",
                kXhtml,
                false},
        XmlCase{"XhtmlWithoutContentType", {}, kPage, kXhtml, true},
        XmlCase{"XhtmlServedAsXml", {{"content-type", "application/xml"}}, kPage, kXhtml, true},
        XmlCase{"FeedServedAsHtml",
                {{"content-type", "text/html"}},
                kPage,
                "<?xml version=\"1.0\"?><rss version=\"2.0\"></rss>",
                true},
        XmlCase{"RootNamedLikeHtml",
                {{"content-type", "text/html"}},
                kPage,
                "<?xml version=\"1.0\"?><htmlfeed/>",
                true},
        XmlCase{"UnclosedComment",
                {{"content-type", "text/html"}},
                kPage,
                "<?xml version=\"1.0\"?><!-- <html>",
                true}),
    [](const testing::TestParamInfo<XmlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
