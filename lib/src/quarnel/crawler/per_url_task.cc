#include "quarnel/crawler/per_url_task.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "base/ascii_case.h"
#include "base/digest.h"
#include "base/url.h"
#include "base/version.h"
#include "quarnel/crawler/crawl_config_text.h"
#include "quarnel/crawler/robots_blocked.h"
#include "quarnel/http/head_refusal.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/net_guard/url_target.h"
#include "quarnel/storage/statements_pages.h"
#include "quarnel/utils/url_helpers.h"

namespace tarvelin::crawler {
namespace {

constexpr int kExternalLinkAttempts = 3;
constexpr std::chrono::milliseconds kExternalLinkPause{100};
constexpr std::uint16_t kStatusWithoutHead = 200;

bool is_visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte <= 0x7e) || byte == '\t';
  });
}

std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view trim_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

std::string crawl_config_of(const PageTaskInput& input) {
  return crawl_config_text(input.concurrent_requests,
                           input.analyzer_settings->disable_external_links);
}

std::optional<std::string> segment_of(const PageTaskInput& input, std::string_view url) {
  return segment_for_url(*input.segments, url);
}

void log_page_error(std::string_view url, std::string_view error) {
  log_error_with("log.page_analysis_error", {{"url", url}, {"error", error}});
}

// Where the answer to the check of an external link redirects, which the crawl does not follow:
// enough to tell a start URL whose redirects leave the site and come back.
std::optional<std::string> checked_redirect(const PageTaskInput& input,
                                            const http::ResponseHead& head) {
  if (head.status < 300 || head.status > 399) return std::nullopt;
  const auto location = head.header("Location");
  const auto url = base::Url::parse(input.url);
  if (!location || !url) return std::nullopt;
  const auto target = url->join(*location);
  if (!target) return std::nullopt;
  return std::string(strip_fragment(target->href()));
}

// A row with the link's status and nothing else; a missing session or a failed insert stores
// nothing and says nothing.
void store_external_link(const PageTaskInput& input, std::uint16_t status) {
  const auto database = input.session.database->read();
  const auto session_id = input.session.session_id->read();
  if (!*database || !*session_id) return;
  const auto row = storage::PageRecord::create(
      input.url, {}, {}, {}, status, crawl_config_of(input), kLibraryVersion, std::nullopt,
      std::nullopt, segment_of(input, input.url));
  static_cast<void>(storage::insert_page(**database, row, **session_id));
}

// The status of a link whose server refused HEAD, from one GET whose body is never read; the
// HEAD's when the GET gets no answer.
HeadStep check_external_link_with_get(const PageTaskInput& input, std::uint16_t head_status) {
  auto answer = input.client.send(http::head_only_get(input.url));
  if (!answer && answer.error().is_shortage()) {
    return PageTaskError{answer.error().message(), true};
  }
  if (!answer) {
    store_external_link(input, head_status);
    return NoPage{};
  }
  store_external_link(input, answer->head.status);
  return NoPage{.checked_redirect = checked_redirect(input, answer->head)};
}

// Up to three HEAD requests, 100 ms and then 200 ms apart; any answer ends them, and one that
// refuses HEAD is asked once more with GET. A request that failed for want of a descriptor (or a
// thread) has waited for one already: the link is left unchecked, and the task's failure says why.
HeadStep check_external_link(const PageTaskInput& input) {
  std::string failure;
  for (int attempt = 1; attempt <= kExternalLinkAttempts; ++attempt) {
    auto answer = input.client.send(http::Request::head(input.url));
    if (answer) {
      if (http::head_refused(answer->head.status)) {
        return check_external_link_with_get(input, answer->head.status);
      }
      store_external_link(input, answer->head.status);
      return NoPage{.checked_redirect = checked_redirect(input, answer->head)};
    }
    failure = answer.error().message();
    if (answer.error().is_shortage()) return PageTaskError{failure, true};
    if (attempt < kExternalLinkAttempts) std::this_thread::sleep_for(attempt * kExternalLinkPause);
  }
  log_page_error(input.url,
                 "Network request failed for " + input.url + " after retries: " + failure);
  return NoPage{};
}

std::string scheme_of(std::string_view url) {
  const auto parsed = base::Url::parse(url);
  return parsed ? std::string(parsed->scheme()) : std::string("https");
}

// Duplicates are judged only for HTML bodies with content: empty bodies (resources that are
// not read, error pages without content) all hash alike and must stay visible.
bool is_html_body(const http::HeaderMap& headers, std::string_view content) {
  if (content.empty()) return false;
  const auto content_type = headers.find("content-type");
  if (content_type == headers.end()) return true;
  return base::to_ascii_lower(content_type->second).find("html") != std::string::npos;
}

// Only a page that the site serves as content can repeat another: a redirect points elsewhere,
// and servers answer every missing URL with one error page, which must not hide the broken
// links after the first.
bool may_repeat_a_page(std::uint16_t status) { return status < 300; }

}  // namespace

