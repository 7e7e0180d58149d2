#include "quarnel/crawler/fetch_envelope.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "base/unicode.h"

namespace tarvelin::crawler {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kTtfbKey = "\"__ttfb_millis\"";
constexpr std::string_view kRawContentKey = "\"__raw_content\"";

// The parsed object when `text` looks like an envelope holding `key`, else nullopt.
std::optional<Json> parse_envelope_object(std::string_view text, std::string_view key) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty() || trimmed.front() != '{') return std::nullopt;
  if (text.find(key) == std::string_view::npos) return std::nullopt;
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> unsigned_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string FetchEnvelope::to_json_text() const {
  // nlohmann's object is a std::map: its members come out in byte order of their keys.
  Json object = Json::object();
  object["__ttfb_millis"] = ttfb_millis;
  object["__total_load_time_millis"] = total_load_time_millis;
  object["__content"] = content;
  if (status_code) object["__status_code"] = *status_code;
  if (location) object["__location"] = *location;
  if (raw_content) object["__raw_content"] = *raw_content;
  return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::uint64_t whole_millis(std::chrono::nanoseconds elapsed) noexcept {
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

FetchedPage parse_fetch_envelope(std::string_view text) {
  FetchedPage page;
  const auto object = parse_envelope_object(text, kTtfbKey);
  if (!object) {
    page.content = std::string(text);
    return page;
  }
  page.ttfb_millis = unsigned_member(*object, "__ttfb_millis");
  page.total_load_time_millis = unsigned_member(*object, "__total_load_time_millis");
  page.content = string_member(*object, "__content").value_or(std::string(text));
  if (const auto status = unsigned_member(*object, "__status_code");
      status && *status <= std::numeric_limits<std::uint16_t>::max()) {
    page.status_code = static_cast<std::uint16_t>(*status);
  }
  page.location = string_member(*object, "__location");
  return page;
}

std::optional<std::string> take_raw_content(std::string_view text) {
  const auto object = parse_envelope_object(text, kRawContentKey);
  if (!object) return std::nullopt;
  return string_member(*object, "__raw_content");
}

}  // namespace tarvelin::crawler
