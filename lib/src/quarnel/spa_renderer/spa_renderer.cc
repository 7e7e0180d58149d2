/*
 * Takes one browser from launch to rendered HTML. A renderer exists only once its browser has
 * launched; each render then opens a tab, navigates, repeats the document waits until one round
 * ends without a navigation, and reads the HTML. The tab's count of followed navigations links
 * these steps: it tells a page that moved on from a wait that failed. Errors travel back as
 * results, and the first one that is not explained by a navigation ends the render.
 */
#include "quarnel/spa_renderer/spa_renderer.h"

#include <thread>
#include <utility>

#include "quarnel/log/log_facade.h"
#include "quarnel/spa_renderer/spa_scripts.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::spa {
namespace {

using browser::BrowserError;
using browser::BrowserResult;

constexpr std::string_view kBodySelector = "body";
constexpr unsigned kExtractionAttempts = 3;

void log_info(const std::string& message) {
  if (log_enabled(LogLevel::kInfo)) log_record(LogLevel::kInfo, kLogTarget, message);
}

// The steady clock never runs backwards, so the difference is not negative and the unsigned cast
// keeps its value. Fractions are dropped: 1999 microseconds count as 1.
std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

BrowserResult<SpaRenderer> SpaRenderer::create(std::string_view user_agent,
                                               const RendererSettings& settings) {
  browser::LaunchOptions options;
  options.arguments.push_back("--user-agent=" + std::string(user_agent));
  options.executable = settings.executable;
  options.timeouts = settings.timeouts;
  auto launched = browser::Browser::launch(options);
  if (!launched) return std::move(launched).error();
  return SpaRenderer(std::move(*launched), settings);
}

SpaRenderer::SpaRenderer(SpaRenderer&& other) noexcept
    : browser_(std::exchange(other.browser_, std::nullopt)), settings_(other.settings_) {}

SpaRenderer::~SpaRenderer() {
  if (!browser_) return;
  log_info("Cleaning up renderer");
  browser_.reset();
}

BrowserResult<RenderedPage> SpaRenderer::render_page(std::string_view url) {
  const std::string page(url);
  log_info("Starting page load for: " + page);
  // Needs a renderer that has not been moved from, since browser_ is dereferenced unchecked.
  auto opened = browser_->new_tab();
  if (!opened) return std::move(opened).error();
  browser::Tab& tab = *opened;
  // Set before navigating, so that the limit already holds when the page's first script runs.
  tab.follow_navigations(kMaxPageNavigations);

  const auto navigation_start = std::chrono::steady_clock::now();
  log_info("Navigating to URL");
  if (auto navigated = tab.navigate(url); !navigated) return std::move(navigated).error();
  RenderedPage rendered;
  // Taken before the document waits, so load time and the fixed pauses do not count.
  rendered.ttfb_millis = millis_since(navigation_start);
  log_info("TTFB for " + page + ": " + std::to_string(rendered.ttfb_millis) + " ms");

  // Each further round needs a newly followed navigation, so a limit of 5 allows at most six
  // rounds.
  for (;;) {
    auto settled = wait_for_document(tab);
    if (!settled) return std::move(settled).error();
    if (*settled == Settled::kYes) break;
    log_info("The page navigated, waiting for its new document");
  }
  // The page stays on the document now rendered: a navigation from here on fails the render.
  tab.follow_navigations(0);
  // The requested URL is compared without its fragment, "/a#top" as "/a". A page that navigated
  // back to the requested document therefore leaves final_url empty.
  if (tab.followed_navigations() > 0 && tab.document_url() != strip_fragment(url)) {
    rendered.final_url = tab.document_url();
    log_info("Rendering the document the page navigated to: " + tab.document_url());
  }

  log_info("Extracting DOM content");
  auto html = extract_dom_html(tab, kExtractionAttempts, settings_.extraction_pause);
  if (!html) return std::move(html).error();
  log_info("DOM content extracted successfully");
  rendered.html = std::move(*html);

  // A failed close fails the render even though the HTML has been taken.
  if (auto closed = tab.close(true); !closed) return std::move(closed).error();
  log_info("Tab closed");
  return rendered;
}

BrowserResult<SpaRenderer::Settled> SpaRenderer::wait_for_document(browser::Tab& tab) {
  // Follows the page's navigations up to the load of the document they lead to.
  if (auto loaded = tab.wait_until_navigated(); !loaded) return std::move(loaded).error();
  log_info("Initial navigation complete");
  // Read after the load wait: navigations followed during it led to the document now loaded, and
  // an earlier count would send that document through another round.
  const unsigned navigations = tab.followed_navigations();
  // A wait that fails because the page left its document is no failure of the page: the next
  // round waits for the new document.
  const auto failed = [&](BrowserError error) -> BrowserResult<Settled> {
    if (tab.followed_navigations() != navigations) return Settled::kNavigated;
    return error;
  };

  log_info("Waiting for body element");
  if (auto body = tab.wait_for_element(kBodySelector, settings_.body_timeout); !body) {
    return failed(std::move(body).error());
  }
  log_info("Body element found");

  log_info("Waiting for network idle");
  if (auto script = tab.evaluate(kLoadWaitScript, true); !script) {
    return failed(std::move(script).error());
  }
  log_info("Load event complete, waiting for network");
  if (auto paused = tab.pause(settings_.network_wait); !paused) {
    return failed(std::move(paused).error());
  }
  log_info("Network wait complete");
  // Catches a navigation that made none of the waits fail.
  return tab.followed_navigations() == navigations ? Settled::kYes : Settled::kNavigated;
}

BrowserResult<std::string> extract_dom_html(browser::Tab& tab, unsigned attempts,
                                            std::chrono::milliseconds pause) {
  BrowserError last{std::string(kDomNotFound)};
  for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
    auto value = tab.evaluate(kOuterHtmlScript, false);
    if (value && value->text) return std::move(*value->text);
    last = value ? BrowserError{std::string(kDomNotFound)} : std::move(value).error();
    // No pause follows the last attempt: three attempts at 1000 ms sleep 2 seconds at most.
    if (attempt < attempts) std::this_thread::sleep_for(pause);
  }
  return last;
}

}  // namespace tarvelin::spa
