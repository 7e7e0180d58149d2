/*
 * Checks which links of a page count as external, which requests are sent for them and how the
 * answers turn into issues. Pages claim to live on example.com while their links point to a
 * TestHttpServer on loopback, so real requests are made without leaving the machine. Most request
 * tests set up routes, build a page with links_to, pass it through run_page and then compare the
 * issues with the server's request log. Routes must be in place before run_page is called, because
 * the requests have been made by the time it returns.
 */
#include "quarnel/analyzers/external_link_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "base/html/selector.h"
#include "quarnel/analyzers/run_on_document.h"
#include "quarnel/net_guard/guarded_resolver.h"
#include "quarnel/page/analyzer_registry.h"
#include "quarnel/providers/analyzer_settings.h"
#include "support/http_server.h"

namespace tarvelin {
namespace {

using std::chrono::milliseconds;
using testing::Response;
using testing::TestHttpServer;

// Pages live on a named host, so links to the loopback server's IP address are external.
constexpr std::string_view kPage = "https://example.com/dir/page.html";

// Long enough for any loopback answer, short enough that waiting out an unanswered request
// costs little.
constexpr milliseconds kTestTimeout{1000};
// Longer than the client waits; the server's stop cuts it short.
constexpr milliseconds kNever{60000};

// Links stand in the page in the order of the vector, which the tests on request and issue order
// rely on. URLs go into single-quoted attributes unescaped, so they must not contain an
// apostrophe.
std::string links_to(const std::vector<std::string>& urls) {
  std::string body = "<html><body>";
  for (const auto& url : urls) body += "<a href='" + url + "'>link</a>";
  return body;
}

// The two lists run in parallel: entry i of both comes from the same issue, and an issue without a
// key gets an empty string.
struct Checked {
  std::vector<std::string> keys;
  std::vector<std::string> messages;
};

ExternalLinkRequests test_requests() {
  ExternalLinkRequests requests;
  requests.timeout = kTestTimeout;
  return requests;
}

// The page address serves both as the analyzer's base and as the URL of the analysed page. It must
// be parseable, because the result is dereferenced further down.
Checked run_page(std::string_view html, ExternalLinkRequests requests = test_requests(),
                 std::string_view page = kPage) {
  auto document = base::html::Document::parse(html);
  auto url = base::Url::parse(page);
  EXPECT_TRUE(url);
  ExternalLinkAnalyzer analyzer{std::string(page)};
  // Replaces the whole set of request options, so a test that changes one field should start from
  // test_requests() to keep the short timeout.
  analyzer.requests = std::move(requests);
  Checked run;
  for (const auto& issue : analyze_external_links(analyzer, PageFacts(document), *url)) {
    run.keys.push_back(issue.key.value_or(""));
    run.messages.push_back(issue.message);
  }
  return run;
}

// "METHOD /path" of every request the server got, in arrival order.
std::vector<std::string> requests_of(const TestHttpServer& server) {
  std::vector<std::string> out;
  for (const auto& request : server.requests()) out.push_back(request.method + " " + request.path);
  return out;
}

// ---- which links leave the page ------------------------------------------------------------

struct TargetCase {
  std::string name;
  // Given to the analyzer as its base; one case passes text that is not a URL at all.
  std::string page;
  std::string href;
  std::optional<std::string> target;  // nothing: internal
};

class ExternalLinkTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ExternalLinkTarget, Classifies) {
  const TargetCase& c = GetParam();
  std::string escaped;
  // The href is placed in a double-quoted attribute, so a double quote in it would end the
  // attribute early. Written as an entity, it is turned back into a quote by the parser and
  // reaches the analyzer intact.
  for (char ch : c.href) escaped += ch == '"' ? std::string("&quot;") : std::string(1, ch);
  auto document = base::html::Document::parse("<a href=\"" + escaped + "\">link</a>");
  static const base::html::Selector& anchor = base::html::Selector::builtin("a");
  auto element = document.select_first(anchor);
  ASSERT_TRUE(element);
  ExternalLinkAnalyzer analyzer{c.page};
  // Classification is called directly, so no request is made for the hosts named in the cases.
  EXPECT_EQ(external_link_target(analyzer, *element), c.target);
}

// A different scheme, a www prefix on either side or upper case in the host leaves a link
// internal, while any other subdomain makes it external. notexample.com ends in the text
// example.com, so comparing endings alone would take it for the page's own domain. Two IP
// addresses count as the same site even when they differ, but a named host seen from an IP page is
// external. A mailto link has a target here although no request is made for it later.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalLinkTarget,
    ::testing::Values(
        TargetCase{"RelativePath", std::string(kPage), "/other", std::nullopt},
        TargetCase{"OtherScheme", std::string(kPage), "http://example.com/x", std::nullopt},
        TargetCase{"AddedWww", std::string(kPage), "https://www.example.com/x", std::nullopt},
        TargetCase{"DroppedWww", "https://www.example.com/", "https://example.com/x", std::nullopt},
        TargetCase{"UpperCaseHost", std::string(kPage), "HTTPS://EXAMPLE.COM/", std::nullopt},
        TargetCase{"OtherDomainKeepsFragment", std::string(kPage), "https://other.org/p?q=1#top",
                   "https://other.org/p?q=1#top"},
        TargetCase{"SubdomainIsAnotherDomain", std::string(kPage), "https://blog.example.com/",
                   "https://blog.example.com/"},
        TargetCase{"LookalikeDomain", std::string(kPage), "https://notexample.com/",
                   "https://notexample.com/"},
        TargetCase{"QuotesAndBackslashesCleaned", std::string(kPage), R"("https:\/\/other.org\/a")",
                   "https://other.org/a"},
        TargetCase{"ProtocolRelative", std::string(kPage), "//cdn.other.org/x",
                   "https://cdn.other.org/x"},
        TargetCase{"MailtoHasNoDomain", std::string(kPage), "mailto:me@example.com",
                   "mailto:me@example.com"},
        TargetCase{"IpAddressPageToOtherIp", "http://192.0.2.1/", "http://198.51.100.7/x",
                   std::nullopt},
        TargetCase{"IpAddressToNamedHost", "http://192.0.2.1/", "http://example.com/",
                   "http://example.com/"},
        TargetCase{"UnusableBaseKeepsTextAsWritten", "not a url", R"(\"/x\")", "/x"}),
    [](const auto& info) { return info.param.name; });

