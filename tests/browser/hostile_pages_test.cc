// Pages that would hold a renderer forever, or take it from document to document without end,
// end their render with an error within its bound, and no process of their browser is left once
// the renderer is gone.
// The cases run side by side, each with its own browser, to keep the suite short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "quarnel/spa_renderer/spa_renderer.h"
#include "support/browser_check.h"
#include "support/http_server.h"

namespace tarvelin::spa {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::Response;

// The page waits are short; DevTools commands keep their default time-out, since several
// browsers start side by side on a machine that may be busy.
constexpr milliseconds kPageTimeout{2000};
// What a busy machine may add to a bound: opening the tab, the DevTools round trips, ending
// the browser. The error text names the wait that ended each render; the time only shows that
// none ran on to the site's own delays (minutes).
constexpr milliseconds kSlack{30000};

RendererSettings short_settings() {
  RendererSettings settings;
  settings.timeouts.launch = std::chrono::seconds(60);
  settings.timeouts.load = kPageTimeout;
  settings.body_timeout = kPageTimeout;
  settings.network_wait = milliseconds(100);
  settings.extraction_pause = milliseconds(100);
  return settings;
}

struct HostileCase {
  std::string name;
  std::string path;
  std::string body;
  std::string error;  // the start of the render's error; "{url}" stands for the page's URL
  milliseconds bound;
};

// How one render ended, and what its browser left.
struct Outcome {
  std::string error;
  milliseconds took{0};
  std::vector<pid_t> left;
  bool folder_left = true;
};

// Launches a renderer, renders `url` (calling `meanwhile` with the browser's process id while
// the render runs), and ends the renderer.
Outcome render_and_end(const std::string& url,
                       const std::function<void(pid_t)>& meanwhile = nullptr) {
  Outcome outcome;
  auto renderer = SpaRenderer::create("HostileTest/1.0", short_settings());
  if (!renderer) {
    outcome.error = "launch failed: " + renderer.error().message;
    return outcome;
  }
  const pid_t pid = renderer->browser().process_id();
  const std::filesystem::path folder = renderer->browser().folder();
  const auto start = steady_clock::now();
  auto rendering = std::async(std::launch::async, [&] { return renderer->render_page(url); });
  if (meanwhile) meanwhile(pid);
  auto rendered = rendering.get();
  outcome.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  outcome.error = rendered ? "rendered" : rendered.error().message;
  { SpaRenderer ended = std::move(*renderer); }
  outcome.left = testing::live_browser_processes(pid, folder.string());
  outcome.folder_left = std::filesystem::exists(folder);
  return outcome;
}

class HostilePagesTest : public ::testing::Test {
 protected:
  void SetUp() override { TARVELIN_REQUIRE_BROWSER_OR_SKIP(); }

  testing::TestHttpServer site_;
};

TEST_F(HostilePagesTest, EndTheirRenderWithinTheirBoundAndLeaveNoProcess) {
  site_.route("GET", "/hang", Response(200, "never").after(std::chrono::minutes(5)));
  const std::vector<HostileCase> cases = {
      {"never finishes loading", "/unloaded", "<body>x<img src=\"/hang\"></body>",
       "Timed out after 2000 ms waiting for {url} to finish loading", kPageTimeout},
      // Its text reaches the log without control characters, cut to its first 200 bytes
      // between two characters.
      {"opens a dialog", "/dialog",
       "<body>x<script>alert('Subscribe\\nnow' + '\\u00e9'.repeat(150))</script></body>",
       "The page opened a JavaScript alert dialog: \"Subscribe now\u00e9\u00e9", milliseconds(0)},
      // Each document leaves for the next one while the renderer waits for it to settle: the
      // renderer follows five of them and fails at the sixth.
      {"navigates forever", "/away",
       "<body>x<script>setTimeout(() => { location.href = '/away?' + "
       "(Number(location.search.slice(1)) + 1); }, 300)</script></body>",
       "The page navigated away from {url} to {url}?", milliseconds(0)},
      // The loop holds the page from the load event on: whichever page wait meets it first
      // times out.
      {"spins in a script loop", "/spin",
       "<body>x<script>addEventListener('load', () => { for (;;) {} })</script></body>",
       "Timed out after 2000 ms waiting for ", kPageTimeout},
  };
  for (const HostileCase& hostile : cases) {
    site_.route("GET", hostile.path, Response::html(hostile.body));
  }

  std::vector<std::future<Outcome>> renders;
  for (const HostileCase& hostile : cases) {
    renders.push_back(std::async(
        std::launch::async, [this, &hostile] { return render_and_end(site_.url(hostile.path)); }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const HostileCase& hostile = cases[i];
    const Outcome outcome = renders[i].get();
    SCOPED_TRACE(hostile.name);
    std::string expected = hostile.error;
    for (auto at = expected.find("{url}"); at != std::string::npos; at = expected.find("{url}")) {
      expected.replace(at, 5, site_.url(hostile.path));
    }
    EXPECT_THAT(outcome.error, ::testing::StartsWith(expected));
    EXPECT_TRUE(base::is_valid_utf8(outcome.error)) << ::testing::PrintToString(outcome.error);
    EXPECT_LT(outcome.took, hostile.bound + kSlack);
    EXPECT_THAT(outcome.left, ::testing::IsEmpty());
    EXPECT_FALSE(outcome.folder_left);
  }
}

TEST_F(HostilePagesTest, ABrowserKilledMidPageEndsTheRenderAtOnce) {
  site_.route("GET", "/slow", Response::html("<body>late</body>").after(std::chrono::minutes(5)));
  const Outcome outcome = render_and_end(site_.url("/slow"), [this](pid_t browser) {
    ASSERT_TRUE(site_.wait_for_requests(1, std::chrono::seconds(30)));
    ::kill(browser, SIGKILL);
  });
  EXPECT_EQ(outcome.error, "The browser closed its DevTools connection");
  EXPECT_LT(outcome.took, kSlack);
  EXPECT_THAT(outcome.left, ::testing::IsEmpty());
  EXPECT_FALSE(outcome.folder_left);
}

}  // namespace
}  // namespace tarvelin::spa
