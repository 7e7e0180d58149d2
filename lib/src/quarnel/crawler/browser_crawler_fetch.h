// The browser crawler's fetch: the page rendered in a headless browser launched for it alone,
// and the same URL fetched once more with a plain GET, so the page can be compared with what a
// client without a browser sees.
//
// fetch_rendered_page blocks its thread for the whole fetch (the browser's steps and the GET):
// the URL loop runs it on a worker of the crawl's pool. No browser process outlives it, on any
// path.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/crawler/fetch_envelope.h"
#include "quarnel/spa_renderer/spa_renderer.h"

namespace tarvelin::crawler {

inline constexpr std::string_view kBrowserCrawlerLogTarget =
    "tarvelin_lib::quarnel::crawler::browser_crawler";

// What tests may shorten; a crawl uses the defaults.
struct BrowserFetchSettings {
  spa::RendererSettings renderer;
  // The plain GET of the unrendered page, whole.
  std::chrono::milliseconds get_timeout{30000};
};

// Renders `url` with "--user-agent={user_agent}" and writes the envelope: "__ttfb_millis" (up
// to the browser taking the navigation), "__total_load_time_millis" (from the launched browser
// to the closed tab, without the GET), "__content" (the rendered HTML), "__location" (the URL of
// the rendered document, when the page navigated to another one by itself) and, when the plain
// GET read a body of at most 10 MiB whatever its status, "__raw_content" (that body as UTF-8,
// each invalid sequence replaced). Never "__status_code". Fails when the browser cannot be
// started or the page cannot be rendered, or for a URL that is not http, https or file.
FetchResult fetch_rendered_page(std::string_view user_agent, std::string_view url,
                                const BrowserFetchSettings& settings = {});

// The page as a client without a browser gets it: one GET through a new client with the
// defaults and `user_agent`, without the network guard. The body whatever the status, as UTF-8
// with each invalid sequence replaced; nothing when no answer came (logged) or its body could
// not be read or is over 10 MiB (not logged).
std::optional<std::string> fetch_unrendered_html(std::string_view user_agent, std::string_view url,
                                                 std::chrono::milliseconds timeout);

}  // namespace tarvelin::crawler
