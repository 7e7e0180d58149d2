#include "quarnel/crawler/robots_load.h"

#include <array>
#include <charconv>
#include <utility>

#include "base/utf8.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/net_guard/url_target.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kNoClient = "network guard unavailable";

constexpr std::pair<std::uint16_t, std::string_view> kReasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

RobotsRules unavailable(std::string_view url, std::string_view error) {
  log_warn_with("log.robots_unavailable", {{"url", url}, {"error", error}});
  return {};
}

http::HttpResult<http::Response> send(RobotsCache& cache, const std::string& robots_url) {
  auto request = http::Request::get(robots_url);
  request.body_limit = kRobotsBodyLimit;
  if (cache.fetch()) return cache.fetch()(request);
  return cache.http_client()->send(request);
}

void log_crawl_delay(std::string_view url, const RobotsDelay& delay) {
  const std::string text = delay_text(delay.as_seconds());
  const auto max_seconds = static_cast<std::uint64_t>(kMaxCrawlDelay.count());
  if (delay.seconds > max_seconds || (delay.seconds == max_seconds && delay.nanos > 0)) {
    log_warn_with("log.robots_crawl_delay_capped", {{"url", url}, {"delay", text}, {"max", "60"}});
  } else {
    log_info_with("log.robots_crawl_delay", {{"url", url}, {"delay", text}});
  }
}

}  // namespace

std::string http_status_text(std::uint16_t status) {
  std::string text = "HTTP " + std::to_string(status) + " ";
  for (const auto& [code, phrase] : kReasonPhrases) {
    if (code == status) return text.append(phrase);
  }
  return text.append("<unknown status code>");
}

std::string delay_text(double seconds) {
  std::array<char, 400> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                       std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer.data(), end);
}

RobotsRules load_robots_rules(RobotsCache& cache, const std::string& robots_url) {
  const bool simulated = static_cast<bool>(cache.fetch());
  const bool has_client = simulated || cache.http_client().has_value();
  if (cache.guard_enabled) {
    if (const auto refusal = net_guard::guard_url(robots_url)) {
      return unavailable(robots_url, refusal->display_text());
    }
  }
  if (!has_client) return unavailable(robots_url, kNoClient);

  const auto result = send(cache, robots_url);
  if (!result) return unavailable(robots_url, result.error().message());
  const auto& response = result.value();
  const std::uint16_t status = response.head.status;
  if (status >= 400 && status <= 499) {
    log_info_with("log.robots_not_found",
                  {{"url", robots_url}, {"status", std::to_string(status)}});
    return {};
  }
  if (status < 200 || status > 299) return unavailable(robots_url, http_status_text(status));
  if (response.body_error) return unavailable(robots_url, response.body_error->message());

  // The client stops reading at the limit; the cut is repeated here for any other sender.
  const std::string_view body = std::string_view(response.body).substr(0, kRobotsBodyLimit);
  RobotsRules rules = parse_robots_txt(base::utf8_lossy(body), cache.user_agent);
  log_info_with("log.robots_loaded", {{"url", robots_url}});
  if (rules.crawl_delay) log_crawl_delay(robots_url, *rules.crawl_delay);
  return rules;
}

}  // namespace tarvelin::crawler
