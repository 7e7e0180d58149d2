/*
 * Fetches a page twice, first rendered in a browser and then by a plain GET, and puts both results
 * into one envelope. A failed rendering ends the fetch with a FetchError, while a failed GET
 * merely leaves the raw content absent. The renderer reports the time to the first byte; the load
 * time is measured here.
 */
#include "quarnel/crawler/browser_crawler_fetch.h"

#include <optional>
#include <string>
#include <utility>

#include "base/url.h"
#include "base/utf8.h"
#include "quarnel/crawler/request_crawler_fetch.h"
#include "quarnel/http/http_client.h"
#include "quarnel/log/log_facade.h"

namespace tarvelin::crawler {
namespace {

void log_info(const std::string& message) {
  if (log_enabled(LogLevel::kInfo)) log_record(LogLevel::kInfo, kBrowserCrawlerLogTarget, message);
}

std::uint64_t millis_since(std::chrono::steady_clock::time_point start) {
  return whole_millis(std::chrono::steady_clock::now() - start);
}

// The browser is never pointed at its own pages (chrome:, devtools:) or at script and data
// URLs; file URLs stay, for a crawl started from a local file.
std::optional<std::string> unrenderable_scheme(std::string_view url) {
  const auto parsed = base::Url::parse(url);
  if (!parsed) return std::nullopt;  // the browser reports it
  const std::string_view scheme = parsed->scheme();
  if (scheme == "http" || scheme == "https" || scheme == "file") return std::nullopt;
  return "only http, https and file URLs can be rendered (got '" + std::string(scheme) + "')";
}

}  // namespace

// Builds a client for this one request and turns each failure into an absent value, so a caller
// cannot tell a missing answer from an oversized body.
std::optional<std::string> fetch_unrendered_html(std::string_view user_agent, std::string_view url,
                                                 std::chrono::milliseconds timeout) {
  const std::string page(url);
  auto client =
      http::HttpClientBuilder().user_agent(std::string(user_agent)).timeout(timeout).build();
  if (!client) {
    log_info("Could not fetch unrendered HTML for " + page + ": " + client.error().message());
    return std::nullopt;
  }
  http::Request request = http::Request::get(page);
  // The extra byte keeps a body of exactly kBodyLimit bytes below the client's cut-off.
  request.body_limit = kBodyLimit + 1;
  auto answer = client->send(request);
  if (!answer) {
    log_info("Could not fetch unrendered HTML for " + page + ": " + answer.error().message());
    return std::nullopt;
  }
  // A body that broke off or was cut is dropped whole: compared with the rendered page, a part of
  // it would show differences the page does not have.
  if (answer->body_error || answer->body_truncated) return std::nullopt;
  return base::utf8_lossy(answer->body);
}

FetchResult fetch_rendered_page(std::string_view user_agent, std::string_view url,
                                const BrowserFetchSettings& settings) {
  // Checked before the renderer is created, so a refused URL costs no browser start.
  if (auto refusal = unrenderable_scheme(url)) return FetchError{std::move(*refusal)};
  const std::string page(url);
  log_info("Creating SPA renderer for URL: " + page);
  auto renderer = spa::SpaRenderer::create(user_agent, settings.renderer);
  if (!renderer) return FetchError{std::move(renderer).error().message};
  log_info("SPA renderer created successfully");
  // Started after the renderer exists, which keeps the browser's start-up out of the load time.
  const auto start = std::chrono::steady_clock::now();

  log_info("Fetching SPA content from: " + page);
  auto rendered = renderer->render_page(url);
  if (!rendered) return FetchError{std::move(rendered).error().message};
  log_info("SPA response received successfully (length: " + std::to_string(rendered->html.size()) +
           ")");
  FetchEnvelope envelope;
  envelope.ttfb_millis = rendered->ttfb_millis;
  // Must be taken before the plain GET below, which may last up to get_timeout and would otherwise
  // be counted as loading time.
  envelope.total_load_time_millis = millis_since(start);
  log_info("Total load time for " + page + ": " + std::to_string(envelope.total_load_time_millis) +
           " ms");

  // Runs on the same thread once the rendering is done; an absent result is stored as it is and
  // the page still counts as fetched.
  envelope.raw_content = fetch_unrendered_html(user_agent, url, settings.get_timeout);
  envelope.content = std::move(rendered->html);
  // The page is stored under its own URL, with the document it led to as its redirect target.
  envelope.location = std::move(rendered->final_url);
  return FetchReply(std::move(envelope), std::nullopt);
}

}  // namespace tarvelin::crawler