// With no base set, the analysis takes the page URL and also stores it in the analyzer, which the
// last line checks. "/local" resolves against it and stays internal, so nothing is requested.
TEST(ExternalLinkAnalyzer, BaseUrlComesFromThePageWhenAbsent) {
  ExternalLinkAnalyzer analyzer{std::string(kPage)};
  analyzer.base_url.reset();
  auto document = base::html::Document::parse("<a href='/local'>x</a>");
  auto url = base::Url::parse(kPage);
  EXPECT_TRUE(analyze_external_links(analyzer, PageFacts(document), *url).empty());
  EXPECT_EQ(analyzer.base_url, std::string(kPage));
}

TEST(ExternalLinkAnalyzer, PageCheckTakesUserAgentAndGuardFromSettings) {
  AnalyzerSettings settings = AnalyzerSettings::defaults();
  settings.user_agent = "crawl-agent/2";
  settings.network_guard = true;
  const auto check = create_page_check(AnalyzerKind::kExternalLink, {kPage, settings});
  // The factory returns an interface pointer, so the cast is needed to reach the request options.
  // The check still owns the object, and the cast pointer is valid only as long as it lives.
  const auto* analyzer = dynamic_cast<const ExternalLinkAnalyzer*>(check.get());
  ASSERT_NE(analyzer, nullptr);
  EXPECT_EQ(analyzer->requests.user_agent, "crawl-agent/2");
  EXPECT_TRUE(analyzer->requests.network_guard);
  EXPECT_EQ(analyzer->requests.timeout, kExternalLinkTimeout);
  EXPECT_EQ(analyzer->base_url, std::string(kPage));
  // Built without settings, the analyzer falls back to its own user agent.
  EXPECT_EQ(ExternalLinkAnalyzer(std::string(kPage)).requests.user_agent, "Tarvelin/1.0");
}

// ---- requests ------------------------------------------------------------------------------

TEST(ExternalLinkAnalyzer, PagesWithoutExternalHttpLinksRequestNothing) {
  TestHttpServer server;
  const std::string page = server.url("/page");
  // The page itself is on the server's host, so every link here stays on the site or is
  // not http(s).
  const std::string html =
      "<a href='/a'>a</a><a href='" + server.url("/b") +
      "'>b</a><a href='mailto:me@example.com'>m</a><a href='javascript:void(0)'>j</a>"
      "<a href='tel:+100'>t</a><a>no href</a>";
  EXPECT_TRUE(run_page(html, test_requests(), page).keys.empty());
  EXPECT_TRUE(run_page("<p>no links</p>").keys.empty());
  // Both links lead to another host, so here it is the scheme alone that keeps them from being
  // requested.
  EXPECT_TRUE(
      run_page("<a href='mailto:x@other.org'>m</a><a href='ftp://other.org/f'>f</a>").keys.empty());
  EXPECT_EQ(server.request_count(), 0u);
}

struct AnswerCase {
  std::string name;
  std::vector<std::pair<std::string, Response>> routes;  // "METHOD /path" and its answer
  // In arrival order, with the hops of a redirect listed as requests of their own.
  std::vector<std::string> expected_requests;
  // The key of the single expected issue; nothing when the link must pass.
  std::optional<std::string> key;
};

class ExternalLinkAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ExternalLinkAnswers, JudgesTheFinalAnswer) {
  const AnswerCase& c = GetParam();
  TestHttpServer server;
  for (const auto& [route, response] : c.routes) {
    // Splits at the first blank: "HEAD /t" becomes method "HEAD" and path "/t". A route registered
    // for GET also answers HEAD unless HEAD has its own, which is why many cases list only the GET
    // route.
    const auto blank = route.find(' ');
    server.route(route.substr(0, blank), route.substr(blank + 1), response);
  }
  const std::string target = server.url("/t");
  Checked run = run_page(links_to({target}));

  EXPECT_EQ(requests_of(server), c.expected_requests);
  if (!c.key) {
    // The message is streamed only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(run.keys.empty()) << run.messages.front();
    return;
  }
  // Stops the test unless there is exactly one issue, so the front() calls below have an element
  // to read.
  ASSERT_EQ(run.keys, std::vector<std::string>{*c.key});
  if (*c.key == "external_link.error_status") {
    EXPECT_EQ(run.messages.front(), "External link returned error status: " + target);
  } else {
    // The rest of the message is the error text of the failed request, which differs between a
    // timeout and other failures, so only the fixed start is compared.
    EXPECT_TRUE(
        run.messages.front().starts_with("Failed to access external link: " + target + ". Error: "))
        << run.messages.front();
  }
}

// HEAD is asked first, and a GET follows when it brings 400, 401, 403 or 405, a closed connection
// or a timeout; the GET then decides alone. 404 and 500 are taken as final after HEAD. In
// NeverAnswers the delayed GET route also serves HEAD, so both requests run into the timeout and
// the case takes about two seconds. HeadTimesOutGetOk shows that the GET gets time of its own
// after a HEAD that used up its share. Redirects are followed with HEAD, and the status at the end
// of the chain is the one judged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExternalLinkAnswers,
    ::testing::Values(
        AnswerCase{"HeadOk", {{"GET /t", Response(200)}}, {"HEAD /t"}, std::nullopt},
        AnswerCase{"HeadNoContent", {{"GET /t", Response(204)}}, {"HEAD /t"}, std::nullopt},
        AnswerCase{"NotFoundIsNotRetried", {}, {"HEAD /t"}, "external_link.error_status"},
        AnswerCase{"ServerErrorIsNotRetried",
                   {{"GET /t", Response(500)}},
                   {"HEAD /t"},
                   "external_link.error_status"},
        AnswerCase{"HeadNotAllowedGetOk",
                   {{"HEAD /t", Response(405)}, {"GET /t", Response(200)}},
                   {"HEAD /t", "GET /t"},
                   std::nullopt},
        AnswerCase{"HeadBadRequestGetOk",
                   {{"HEAD /t", Response(400)}, {"GET /t", Response(200, "body")}},
                   {"HEAD /t", "GET /t"},
                   std::nullopt},
        AnswerCase{"HeadUnauthorizedGetUnauthorized",
                   {{"GET /t", Response(401)}},
                   {"HEAD /t", "GET /t"},
                   "external_link.error_status"},
        AnswerCase{"HeadForbiddenGetNotFound",
                   {{"HEAD /t", Response(403)}, {"GET /t", Response(404)}},
                   {"HEAD /t", "GET /t"},
                   "external_link.error_status"},
        AnswerCase{"HeadConnectionClosedGetOk",
                   {{"HEAD /t", Response::close_connection()}, {"GET /t", Response(200)}},
                   {"HEAD /t", "GET /t"},
                   std::nullopt},
        AnswerCase{"HeadTimesOutGetOk",
                   {{"HEAD /t", Response(200).after(kNever)}, {"GET /t", Response(200)}},
                   {"HEAD /t", "GET /t"},
                   std::nullopt},
        AnswerCase{"NeverAnswers",
                   {{"GET /t", Response(200).after(kNever)}},
                   {"HEAD /t", "GET /t"},
                   "external_link.access_failed"},
        AnswerCase{"RedirectFollowed",
                   {{"GET /t", Response::redirect("/final", 301)}, {"GET /final", Response(200)}},
                   {"HEAD /t", "HEAD /final"},
                   std::nullopt},
        AnswerCase{"RedirectToNotFound",
                   {{"GET /t", Response::redirect("/gone")}},
                   {"HEAD /t", "HEAD /gone"},
                   "external_link.error_status"}),
    [](const auto& info) { return info.param.name; });

// A chain /c<n> -> /c<n-1> -> ... -> /c0, which answers 200.
void route_redirect_chain(TestHttpServer& server, int length) {
  // Starting at /c<n> costs n redirects and n + 1 requests, the last of them for /c0.
  server.route("GET", "/c0", Response(200));
  for (int i = 1; i <= length; ++i) {
    server.route("GET", "/c" + std::to_string(i),
                 Response::redirect(server.url("/c" + std::to_string(i - 1))));
  }
}

TEST(ExternalLinkAnalyzer, FollowsTenRedirectsButNotEleven) {
  TestHttpServer server;
  route_redirect_chain(server, 11);
  EXPECT_TRUE(run_page(links_to({server.url("/c10")})).keys.empty());
  // Ten redirects from /c10 down to /c1, plus the final answer of /c0.
  EXPECT_EQ(server.request_count(), 11u);

  // The checks below look at the whole log, and the first page has already asked for /c0.
  server.clear_requests();
  Checked run = run_page(links_to({server.url("/c11")}));
  EXPECT_EQ(run.keys, std::vector<std::string>{"external_link.access_failed"});
  // A broken redirect chain is not asked again with GET.
  for (const auto& request : server.requests()) EXPECT_EQ(request.method, "HEAD");
  // /c0 would be reached only by following the eleventh redirect.
  EXPECT_EQ(server.request_count("/c0"), 0u);
}

TEST(ExternalLinkAnalyzer, ClosedPortFailsAfterHeadAndGet) {
  std::string target;
  {
    // The server lives only in this block. Its port is closed when the block ends, while the
    // address copied into target remains usable.
    TestHttpServer server;
    target = server.url("/t");
  }
  Checked run = run_page(links_to({target}));
  ASSERT_EQ(run.keys, std::vector<std::string>{"external_link.access_failed"});
  EXPECT_TRUE(run.messages.front().starts_with("Failed to access external link: " + target +
                                               ". Error: error sending request"))
      << run.messages.front();
}

TEST(ExternalLinkAnalyzer, RequestsOnlyTheFirstTenTargetsInDocumentOrder) {
  TestHttpServer server;
  std::vector<std::string> urls;
  std::vector<std::string> expected;
  // Mail links and internal links come first and do not use up the ten.
  std::string html = "<a href='mailto:a@other.org'>m</a><a href='/internal'>i</a>";
  for (int i = 0; i < 12; ++i) {
    const std::string path = "/l" + std::to_string(i);
    server.route("GET", path, Response(200));
    urls.push_back(server.url(path));
    // All twelve paths have a route, but /l10 and /l11 are left out of the expected log because
    // they lie past the limit.
    if (i < 10) expected.push_back("HEAD " + path);
  }
  html += links_to(urls);
  EXPECT_TRUE(run_page(html).keys.empty());
  // Comparing the full log checks the number of requests, their order and that HEAD was enough for
  // each link.
  EXPECT_EQ(requests_of(server), expected);
}

TEST(ExternalLinkAnalyzer, RelativeLinksResolveAgainstTheBaseElement) {
  TestHttpServer server;
  server.route("GET", "/assets/doc.html", Response(200));
  // The relative link becomes external only through the base element, which moves it from
  // example.com to the test server. The slash at the end of "/assets/" matters: without it,
  // resolving doc.html would replace the last segment and give "/doc.html".
  const std::string html =
      "<head><base href='" + server.url("/assets/") + "'></head><a href='doc.html'>Doc</a>";
  EXPECT_TRUE(run_page(html).keys.empty());
  EXPECT_EQ(requests_of(server), std::vector<std::string>{"HEAD /assets/doc.html"});
}

TEST(ExternalLinkAnalyzer, RepeatedTargetIsRequestedAndReportedEachTime) {
  TestHttpServer server;
  server.route("GET", "/ok", Response(200));
  const std::string missing = server.url("/missing");
  Checked run = run_page(links_to({missing, server.url("/ok"), missing}));
  // Targets are not merged: the second link to /missing is requested again instead of reusing the
  // first answer, so each repeat would also use up one of the ten places.
  EXPECT_EQ(requests_of(server),
            (std::vector<std::string>{"HEAD /missing", "HEAD /ok", "HEAD /missing"}));
  EXPECT_EQ(run.keys,
            (std::vector<std::string>{"external_link.error_status", "external_link.error_status"}));
  EXPECT_EQ(run.messages[0], run.messages[1]);
}

