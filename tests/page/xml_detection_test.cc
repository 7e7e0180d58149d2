/*
 * Runs detect_xml over a table of pages and checks its yes or no for each. A row supplies response
 * headers, the page's URL and the start of its text, and XML can show in any of the three: a
 * content type, a .xml ending, or an opening declaration or feed root. The later rows pin the
 * exception, where an XHTML document sent with an HTML or XHTML content type is not XML. One
 * parameterized test body serves the whole table.
 */
#include "quarnel/page/xml_detection.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin {
namespace {

// One row of the table. The name becomes the suffix of the generated test's name, so it must be
// unique and hold only letters and digits, as GoogleTest requires. Empty headers stand for a
// response without a content type, and url is handed over as plain text: rows pass ".xml" and even
// "".
struct XmlCase {
  const char* name;
  http::HeaderMap headers;
  std::string url;
  std::string html;
  bool is_xml;
};

class XmlDetectionTest : public ::testing::TestWithParam<XmlCase> {};

TEST_P(XmlDetectionTest, Decides) {
  const XmlCase& c = GetParam();
  EXPECT_EQ(detect_xml(c.headers, c.url, c.html), c.is_xml);
}

constexpr const char* kXmlPageUrl = "https://example.com/page";
// Carries no sign of XML, so in the rows that use it the verdict rests on the headers and the URL
// alone.
constexpr const char* kHtml = "<!doctype html><p>x</p>";
// Opens with an XML declaration, yet its root is html. The ENTITY inside the DOCTYPE's brackets
// puts a '>' before the one that ends the DOCTYPE, so a reader that stops at the first '>' would
// miss the root. The same text is expected to be XML or not depending on the content type sent
// with it.
constexpr const char* kXhtml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
    "Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\" [ <!ENTITY e \"x\"> ]>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title></head></html>";

// Letter case counts differently by place: "/SITEMAP.XML" passes as a URL ending, while
// "Application/XML" as a content type and "<RSS>" as a root do not. For the XHTML exception
// "<HTML>" is accepted as the root but "<htmlfeed/>" is not, and an unclosed comment hides the
// root, so that page stays XML.
INSTANTIATE_TEST_SUITE_P(
    Pages, XmlDetectionTest,
    ::testing::Values(
        XmlCase{"HtmlPage", {{"content-type", "text/html"}}, kXmlPageUrl, kHtml, false},
        XmlCase{"ContentTypeWithCharset",
                {{"content-type", "application/xml; charset=utf-8"}},
                kXmlPageUrl,
                kHtml,
                true},
        XmlCase{"TextXml", {{"content-type", "text/xml"}}, kXmlPageUrl, kHtml, true},
        XmlCase{"ContentTypeValueInCapitals",
                {{"content-type", "Application/XML"}},
                kXmlPageUrl,
                kHtml,
                false},
        XmlCase{"HeaderNameMustBeLowerCase",
                {{"Content-Type", "application/xml"}},
                kXmlPageUrl,
                kHtml,
                false},
        XmlCase{"UrlSuffixInCapitals", {}, "https://example.com/SITEMAP.XML", kHtml, true},
        XmlCase{"UrlSuffixOnly", {}, ".xml", kHtml, true},
        XmlCase{"UrlXmlInPath", {}, "https://example.com/a.xml/b", kHtml, false},
        XmlCase{"DeclarationAfterWhiteSpace",
                {},
                kXmlPageUrl,
                " \n\t\u00a0<?xml version=\"1.0\"?>",
                true},
        XmlCase{"DeclarationCut", {}, kXmlPageUrl, "  <?xm", false},
        XmlCase{"RssRoot", {}, kXmlPageUrl, "\n<rss version=\"2.0\"></rss>", true},
        XmlCase{"RssInCapitals", {}, kXmlPageUrl, "<RSS></RSS>", false},
        XmlCase{"FeedRoot", {}, kXmlPageUrl, "<feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
        XmlCase{"UrlsetRoot", {}, kXmlPageUrl, "<urlset>", true},
        XmlCase{"SitemapIndexCountsByItsStart", {}, kXmlPageUrl, "<sitemapindex>", true},
        XmlCase{"StylesheetInstruction",
                {},
                kXmlPageUrl,
                "<?xml-stylesheet href=\"a.xsl\"?><rss/>",
                true},
        XmlCase{"RootAfterComment", {}, kXmlPageUrl, "<!-- x --><rss>", false},
        XmlCase{"Empty", {}, "", "", false},
        XmlCase{"InvalidUtf8", {}, kXmlPageUrl, "\xff\xfe<rss>", false},
        // XHTML served as HTML is audited as HTML; XML documents served as HTML stay XML.
        XmlCase{"XhtmlServedAsHtml",
                {{"content-type", "text/html; charset=utf-8"}},
                kXmlPageUrl,
                kXhtml,
                false},
        XmlCase{"XhtmlServedAsXhtml",
                {{"content-type", "Application/XHTML+XML"}},
                kXmlPageUrl,
                kXhtml,
                false},
        XmlCase{"XhtmlAfterStylesheetAndComment",
                {{"content-type", "text/html"}},
                kXmlPageUrl,
                "<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"s.xsl\"?><!-- a --><HTML>",
                false},
        XmlCase{"XhtmlAtAnXmlUrl",
                {{"content-type", "text/html"}},
                "https://example.com/index.xml",
                kXhtml,
                false},
        XmlCase{"XhtmlWithoutContentType", {}, kXmlPageUrl, kXhtml, true},
        XmlCase{
            "XhtmlServedAsXml", {{"content-type", "application/xml"}}, kXmlPageUrl, kXhtml, true},
        XmlCase{"FeedServedAsHtml",
                {{"content-type", "text/html"}},
                kXmlPageUrl,
                "<?xml version=\"1.0\"?><rss version=\"2.0\"></rss>",
                true},
        XmlCase{"RootNamedLikeHtml",
                {{"content-type", "text/html"}},
                kXmlPageUrl,
                "<?xml version=\"1.0\"?><htmlfeed/>",
                true},
        XmlCase{"UnclosedComment",
                {{"content-type", "text/html"}},
                kXmlPageUrl,
                "<?xml version=\"1.0\"?><!-- <html>",
                true}),
    [](const ::testing::TestParamInfo<XmlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin
