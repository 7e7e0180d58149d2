#include "quarnel/field_vitals/crux_client.h"

#include <utility>

namespace tarvelin {
namespace {

constexpr std::string_view kJsonContentType = "application/json";
constexpr std::string_view kMask = "***";

http::HttpClient build_http_client(std::chrono::milliseconds timeout) {
  if (auto built = http::HttpClientBuilder().timeout(timeout).build()) {
    return std::move(built).value();
  }
  // The builder fails only on a bad user agent, which this client does not set; its defaults
  // still bound every request.
  return http::HttpClientBuilder().build().value();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Drops each " for url (...)" part: the HTTP client names the request URL that way.
std::string without_request_urls(std::string_view text) {
  static constexpr std::string_view kOpening = " for url (";
  std::string out;
  for (;;) {
    const std::size_t start = text.find(kOpening);
    if (start == std::string_view::npos) break;
    const std::size_t close = text.find(')', start + kOpening.size());
    if (close == std::string_view::npos) break;
    out.append(text.substr(0, start));
    text.remove_prefix(close + 1);
  }
  out.append(text);
  return out;
}

}  // namespace

std::string mask_secret(std::string_view text, std::string_view secret) {
  std::string masked(text);
  replace_all(masked, percent_encode_query_value(secret), kMask);
  replace_all(masked, secret, kMask);
  return masked;
}

std::string scrub_request_secret(std::string_view text, std::string_view secret) {
  return mask_secret(without_request_urls(text), secret);
}

CruxClient::CruxClient(std::string api_key, CruxClientSettings settings)
    : api_key_(std::move(api_key)),
      endpoint_(std::move(settings.endpoint)),
      http_(build_http_client(settings.timeout)) {}

CruxOutcome CruxClient::query(const CruxTarget& target, FormFactor form_factor) const {
  std::string url = endpoint_;
  url.append("?key=").append(percent_encode_query_value(api_key_));
  const http::Request request = http::Request::post(
      std::move(url), crux_request_body(target, form_factor), std::string(kJsonContentType));
  http::HttpResult<http::Response> sent = http_.send(request);
  if (!sent) return CruxOutcome::failed(scrub_request_secret(sent.error().message(), api_key_));
  // A body that could not be read counts as empty: the client has already dropped it.
  const http::Response& response = sent.value();
  CruxOutcome outcome = query_crux(response.head.status, response.body, target, form_factor);
  // The service's own message goes to the log; it must not carry the key back with it.
  outcome.message = mask_secret(outcome.message, api_key_);
  return outcome;
}

}  // namespace tarvelin
