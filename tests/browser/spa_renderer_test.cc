/*
 * Drives the renderer with a real browser against a local HTTP server and checks the HTML, the
 * final URL and the log it produces. The fixture points the log at a file in a temporary folder,
 * and tests read it back once their renderers are done. One test works below the renderer, on a
 * tab of its own, to reach the retry of the extraction step. The script texts are compared without
 * a browser.
 */
#include "quarnel/spa_renderer/spa_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/log/log_file_setting.h"
#include "quarnel/spa_renderer/spa_scripts.h"
#include "support/browser_check.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvelin::spa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using testing::Response;
using Texts = std::vector<std::string>;

// The scripts' lines, each with its indentation, between a leading line break and a trailing
// line break plus 12 blanks.
TEST(SpaScripts, AreTheExactTexts) {
  // The sizes catch a change anywhere in the texts, blanks included, that the checks of their
  // beginnings and ends would miss.
  EXPECT_EQ(kLoadWaitScript.size(), 544u);
  EXPECT_EQ(kOuterHtmlScript.size(), 247u);
  EXPECT_TRUE(kLoadWaitScript.starts_with("\n            new Promise((resolve) => {\n"));
  EXPECT_TRUE(kLoadWaitScript.ends_with("\n            });\n            "));
  EXPECT_NE(kLoadWaitScript.find(
                "\n                    setTimeout(resolve, 2000); // Give 2s for any post-load "
                "activity\n"),
            std::string_view::npos);
  EXPECT_TRUE(kOuterHtmlScript.starts_with("\n            (() => {\n"));
  EXPECT_TRUE(kOuterHtmlScript.ends_with("\n            })()\n            "));
}

// The two waits are cut to keep the tests short, while the launch gets a full minute because one
// test starts several browsers at once.
RendererSettings quick_settings() {
  RendererSettings settings;
  settings.timeouts.launch = std::chrono::seconds(60);
  settings.network_wait = std::chrono::milliseconds(100);
  settings.extraction_pause = std::chrono::milliseconds(200);
  return settings;
}

class SpaRendererTest : public ::testing::Test {
 protected:
  // The browser check comes first, so a skipped test never changes the log setting.
  void SetUp() override {
    TARVELIN_REQUIRE_BROWSER_OR_SKIP();
    ASSERT_TRUE(set_log_file_setting(log_path_));
  }
  // The setting is not tied to the fixture, whereas the folder holding the log is, so it is reset
  // before that folder's owner is destroyed.
  void TearDown() override { set_log_file_setting(""); }

  Texts records(std::string_view target) const { return log_records(log_path_, target); }

  testing::TestHttpServer site_;
  testing::TempDir dir_;
  // Has to stay below dir_: members are initialised in the order they are declared, and this one
  // calls dir_.
  std::string log_path_ = dir_.file("render.log").string();
};

TEST_F(SpaRendererTest, RendersTheDocumentThePagesScriptBuilt) {
  site_.route("GET", "/app",
              Response::html("<html><head><title>Shell</title></head><body><main id=\"app\"></main>"
                             "<script>document.getElementById('app').innerHTML = "
                             "'<h1>Built by script</h1><a href=\"/next\">next</a>';</script>"
                             "</body></html>"));
  const std::string url = site_.url("/app");
  {
    // The renderer lives in an inner block because "Cleaning up renderer" is logged when it ends,
    // and the log is read after that.
    auto renderer = SpaRenderer::create("RendererTest/1.0", quick_settings());
    ASSERT_TRUE(renderer) << renderer.error().message;
    auto rendered = renderer->render_page(url);
    ASSERT_TRUE(rendered) << rendered.error().message;
    EXPECT_THAT(rendered->html, HasSubstr("<h1>Built by script</h1><a href=\"/next\">next</a>"));
    EXPECT_THAT(rendered->html, ::testing::StartsWith("<html><head><title>Shell</title>"));
    // No final URL means that the page stayed on the document it was asked for.
    EXPECT_EQ(rendered->final_url, std::nullopt);
  }
  // Stops the test when nothing was requested, as the next line reads the first request.
  ASSERT_GE(site_.request_count("/app"), 1u);
  EXPECT_EQ(site_.requests()[0].header("User-Agent"), "RendererTest/1.0");
  // ElementsAre demands exactly these records in this order, so an added or moved log line fails
  // here. Only the time to first byte varies and is matched by a pattern.
  EXPECT_THAT(
      records(kLogTarget),
      ElementsAre("Starting page load for: " + url, "Navigating to URL",
                  MatchesRegex("TTFB for " + url + ": [0-9]+ ms"), "Initial navigation complete",
                  "Waiting for body element", "Body element found", "Waiting for network idle",
                  "Load event complete, waiting for network", "Network wait complete",
                  "Extracting DOM content", "DOM content extracted successfully", "Tab closed",
                  "Cleaning up renderer"));
}

