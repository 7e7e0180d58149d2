#include "quarnel/crawler/sitemap_walk.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/unicode.h"
#include "base/url.h"
#include "quarnel/crawler/browser_crawler.h"
#include "quarnel/crawler/request_crawler.h"
#include "quarnel/crawler/robots_cache.h"
#include "quarnel/crawler/sitemap_reader.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kBrowserLogTarget = "tarvelin_lib::quarnel::crawler::browser_crawler";

void browser_record(std::string_view text) { log_record(LogLevel::kInfo, kBrowserLogTarget, text); }

// Appends listed page URLs to the crawl's URL stack, at most kMaxSitemapUrls over one sitemap
// crawl. An absolute URL is appended in its serialised form, the text the crawl requests and
// stores, as links found on pages are; one of another scheme than http and https is never
// requested, so it is dropped. A text that is no absolute URL is appended as listed. A URL
// already visited is dropped; one not yet visited is appended even when it is already waiting
// (the URL loop drops repeats when it takes them).
class PageUrlQueue {
 public:
  explicit PageUrlQueue(CrawlerState& state) : state_(state) {}

  // Appends `listed` unless it was visited, is of another scheme or the limit is reached; true
  // when appended.
  bool admit(std::string listed) {
    if (const std::optional<base::Url> url = base::Url::parse(listed)) {
      if (url->scheme() != "http" && url->scheme() != "https") return false;
      listed = url->href();
    }
    if (state_.visited_urls->read()->contains(listed)) return false;
    if (queued_ == kMaxSitemapUrls) {
      ++over_limit_;
      return false;
    }
    state_.url_stack->write()->push_back(std::move(listed));
    ++queued_;
    return true;
  }

  // Reports the URLs of `sitemap` that the limit kept out, once per sitemap.
  void report_limit(std::string_view sitemap) {
    if (over_limit_ == 0) return;
    log_record(LogLevel::kWarn, kSitemapLogTarget,
               "Sitemap URL limit reached: " + std::to_string(over_limit_) + " URLs listed in " +
                   std::string(sitemap) + " were not queued (at most " +
                   std::to_string(kMaxSitemapUrls) + " per crawl)");
    over_limit_ = 0;
  }

 private:
  CrawlerState& state_;
  std::size_t queued_ = 0;
  std::size_t over_limit_ = 0;
};

// The sitemaps still to read, taken last in, first out, each text at most once.
class SitemapStack {
 public:
  explicit SitemapStack(std::string start) { pending_.push_back(std::move(start)); }

  // The next sitemap not read before, marked as read; none when the stack is exhausted.
  std::optional<std::string> take() {
    while (!pending_.empty()) {
      std::string next = std::move(pending_.back());
      pending_.pop_back();
      if (taken_.insert(next).second) return next;
    }
    return std::nullopt;
  }

  // Pushes a nested sitemap. One already read is left out at once (it would be dropped when
  // taken), and so is any beyond kMaxSitemaps read or waiting.
  void push(std::string sitemap) {
    if (taken_.contains(sitemap)) return;
    if (taken_.size() + pending_.size() >= kMaxSitemaps) {
      ++over_limit_;
      return;
    }
    pending_.push_back(std::move(sitemap));
  }

  void report_limit(std::string_view sitemap) {
    if (over_limit_ == 0) return;
    log_record(LogLevel::kWarn, kSitemapLogTarget,
               "Sitemap limit reached: " + std::to_string(over_limit_) +
                   " nested sitemaps listed in " + std::string(sitemap) +
                   " will not be read (at most " + std::to_string(kMaxSitemaps) + " per crawl)");
    over_limit_ = 0;
  }

 private:
  std::vector<std::string> pending_;
  std::unordered_set<std::string> taken_;
  std::size_t over_limit_ = 0;
};

