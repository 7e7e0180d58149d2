/*
 * Writes a fetched page as JSON text and reads it back, or takes the same members straight from
 * the record. Both reading paths end in a ReadEnvelope: text is parsed through
 * parse_envelope_object once for each of the two readers, while a record has its strings moved
 * over and repaired by written_text. FetchReply picks the path by the alternative it holds, so its
 * caller need not know which one it got.
 */
#include "quarnel/crawler/fetch_envelope.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "base/json/json_text_writer.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::crawler {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kTtfbKey = "\"__ttfb_millis\"";
constexpr std::string_view kRawContentKey = "\"__raw_content\"";

// The parsed object when `text` looks like an envelope holding `key`, else nullopt.
std::optional<Json> parse_envelope_object(std::string_view text, std::string_view key) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty() || trimmed.front() != '{') return std::nullopt;
  // The search spares text without the key a full parse. The quotes are part of the key: inside a
  // written page body they are escaped, so a body that merely mentions the key does not match.
  if (text.find(key) == std::string_view::npos) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value instead of a throw.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> unsigned_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  // A negative number, a fraction or a number in quotes counts as absent.
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The text as the writer puts it and a reader takes it back.
std::string written_text(std::string text) {
  if (base::is_valid_utf8(text)) return text;
  return base::utf8_lossy(text);
}

}  // namespace

std::string FetchEnvelope::to_json_text() const {
  // Written by hand: the page body is the bulk of the text and goes straight into one buffer.
  std::string out;
  // A starting size only: escapes and the location can make the text grow past it.
  out.reserve(content.size() + (raw_content ? raw_content->size() : 0) + 128);
  out += "{\"__content\":";
  append_json_string(out, content);
  if (location) {
    out += ",\"__location\":";
    append_json_string(out, *location);
  }
  if (raw_content) {
    out += ",\"__raw_content\":";
    append_json_string(out, *raw_content);
  }
  if (status_code) out += ",\"__status_code\":" + std::to_string(*status_code);
  out += ",\"__total_load_time_millis\":" + std::to_string(total_load_time_millis);
  out += ",\"__ttfb_millis\":" + std::to_string(ttfb_millis) + "}";
  return out;
}

std::uint64_t whole_millis(std::chrono::nanoseconds elapsed) noexcept {
  // A negative count would turn into a huge unsigned value. The cast below truncates, so 1,999,999
  // ns gives 1.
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
  // The timings read above are kept even when the whole text becomes the content.
  page.content = string_member(*object, "__content").value_or(std::string(text));
  // A status that does not fit 16 bits stays absent; the cast alone would turn 70000 into 4464.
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

ReadEnvelope read_envelope_text(std::string_view text) {
  return ReadEnvelope{parse_fetch_envelope(text), take_raw_content(text)};
}

ReadEnvelope read_envelope_record(FetchEnvelope envelope) {
  ReadEnvelope read;
  read.page.ttfb_millis = envelope.ttfb_millis;
  read.page.total_load_time_millis = envelope.total_load_time_millis;
  read.page.content = written_text(std::move(envelope.content));
  read.page.status_code = envelope.status_code;
  if (envelope.location) read.page.location = written_text(std::move(*envelope.location));
  if (envelope.raw_content) read.raw_content = written_text(std::move(*envelope.raw_content));
  return read;
}

std::string FetchReply::envelope_text() const {
  if (const auto* text = std::get_if<std::string>(&envelope_)) return *text;
  return std::get<FetchEnvelope>(envelope_).to_json_text();
}

// Moves the strings out of a held record, so envelope_text must not be relied on afterwards.
ReadEnvelope FetchReply::read() && {
  if (auto* text = std::get_if<std::string>(&envelope_)) return read_envelope_text(*text);
  return read_envelope_record(std::move(std::get<FetchEnvelope>(envelope_)));
}

}  // namespace tarvelin::crawler
