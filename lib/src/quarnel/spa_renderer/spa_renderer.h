// The renderer of the browser crawler: one headless browser, launched for one page, which loads
// the page in a new tab, waits until it has loaded and settled, and takes the rendered document
// as HTML. Its progress goes to the log file under "tarvelin_lib::quarnel::spa_renderer".
//
// A page that takes the tab to another document by itself while the renderer waits for it (a
// script setting the location, a meta refresh) is followed, up to kMaxPageNavigations times:
// the waits start again for the new document, and the last one is rendered. A page that
// navigates more often, or once more after the waits, fails the render.
//
// Rendering blocks the calling thread throughout; every wait in it is bounded (the controller's
// time-outs, the body wait, and the fixed pauses, each at most once per document).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/browser/browser.h"

namespace tarvelin::spa {

inline constexpr std::string_view kLogTarget = "tarvelin_lib::quarnel::spa_renderer";
// The error of a document that yields no HTML.
inline constexpr std::string_view kDomNotFound = "Could not extract DOM content";
// The navigations a page may start itself that the renderer follows.
inline constexpr unsigned kMaxPageNavigations = 5;

// How long the renderer waits; a crawl uses the defaults, tests shorten them.
struct RendererSettings {
  browser::BrowserTimeouts timeouts;
  // The browser program; found by the controller when absent.
  std::optional<std::filesystem::path> executable;
  // The longest wait for the page's body element.
  std::chrono::milliseconds body_timeout{30000};
  // The pause after the page has settled, for its last requests.
  std::chrono::milliseconds network_wait{2000};
  // The pause between two attempts to take the document.
  std::chrono::milliseconds extraction_pause{1000};
};

struct RenderedPage {
  std::string html;
  // From asking the tab to load the page to the browser taking the navigation.
  std::uint64_t ttfb_millis = 0;
  // The URL of the rendered document when the page navigated to another one by itself.
  std::optional<std::string> final_url;
};

class SpaRenderer {
 public:
  // Launches a browser whose only extra argument is "--user-agent={user_agent}".
  static browser::BrowserResult<SpaRenderer> create(std::string_view user_agent,
                                                    const RendererSettings& settings = {});

  SpaRenderer(SpaRenderer&& other) noexcept;
  SpaRenderer& operator=(SpaRenderer&& other) = delete;
  // Logs "Cleaning up renderer" and ends the browser with every process it started.
  ~SpaRenderer();

  // Opens a tab, loads `url`, waits for it (load event, body, the page's own settling script,
  // the network pause; again for each document the page navigates to by itself), takes its
  // HTML and closes the tab.
  browser::BrowserResult<RenderedPage> render_page(std::string_view url);

  const browser::Browser& browser() const { return *browser_; }

 private:
  SpaRenderer(browser::Browser browser, const RendererSettings& settings)
      : browser_(std::move(browser)), settings_(settings) {}

  // How the waits for one document ended: it settled, or the page navigated to another.
  enum class Settled { kYes, kNavigated };
  // The load event, the body, the settling script and the network pause of the tab's document.
  browser::BrowserResult<Settled> wait_for_document(browser::Tab& tab);

  std::optional<browser::Browser> browser_;  // empty once moved from
  RendererSettings settings_;
};

// Evaluates the outer-HTML script up to `attempts` times, `pause` apart, until it yields a
// text. Fails with the last attempt's error: kDomNotFound for a document without HTML, else
// the controller's; with no attempt at all, kDomNotFound.
browser::BrowserResult<std::string> extract_dom_html(browser::Tab& tab, unsigned attempts,
                                                     std::chrono::milliseconds pause);

}  // namespace tarvelin::spa