TEST(ExternalLinkAnalyzer, IssuesFollowLinkOrderAcrossOutcomes) {
  TestHttpServer server;
  server.route("GET", "/ok", Response(200));
  server.route("GET", "/teapot", Response(418));
  std::string closed;
  {
    // Started while the other server is still running, so it has a different port; once it is
    // destroyed, its address refuses connections.
    TestHttpServer gone;
    closed = gone.url("/x");
  }
  // The link that works stands between the two failures and leaves no gap or entry in the issue
  // list. 418 is not among the statuses that lead to a GET, so it is reported at once.
  Checked run = run_page(links_to({server.url("/teapot"), server.url("/ok"), closed}));
  EXPECT_EQ(run.keys, (std::vector<std::string>{"external_link.error_status",
                                                "external_link.access_failed"}));
}

TEST(ExternalLinkAnalyzer, SendsTheConfiguredUserAgent) {
  TestHttpServer server;
  server.route("GET", "/t", Response(200));
  ExternalLinkRequests requests = test_requests();
  requests.user_agent = "crawl-agent/2";
  EXPECT_TRUE(run_page(links_to({server.url("/t")}), requests).keys.empty());
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "crawl-agent/2");
}

TEST(ExternalLinkAnalyzer, InvalidUserAgentStillChecksWithoutOne) {
  TestHttpServer server;
  ExternalLinkRequests requests = test_requests();
  // A line break cannot stand in an HTTP header value. The header is then left out entirely
  // instead of falling back to the default agent, and the link is still checked, as the issue for
  // /missing shows.
  requests.user_agent = "bad\nagent";
  Checked run = run_page(links_to({server.url("/missing")}), requests);
  EXPECT_EQ(run.keys, std::vector<std::string>{"external_link.error_status"});
  ASSERT_EQ(server.request_count(), 1u);
  EXPECT_EQ(server.requests()[0].header("User-Agent"), std::nullopt);
}

TEST(ExternalLinkAnalyzer, GuardRefusesInternalTargetsWithoutConnecting) {
  TestHttpServer server;
  server.route("GET", "/t", Response(200));
  // Shared between the test and the lambda, so the names can still be read after the resolver has
  // been passed on with the requests.
  auto looked_up = std::make_shared<std::vector<std::string>>();
  ExternalLinkRequests requests = test_requests();
  requests.network_guard = true;
  // The named host resolves to the loopback server, as a hostile DNS answer would.
  requests.resolver =
      std::make_shared<net_guard::GuardedResolver>([looked_up](const std::string& name) {
        looked_up->push_back(name);
        return net_guard::LookupAnswer{{*net_guard::IpAddress::parse("127.0.0.1")}, {}, true};
      });
  // Carries the server's real port, so a connection that was let through would reach the server
  // and show up in its count.
  const std::string by_name = "http://links.other.org:" + std::to_string(server.port()) + "/t";
  Checked run = run_page(links_to({server.url("/t"), by_name}), requests);

  EXPECT_EQ(run.keys, (std::vector<std::string>{"external_link.access_failed",
                                                "external_link.access_failed"}));
  for (const auto& message : run.messages) {
    EXPECT_NE(message.find("private or internal address"), std::string::npos) << message;
  }
  // The link with a literal IP address is refused without a lookup; the name is looked up once and
  // refused because of the address it yields.
  EXPECT_EQ(*looked_up, std::vector<std::string>{"links.other.org"});
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(ExternalLinkAnalyzer, RunsThroughTheAnalyzerInterface) {
  TestHttpServer server;
  AnalyzerSettings settings = AnalyzerSettings::defaults();
  // Held through the base interface to take the same path as other analyzers. The options come
  // from the default settings here, not from test_requests(), so the usual timeout applies; the
  // server answers at once.
  std::unique_ptr<Analyzer> analyzer =
      std::make_unique<ExternalLinkAnalyzer>(std::string(kPage), settings);
  auto document = base::html::Document::parse(links_to({server.url("/missing")}));
  auto result = run_on_document(*analyzer, document, *base::Url::parse(kPage));
  // The result is a variant, and get_if gives a null pointer when it holds something other than
  // the list of issues.
  const auto* issues = std::get_if<std::vector<WarningOutput>>(&result);
  ASSERT_NE(issues, nullptr);
  ASSERT_EQ(issues->size(), 1u);
  EXPECT_EQ(issues->front().key, "external_link.error_status");
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "Tarvelin/1.0");
}

}  // namespace
}  // namespace tarvelin