bool is_site_url(std::string_view url, const std::optional<std::string>& base_domain) {
  if (!base_domain) return true;
  const auto host = url_host_port(url);
  if (!host) return true;
  return same_host_ignoring_www(*host, *base_domain);
}

http::HeaderMap page_header_map(const http::Headers& headers) {
  http::HeaderMap map;
  for (const auto& [name, value] : headers) {
    map.insert_or_assign(base::to_ascii_lower(name),
                         is_visible_ascii_or_tab(value) ? value : std::string());
  }
  return map;
}

std::string page_charset(const http::Headers& headers) {
  constexpr std::string_view kDefault = "utf-8";
  const auto content_type = http::find_header(headers, "content-type");
  if (!content_type || !is_visible_ascii_or_tab(*content_type)) return std::string(kDefault);
  std::string_view rest = *content_type;
  for (;;) {
    const auto semicolon = rest.find(';');
    const std::string_view part = trim_blanks(rest.substr(0, semicolon));
    if (base::to_ascii_lower(part).starts_with("charset=")) {
      std::string_view value = part.substr(part.find('=') + 1);
      value = value.substr(0, value.find('='));
      return std::string(trim_char(trim_char(trim_blanks(value), '"'), '\''));
    }
    if (semicolon == std::string_view::npos) return std::string(kDefault);
    rest.remove_prefix(semicolon + 1);
  }
}

std::optional<std::string> redirect_target(std::string_view url, const FetchedPage& fetched,
                                           const http::HeaderMap& headers) {
  std::optional<std::string> candidate = fetched.location;
  if (!candidate) {
    // The map's names are lower case already.
    if (const auto found = headers.find("location"); found != headers.end()) {
      candidate = found->second;
    }
  }
  if (!candidate) return std::nullopt;
  if (const auto page = base::Url::parse(url)) {
    if (const auto resolved = page->join(*candidate)) return std::string(resolved->href());
  }
  return candidate;
}

HeadStep check_page_head(const PageTaskInput& input) {
  const std::string& url = input.url;
  if (input.analyzer_settings->network_guard) {
    if (const auto refusal = net_guard::guard_url(url)) {
      log_warn_with("log.page_analysis_error", {{"url", url}, {"error", refusal->display_text()}});
      return NoPage{};
    }
  }

  if (!is_site_url(url, *input.base_domain->read())) return check_external_link(input);

  switch (fetch_robots(*input.robots_cache, url)) {
    case RobotsVerdict::kAllowed:
      break;
    case RobotsVerdict::kDisallowed:
      record_robots_blocked(url, *input.session.database, *input.session.session_id,
                            crawl_config_of(input), segment_of(input, url));
      return NoPage{.forbidden_by_robots = true};
    case RobotsVerdict::kShortOfDescriptors:
      return PageTaskError{
          "robots.txt for " + url + " could not be fetched for want of a descriptor or a thread",
          true};
  }

  SitePageHead head;
  head.scheme = scheme_of(url);
  auto answer = input.client.send(http::Request::head(url));
  if (answer) {
    head.status = answer->head.status;
    head.headers = std::move(answer->head.headers);
  } else if (input.analyzer_settings->spa) {
    head.status = kStatusWithoutHead;
  } else {
    std::string error = answer.error().message();
    if (answer.error().is_shortage()) return PageTaskError{std::move(error), true};
    log_page_error(url, "Network request failed for " + url + ": " + error);
    return PageTaskError{std::move(error)};
  }

  std::optional<std::string> base_domain = input.base_domain->get();
  if (!base_domain) return PageTaskError{"Base domain not set"};
  head.base_domain = std::move(*base_domain);
  return head;
}

FetchStep accept_fetched_page(const PageTaskInput& input, SitePageHead head, FetchResult fetched) {
  if (!fetched) {
    if (fetched.error().for_want_of_descriptors)
      return PageTaskError{fetched.error().message, true};
    log_page_error(input.url,
                   "Content fetch failed for " + input.url + ": " + fetched.error().message);
    return PageTaskError{fetched.error().message};
  }
  FetchReply& reply = fetched.value();

  ReadEnvelope read = std::move(reply).read();
  FetchedSitePage page;
  page.fetched = std::move(read.page);
  page.raw_content = std::move(read.raw_content);
  page.scheme = std::move(head.scheme);
  page.base_domain = std::move(head.base_domain);
  // The stored status and headers are those of the GET when one ran; the HEAD answer stands
  // in only when the fetch does not report them (the browser crawler).
  page.status = page.fetched.status_code.value_or(head.status);
  const http::Headers& headers = reply.headers ? *reply.headers : head.headers;
  page.headers = page_header_map(headers);
  page.charset = page_charset(headers);
  page.content_hash = base::sha1_hex(page.fetched.content);

  // A page that may not repeat another never enters the set either: an error page's body does
  // not make a later good page with the same HTML a duplicate.
  if (may_repeat_a_page(page.status) && !page.fetched.location &&
      is_html_body(page.headers, page.fetched.content)) {
    const bool inserted = input.content_hashes->write()->insert(page.content_hash).second;
    if (!inserted) return NoPage{};
  }
  return page;
}

}  // namespace tarvelin::crawler
