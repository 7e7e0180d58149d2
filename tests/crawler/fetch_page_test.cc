/*
 * Runs fetch_page against a local test server and checks what ends up in the envelope, the log and
 * the error. A request client is built from a CrawlConfig, fetch_page makes one GET with it, and
 * the envelope text is parsed back into a FetchedPage for the checks. The cases cover redirects,
 * which bodies are read, the size limit, decoding to UTF-8, broken bodies and time-outs. The last
 * tests turn to build_request_client itself: when it gives no client, and how the network guard
 * shows in a fetch.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "quarnel/crawler/request_crawler_fetch.h"
#include "support/http_server.h"
#include "support/log_lines.h"

namespace tarvelin::crawler {
namespace {

using namespace std::chrono_literals;
using testing::Response;
using testing::TestHttpServer;

// With no value the header is left out altogether, which is a different case from a header with an
// empty value.
http::ResponseHead head_with(std::optional<std::string> content_type) {
  http::ResponseHead head;
  head.status = 200;
  if (content_type) head.headers.emplace_back("Content-Type", *content_type);
  return head;
}

// A missing header counts as readable but an empty one does not. The match ignores case and needs
// the slash, so "text/" passes and "text" fails. A type with the non-ASCII byte 0x80 is read, just
// as if there were no header.
TEST(IsHtmlOrXmlResponseTest, ReadsOnlyPageLikeTypes) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, true},
      {"text/html; charset=utf-8", true},
      {"TEXT/HTML", true},
      {"application/xhtml+xml", true},
      {"application/rss+xml", true},
      {"text/plain", true},
      {"text/", true},
      {"text", false},
      {"", false},
      {"application/pdf", false},
      {"image/png", false},
      {"application/json", false},
      {"application/\x80pdf", true},
  };
  for (const auto& [content_type, readable] : cases) {
    EXPECT_EQ(is_html_or_xml_response(head_with(content_type)), readable)
        << content_type.value_or("<none>");
  }
}

class FetchPageTest : public ::testing::Test {
 protected:
  // For tests that expect the fetch to work. A failed fetch is recorded as a test failure and
  // yields an empty page, so the caller runs on and never touches a missing value.
  FetchedPage fetch(const std::string& path, const FetchLimits& limits = {}) {
    const FetchResult result = fetch_page(client_, server_.url(path), limits);
    EXPECT_TRUE(result.ok()) << result.error().message;
    return result.ok() ? parse_fetch_envelope(result.value().envelope_text()) : FetchedPage{};
  }

  // Must be declared before client_, whose initializer already asks the server for its address.
  TestHttpServer server_;
  // Dereferenced without a check: this relies on the plain config, with neither guard nor custom
  // user agent, giving a client.
  http::HttpClient client_ = *build_request_client(CrawlConfig::with_url(server_.url("/")));
};

TEST_F(FetchPageTest, RedirectsAreReportedNotFollowed) {
  server_.route("GET", "/old", Response::redirect("/next", 301));
  // The target has a route so that a client that did follow the redirect would get an answer and
  // show up in the request count.
  server_.route("GET", "/next", Response::html("next"));
  const FetchResult result = fetch_page(client_, server_.url("/old"));
  ASSERT_TRUE(result.ok());
  const FetchedPage page = parse_fetch_envelope(result.value().envelope_text());
  EXPECT_EQ(page.status_code, 301);
  EXPECT_EQ(page.location, "/next");
  EXPECT_EQ(server_.request_count("/next"), 0u);
  EXPECT_NE(result.value().envelope_text().find("\"__location\":\"/next\""), std::string::npos);
}

// The redirect's status survives even though its target is dropped; the page then has a 302 and no
// location.
TEST_F(FetchPageTest, LocationWithNonAsciiBytesIsLeftOut) {
  server_.route("GET", "/odd",
                Response::raw("HTTP/1.1 302 Found\r\nLocation: /caf\xC3\xA9\r\n"
                              "Content-Length: 0\r\n\r\n"));
  const FetchedPage page = fetch("/odd");
  EXPECT_EQ(page.status_code, 302);
  EXPECT_FALSE(page.location.has_value());
}

TEST_F(FetchPageTest, EnvelopeHasTimingsInOrderAndTheUserAgentIsSent) {
  server_.route("GET", "/page", Response::html("<p>hi</p>"));
  const FetchResult result = fetch_page(client_, server_.url("/page"));
  ASSERT_TRUE(result.ok());
  const std::string& text = result.value().envelope_text();
  // Only the text up to the first timing can be compared, since the timings differ from run to
  // run. A find result of 0 means the envelope starts with this text.
  EXPECT_EQ(text.find("{\"__content\":\"<p>hi</p>\",\"__status_code\":200,"
                      "\"__total_load_time_millis\":"),
            0u);
  const FetchedPage page = parse_fetch_envelope(text);
  ASSERT_TRUE(page.ttfb_millis.has_value());
  ASSERT_TRUE(page.total_load_time_millis.has_value());
  // Both times count from the same start, so the first byte cannot come later than the end of the
  // load.
  EXPECT_LE(*page.ttfb_millis, *page.total_load_time_millis);
  EXPECT_EQ(server_.requests().at(0).header("User-Agent"), "tarvelin v26.11.18");
  // The header fields of the GET come back with the envelope.
  ASSERT_TRUE(result.value().headers.has_value());
  EXPECT_EQ(http::find_header(*result.value().headers, "content-type"), "text/html; charset=utf-8");
}

// A body of another type does not fail the fetch: the PDF comes back as a page with empty content.
// The answer without a type is written raw so that no Content-Type header is sent.
TEST_F(FetchPageTest, OnlyPageLikeBodiesAreRead) {
  server_.route("GET", "/doc.pdf",
                Response(200, "%PDF-1.7", {{"Content-Type", "application/pdf"}}));
  server_.route("GET", "/notes", Response(200, "plain", {{"Content-Type", "text/plain"}}));
  server_.route("GET", "/feed", Response(200, "<rss/>", {{"Content-Type", "application/rss+xml"}}));
  server_.route("GET", "/untyped",
                Response::raw("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nuntyped"));
  EXPECT_EQ(fetch("/doc.pdf").content, "");
  EXPECT_EQ(fetch("/notes").content, "plain");
  EXPECT_EQ(fetch("/feed").content, "<rss/>");
  EXPECT_EQ(fetch("/untyped").content, "untyped");
}

TEST_F(FetchPageTest, BodyIsCutAtTenMebibytes) {
  // One byte over the limit, the smallest body that must be cut. The replacement below swaps six
  // bytes for six, so the size stays the same.
  std::string body(kBodyLimit + 1, 'a');
  body.replace(0, 6, "<html>");
  server_.route("GET", "/huge", Response::html(body));
  const FetchedPage page = fetch("/huge");
  ASSERT_EQ(page.content.size(), kBodyLimit);
  EXPECT_EQ(page.content, body.substr(0, kBodyLimit));
}

// The body has four bytes and the limit keeps three, leaving 0xC3 without its second byte. It is
// decoded to U+FFFD, so the content can be longer than the limit: five bytes here from three.
TEST_F(FetchPageTest, CharacterAtTheCutBecomesAReplacementCharacter) {
  server_.route("GET", "/cut", Response::html("ab\xC3\xA9"));
  FetchLimits limits;
  limits.body_limit = 3;
  EXPECT_EQ(fetch("/cut", limits).content, "ab\xEF\xBF\xBD");
}

// The charset comes from the Content-Type header, or from a meta tag in the page where the header
// names none. The content is UTF-8 afterwards, but the meta tag is left as it was and still names
// the old charset. In windows-1252 the bytes 0x93 and 0x94 are curly quotes and 0x80 is the euro
// sign.
TEST_F(FetchPageTest, BodiesAreDecodedByTheirCharset) {
  server_.route("GET", "/latin1",
                Response(200, "<p>Caf\xE9 cr\xE8me</p>",
                         {{"Content-Type", "text/html; charset=ISO-8859-1"}}));
  server_.route("GET", "/sjis",
                Response(200, "<meta charset=\"shift_jis\"><p>\x93\xFA\x96\x7B\x8C\xEA</p>",
                         {{"Content-Type", "text/html"}}));
  server_.route("GET", "/1252",
                Response(200,
                         "<meta http-equiv=\"Content-Type\" content=\"text/html; "
                         "charset=windows-1252\">\x93quoted\x94 \x80",
                         {{"Content-Type", "text/html"}}));
  EXPECT_EQ(fetch("/latin1").content, "<p>Caf\xC3\xA9 cr\xC3\xA8me</p>");
  EXPECT_EQ(fetch("/sjis").content,
            "<meta charset=\"shift_jis\"><p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</p>");
  EXPECT_EQ(fetch("/1252").content,
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
            "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC");
}

TEST_F(FetchPageTest, FailedBodyFailsOnlySuccessfulAnswers) {
  // Promises 100 bytes and sends 4, so reading the body fails after the status and headers have
  // arrived.
  const auto cut_short = [](int status) {
    return Response::raw("HTTP/1.1 " + std::to_string(status) +
                         " X\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\nhalf");
  };
  server_.route("GET", "/missing", cut_short(404));
  server_.route("GET", "/broken", cut_short(200));
  const FetchedPage missing = fetch("/missing");
  EXPECT_EQ(missing.status_code, 404);
  // The four bytes that did arrive are dropped, not passed on as a partial page.
  EXPECT_EQ(missing.content, "");

  // With status 200 the same broken body fails the whole fetch, and the message must name the URL.
  const FetchResult broken = fetch_page(client_, server_.url("/broken"));
  ASSERT_FALSE(broken.ok());
  EXPECT_NE(broken.error().message.find(server_.url("/broken")), std::string::npos);
}

TEST_F(FetchPageTest, LogsTtfbAlwaysAndLoadTimeForSuccessAndRedirects) {
  server_.route("GET", "/ok", Response::html("ok"));
  server_.route("GET", "/gone", Response::html("gone", 404));
  LogLines log;
  fetch("/gone");
  // A 404 logs its time to first byte but no load time, so there is just one line.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("TTFB for " + server_.url("/gone") + ": ", 0), 0u);

  // Without this the line from /gone would still stand in front of the two expected below.
  log.clear();
  const FetchedPage ok = fetch("/ok");
  // The expected lines are built from the page's own numbers, so the log and the envelope must
  // report the same measurement.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "TTFB for " + server_.url("/ok") + ": " + std::to_string(*ok.ttfb_millis) + " ms",
                "Total load time for " + server_.url("/ok") + ": " +
                    std::to_string(*ok.total_load_time_millis) + " ms"}));
}

TEST_F(FetchPageTest, ServerThatNeverAnswersEndsInTheTimeOut) {
  server_.route("GET", "/silent", Response::html("too late").after(30s));
  // The seams shorten the client's time-out to 500 ms, far below the 30 s the server waits, so the
  // test ends quickly and the time-out is sure to come first.
  RequestCrawlerSeams seams;
  seams.timeout = 500ms;
  const auto client = build_request_client(CrawlConfig::with_url(server_.url("/")), seams);
  ASSERT_TRUE(client.has_value());
  LogLines log;
  const FetchResult result = fetch_page(*client, server_.url("/silent"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("timed out"), std::string::npos) << result.error().message;
  // No answer began, so there is no time to first byte to log.
  EXPECT_TRUE(log.lines().empty());
}

TEST(BuildRequestClientTest, InvalidUserAgentLeavesAGuardedCrawlWithoutClient) {
  CrawlConfig config = CrawlConfig::with_url("https://example.com/");
  config.user_agent = "bad\nagent";
  config.enable_net_guard = true;
  EXPECT_FALSE(build_request_client(config).has_value());

  // Without the guard the same user agent leads to a default client in place of none. With the
  // guard on, that fallback would run the crawl unguarded, which is why no client is given there.
  config.enable_net_guard = false;
  const auto fallback = build_request_client(config);
  ASSERT_TRUE(fallback.has_value());
  EXPECT_FALSE(fallback->is_guarded());

  TestHttpServer server;
  server.route("GET", "/", Response::html("x"));
  ASSERT_TRUE(fetch_page(*fallback, server.url("/")).ok());
  // The default client sends no user agent of its own.
  EXPECT_FALSE(server.requests().at(0).header("User-Agent").has_value());
}

// The guard does not stop the client from being built; the refusal comes as an error of the fetch
// and names the host.
TEST(BuildRequestClientTest, GuardedCrawlRefusesLoopback) {
  TestHttpServer server;
  server.route("GET", "/", Response::html("x"));
  CrawlConfig config = CrawlConfig::with_url(server.url("/"));
  config.enable_net_guard = true;
  const auto client = build_request_client(config);
  ASSERT_TRUE(client.has_value());
  const FetchResult result = fetch_page(*client, server.url("/"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("'127.0.0.1' points at a private or internal address"),
            std::string::npos);
  // Shows that the address was refused before a request was sent, not after an answer came back.
  EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace tarvelin::crawler
