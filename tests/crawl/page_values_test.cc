// The values the page task derives from an answer: header map, charset and redirect target.
#include <gtest/gtest.h>

#include "quarnel/crawler/crawl_config_text.h"
#include "quarnel/crawler/per_url_task.h"

namespace tarvelin::crawler {
namespace {

// Names that differ only in case collapse into one entry, and the later value wins: Set-Cookie a=1
// followed by set-cookie b=2 leaves b=2. A value with bytes outside ASCII keeps its name but
// becomes empty, while a tab inside a value passes through.
TEST(PageHeaderMapTest, LowerCasesNamesEmptiesUnsafeValuesAndKeepsTheLast) {
  const http::Headers headers{{"Content-Type", "text/html"},
                              {"X-Tab", "a\tb"},
                              {"X-Binary", "caf\xc3\xa9"},
                              {"Set-Cookie", "a=1"},
                              {"set-cookie", "b=2"}};
  EXPECT_EQ(page_header_map(headers), (http::HeaderMap{{"content-type", "text/html"},
                                                       {"set-cookie", "b=2"},
                                                       {"x-binary", ""},
                                                       {"x-tab", "a\tb"}}));
}

struct CharsetCase {
  http::Headers headers;
  // The expected result keeps the case the server sent; only the header and parameter names are
  // matched without regard to case.
  std::string charset;
};

class PageCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(PageCharsetTest, TakesTheFirstCharsetParameter) {
  EXPECT_EQ(page_charset(GetParam().headers), GetParam().charset);
}

// One pair of single or double quotes is stripped, but spaces inside them stay. The value ends at
// a second equals sign, so a=b gives a. An empty charset stays empty, whereas a missing one, or
// one with the byte 0xff, falls back to utf-8. Of two Content-Type headers the first counts,
// unlike in page_header_map, where the last does.
INSTANTIATE_TEST_SUITE_P(
    ContentTypes, PageCharsetTest,
    ::testing::Values(CharsetCase{{{"Content-Type", "text/html; Charset=ISO-8859-1"}},
                                  "ISO-8859-1"},
                      CharsetCase{{{"content-type", "text/html;charset='UTF-16'"}}, "UTF-16"},
                      CharsetCase{{{"content-type", "text/html; charset=\" utf-8 \""}}, " utf-8 "},
                      CharsetCase{{{"content-type", "text/html; charset=a=b"}}, "a"},
                      CharsetCase{{{"content-type", "text/html; charset="}}, ""},
                      CharsetCase{{{"content-type", "application/json"}}, "utf-8"},
                      CharsetCase{{{"content-type", "text/html; charset=\xff"}}, "utf-8"},
                      CharsetCase{{{"content-type", "text/html; charset=latin1"},
                                   {"content-type", "text/html; charset=koi8-r"}},
                                  "latin1"},
                      CharsetCase{{}, "utf-8"}));

struct RedirectCase {
  std::string url;
  std::optional<std::string> location;  // the envelope's
  http::HeaderMap headers;
  // Empty when neither the envelope nor the headers name a location.
  std::optional<std::string> target;
};

class RedirectTargetTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectTargetTest, ResolvesTheCandidateAgainstThePage) {
  // Only the location is set, so the other members of the page keep their defaults and play no
  // part in the expected target.
  FetchedPage fetched;
  fetched.location = GetParam().location;
  EXPECT_EQ(redirect_target(GetParam().url, fetched, GetParam().headers), GetParam().target);
}

// The envelope's location goes before the header's. A relative candidate replaces the last path
// segment, so c?x=1 on /a/b gives /a/c?x=1, and a port in the page's URL is kept. When the
// candidate or the page's URL cannot be parsed, the candidate comes back unchanged rather than as
// no target.
INSTANTIATE_TEST_SUITE_P(
    Candidates, RedirectTargetTest,
    ::testing::Values(
        RedirectCase{"http://example.com:8080/old/page", "/new", {}, "http://example.com:8080/new"},
        RedirectCase{"https://example.com/a/b", "c?x=1", {}, "https://example.com/a/c?x=1"},
        RedirectCase{"https://example.com/",
                     std::nullopt,
                     {{"location", "/from-header"}},
                     "https://example.com/from-header"},
        RedirectCase{"https://example.com/",
                     "/envelope",
                     {{"location", "/header"}},
                     "https://example.com/envelope"},
        RedirectCase{"https://example.com/", "http://[broken", {}, "http://[broken"},
        RedirectCase{"not a url", "/next", {}, "/next"},
        RedirectCase{
            "https://example.com/", std::nullopt, {{"content-type", "text/html"}}, std::nullopt}));

// The text is compared byte for byte, so spacing and member order matter; a concurrency of 0 is
// written as it is.
TEST(CrawlConfigTextTest, IsCompactWithBothMembersInOrder) {
  EXPECT_EQ(crawl_config_text(20, false),
            R"({"concurrent_requests":20,"disable_external_links":false})");
  EXPECT_EQ(crawl_config_text(0, true),
            R"({"concurrent_requests":0,"disable_external_links":true})");
}

}  // namespace
}  // namespace tarvelin::crawler
