// The client of the Chrome UX Report API: one POST per query, judged into a CruxOutcome.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "quarnel/field_vitals/crux_outcome.h"
#include "quarnel/field_vitals/crux_request.h"
#include "quarnel/http/http_client.h"

namespace tarvelin {

// The API's queryRecord address this library was built with (the build setting
// TARVELIN_CRUX_ENDPOINT).
std::string_view crux_built_in_endpoint() noexcept;

// Where the client sends its queries and how long one may take. Crawls always use built_in();
// tests point a client at a loopback server with a short time-out.
struct CruxClientSettings {
  std::string endpoint;
  // Each query, from sending to the end of the reply's body.
  std::chrono::milliseconds timeout{20'000};

  static CruxClientSettings built_in() { return {std::string(crux_built_in_endpoint())}; }
};

class CruxClient {
 public:
  // A client of its own (no guard, no user agent; the HTTP client's defaults otherwise).
  // Never fails.
  explicit CruxClient(std::string api_key,
                      CruxClientSettings settings = CruxClientSettings::built_in());

  // Sends the target's query and judges the reply; a request that gets no reply is kFailed
  // with the HTTP client's error text, from which the request URL is removed. No outcome's
  // text holds the key.
  // Blocks for at most the settings' time-out.
  CruxOutcome query(const CruxTarget& target, FormFactor form_factor) const;

 private:
  std::string api_key_;
  std::string endpoint_;
  http::HttpClient http_;
};

// `text` with every occurrence of `secret`, and of its query-string form, replaced by "***".
std::string mask_secret(std::string_view text, std::string_view secret);

// `text` with each " for url (...)" part dropped and every remaining occurrence of `secret`
// (and of its query-string form) replaced by "***": error texts may carry the request URL,
// and with it the key.
std::string scrub_request_secret(std::string_view text, std::string_view secret);

}  // namespace tarvelin