struct NavigationCase {
  std::string name;
  std::string path;
  std::string body;
  std::optional<std::string> final_path;  // none: the page stays on its document
  std::string content;                    // in the rendered document
};

// The renderer follows the navigations a page starts itself, before its load, during the waits
// or in a chain of exactly the five it allows, and renders the document they lead to. Moving
// within the document is no navigation.
TEST_F(SpaRendererTest, FollowsThePagesOwnNavigationsToTheDocumentTheyLeadTo) {
  // In the chain, "/chain" has no query, so n is 0 and it leaves for "?1"; "?1" to "?4" each go
  // one further, and "?5" writes the heading after five navigations. The late script leaves 300 ms
  // after the load event, inside the two seconds the load script still waits. The last page
  // changes its URL by hash and pushState, yet no final URL is expected.
  const std::vector<NavigationCase> cases = {
      {"meta refresh", "/meta",
       "<html><head><meta http-equiv=\"refresh\" content=\"0;url=/app\"></head>"
       "<body>leaving</body></html>",
       "/app", "<h1>App</h1>"},
      {"script before load", "/script",
       "<html><head><script>location.replace('/app')</script></head><body>leaving</body></html>",
       "/app", "<h1>App</h1>"},
      {"script while settling", "/late",
       "<html><body>leaving<script>addEventListener('load', () => setTimeout(() => "
       "{ location.href = '/app'; }, 300))</script></body></html>",
       "/app", "<h1>App</h1>"},
      {"five in a row", "/chain",
       "<html><body><script>const n = Number(location.search.slice(1));"
       "if (n < 5) location.replace('/chain?' + (n + 1));"
       "else document.body.innerHTML = '<h1>End of chain</h1>';</script></body></html>",
       "/chain?5", "<h1>End of chain</h1>"},
      {"within the document", "/inside",
       "<html><body><h1>Inside</h1><script>location.hash = 'part';"
       "history.pushState({}, '', '/inside/moved');</script></body></html>",
       std::nullopt, "<h1>Inside</h1>"},
  };
  site_.route("GET", "/app", Response::html("<html><body><h1>App</h1></body></html>"));
  for (const NavigationCase& c : cases) site_.route("GET", c.path, Response::html(c.body));

  // Declared after the cases on purpose: the tasks hold references to them, and a future from
  // std::async waits for its task when destroyed. A failed assertion below therefore leaves no
  // task with a dangling reference.
  std::vector<std::future<browser::BrowserResult<RenderedPage>>> renders;
  for (const NavigationCase& c : cases) {
    renders.push_back(std::async(std::launch::async, [this, &c] {
      auto renderer = SpaRenderer::create("RendererTest/1.0", quick_settings());
      // The error is wrapped explicitly because both returns of the lambda must have the same
      // type.
      if (!renderer) return browser::BrowserResult<RenderedPage>(std::move(renderer).error());
      return renderer->render_page(site_.url(c.path));
    }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const NavigationCase& c = cases[i];
    SCOPED_TRACE(c.name);
    auto rendered = renders[i].get();
    ASSERT_TRUE(rendered) << rendered.error().message;
    EXPECT_THAT(rendered->html, HasSubstr(c.content));
    EXPECT_EQ(rendered->final_url,
              c.final_path ? std::optional(site_.url(*c.final_path)) : std::nullopt);
  }
  // The renderers share one log, whose records may interleave, so the test looks for a single
  // record instead of a sequence.
  EXPECT_THAT(records(kLogTarget),
              ::testing::Contains("Rendering the document the page navigated to: " +
                                  site_.url("/chain?5")));
}

// Taking the document is the one step that is tried again: three times, a pause apart, and
// the last attempt's error is the result.
TEST_F(SpaRendererTest, ExtractionTriesAgainThenGivesTheLastError) {
  site_.route("GET", "/", Response::html("<body>gone soon</body>"));
  auto launched = browser::Browser::launch({});
  ASSERT_TRUE(launched) << launched.error().message;
  auto tab = launched->new_tab();
  ASSERT_TRUE(tab) << tab.error().message;
  ASSERT_TRUE(tab->navigate(site_.url("/")));
  ASSERT_TRUE(tab->wait_until_navigated());
  // With the root element gone, the extraction script meets null on each attempt, so all of them
  // fail in the same way.
  ASSERT_TRUE(tab->evaluate("document.documentElement.remove()", false));

  const auto start = std::chrono::steady_clock::now();
  auto html = extract_dom_html(*tab, 3, std::chrono::milliseconds(200));
  ASSERT_FALSE(html);
  // Three attempts have two pauses between them: 2 x 200 ms = 400 ms at least.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_THAT(html.error().message,
              ::testing::StartsWith("The page's script failed: TypeError: Cannot read properties "
                                    "of null"));

  // With zero attempts there is no last error to pass on, so the fixed message is the result.
  auto none = extract_dom_html(*tab, 0, std::chrono::milliseconds(200));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, kDomNotFound);
}

}  // namespace
}  // namespace tarvelin::spa