// Reads one sitemap of the request kind and queues what it lists; every failure is logged
// and ends only this sitemap.
void read_request_sitemap(RequestCrawler& crawler, const std::string& sitemap,
                          SitemapStack& sitemaps, PageUrlQueue& pages) {
  log_info_with("log.fetching_sitemap", {{"url", sitemap}});
  const SitemapResult<std::string> text = fetch_url_text(crawler, sitemap);
  if (!text) {
    log_error_with("log.sitemap_fetch_failed", {{"error", text.error().message}});
    return;
  }
  log_info_with("log.sitemap_fetched", {{"length", std::to_string(text->size())}});
  log_info("log.parsing_sitemap");
  auto listed = parse_sitemap_locs(*text);
  if (!listed) {
    log_error_with("log.sitemap_parse_failed", {{"error", listed.error().message}});
    return;
  }
  log_info_with("log.sitemap_parsed", {{"count", std::to_string(listed->size())}});
  log_info("log.adding_urls_to_stack");
  std::size_t added = 0;
  for (std::string& url : *listed) {
    if (is_nested_sitemap(url)) {
      sitemaps.push(std::move(url));
    } else if (pages.admit(std::move(url))) {
      ++added;
    }
  }
  log_info_with("log.urls_added_to_stack", {{"count", std::to_string(added)}});
  sitemaps.report_limit(sitemap);
  pages.report_limit(sitemap);
}

}  // namespace

bool is_nested_sitemap(std::string_view listed) {
  // No other character lower-cases to ".xml", and the URL parser decodes nothing in a path,
  // so a text without it in ASCII letters of either case cannot end with it.
  static constexpr std::string_view kSuffix = ".xml";
  const auto holds_suffix =
      std::search(listed.begin(), listed.end(), kSuffix.begin(), kSuffix.end(),
                  [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
  if (holds_suffix == listed.end()) return false;
  const std::optional<base::Url> url = base::Url::parse(listed);
  const std::string lowered = base::to_lower(url ? url->pathname() : listed);
  return lowered.ends_with(kSuffix);
}

SitemapResult<http::HttpClient> queue_sitemap_urls(RequestCrawler& crawler,
                                                   std::string_view start_url) {
  http::HttpResult<http::HttpClient> client = crawler.guard_setup_error();
  if (!client) return SitemapError{client.error().message()};
  log_info_with("log.extracting_domain", {{"url", start_url}});
  std::optional<std::string> base_domain = url_host_port(start_url);
  if (!base_domain) return SitemapError{translate("log.invalid_sitemap_url")};
  log_info_with("log.extracted_domain", {{"domain", *base_domain}});
  CrawlerState& state = crawler.state();
  state.base_domain->put(std::move(*base_domain));
  // Loaded for the pages to come; the sitemap itself is read whatever robots.txt says.
  fetch_robots(*state.robots_cache, start_url);

  SitemapStack sitemaps{std::string(start_url)};
  PageUrlQueue pages(state);
  while (const std::optional<std::string> sitemap = sitemaps.take()) {
    read_request_sitemap(crawler, *sitemap, sitemaps, pages);
  }
  return std::move(client).value();
}

SitemapResult<void> queue_sitemap_urls(BrowserCrawler& crawler, std::string_view start_url) {
  browser_record("BrowserCrawler: Attempting to extract domain from " + std::string(start_url));
  std::optional<std::string> base_domain = url_host_port(start_url);
  if (!base_domain) return SitemapError{"Invalid sitemap URL"};
  browser_record("Extracted domain: " + *base_domain);
  CrawlerState& state = crawler.state;
  state.base_domain->put(std::move(*base_domain));
  fetch_robots(*state.robots_cache, start_url);

  browser_record("Fetching sitemap...");
  const SitemapResult<std::string> text = fetch_browser_sitemap_text(crawler, start_url);
  if (!text) return text.error();
  browser_record("Successfully fetched sitemap. Content length: " + std::to_string(text->size()));
  browser_record("Parsing sitemap...");
  auto listed = parse_sitemap_locs(*text);
  if (!listed) {
    browser_record("Failed to parse sitemap: " + listed.error().message);
    return SitemapError{listed.error().message};
  }
  browser_record("Successfully parsed sitemap. Found " + std::to_string(listed->size()) + " URLs");
  browser_record("Adding URLs to stack...");
  PageUrlQueue pages(state);
  std::size_t added = 0;
  for (std::string& url : *listed) {
    if (is_nested_sitemap(url)) {
      browser_record("Skipping nested sitemap in BrowserCrawler (recursion not supported): " + url);
    } else if (pages.admit(std::move(url))) {
      ++added;
    }
  }
  browser_record("Added " + std::to_string(added) + " new URLs to stack");
  pages.report_limit(start_url);
  return {};
}

}  // namespace tarvelin::crawler
