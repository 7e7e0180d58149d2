/*
 * Turns an HTTP status and a reply body into one CruxOutcome. query_crux sends a non-2xx reply
 * through read_error_body and picks the outcome from the error's reasons first and the status
 * second; a 2xx reply goes to parse_crux_record, which fills a FieldVitals. Both paths parse the
 * body with exceptions off and reach into it by lookups that give null or nullopt for an absent or
 * mistyped part, so a malformed reply ends as a missing value or a failed outcome. No state is
 * kept between calls.
 */
#include "quarnel/field_vitals/crux_outcome.h"

#include <array>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/number.h"
#include "base/unicode.h"

namespace tarvelin {
namespace {

using nlohmann::json;

// Reasons in an error reply's details that mean the key itself was refused.
constexpr std::array<std::string_view, 7> kApiKeyReasons{
    "API_KEY_INVALID",
    "API_KEY_EXPIRED",
    "SERVICE_DISABLED",
    "CONSUMER_INVALID",
    "API_KEY_SERVICE_BLOCKED",
    "API_KEY_IP_ADDRESS_BLOCKED",
    "API_KEY_HTTP_REFERRER_BLOCKED",
};

// What an error reply's body says: its message, and the reasons of its details when it has a
// "details" array.
struct ErrorBody {
  // An empty message string in the reply still counts as present, so message_or_status then
  // returns empty text and not the status.
  std::optional<std::string> message;
  std::optional<std::vector<std::string>> reasons;
};

// The `false` turns parse exceptions off; a syntax error, an empty body included, then shows up as
// a discarded value. The JSON literal `null` is a valid document and is returned.
std::optional<json> parse_json(std::string_view text) {
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

ErrorBody read_error_body(std::string_view body) {
  ErrorBody result;
  const std::optional<json> value = parse_json(body);
  if (!value || !value->is_object()) return result;
  const auto error = value->find("error");
  if (error == value->end() || !error->is_object()) return result;
  if (const auto message = error->find("message");
      message != error->end() && message->is_string()) {
    result.message = message->get<std::string>();
  }
  if (const auto details = error->find("details"); details != error->end() && details->is_array()) {
    // Set before the loop, so an array without usable entries gives an empty list, while a missing
    // array leaves nullopt.
    result.reasons.emplace();
    for (const json& entry : *details) {
      if (!entry.is_object()) continue;
      const auto reason = entry.find("reason");
      if (reason != entry.end() && reason->is_string()) {
        result.reasons->push_back(reason->get<std::string>());
      }
    }
  }
  return result;
}

// One exact, case-sensitive match among the reply's reasons is enough.
bool names_refused_key(const ErrorBody& error) {
  if (!error.reasons) return false;
  for (const std::string& reason : *error.reasons) {
    for (const std::string_view refused : kApiKeyReasons) {
      if (reason == refused) return true;
    }
  }
  return false;
}

std::string message_or_status(const ErrorBody& error, std::uint16_t status) {
  return error.message ? *error.message : std::to_string(status);
}

// The member `name` of `object` when `object` is an object that has it.
const json* member(const json* object, std::string_view name) {
  // Passing null through lets lookups be chained without a check at each level. The result points
  // into `object`, so it is valid only while that document lives.
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto found = object->find(name);
  return found == object->end() ? nullptr : &*found;
}

// A number as it is; a string trimmed and read whole as a decimal number; anything else none.
std::optional<double> read_p75(const json& metrics, std::string_view metric) {
  const json* p75 = member(member(member(&metrics, metric), "percentiles"), "p75");
  if (p75 == nullptr) return std::nullopt;
  // The same metric may arrive as 2500 or as "0.10"; both end up as a double.
  if (p75->is_number()) return p75->get<double>();
  if (!p75->is_string()) return std::nullopt;
  return base::parse_strict_f64(base::trim_white_space(p75->get_ref<const std::string&>()));
}

std::optional<std::uint64_t> date_part(const json& date, std::string_view name) {
  const json* part = member(&date, name);
  // The parser stores non-negative integers as unsigned, so a negative number, a fraction or a
  // quoted number gives no part.
  if (part == nullptr || !part->is_number_unsigned()) return std::nullopt;
  return part->get<std::uint64_t>();
}

// "YYYY-MM-DD", each part zero-padded to at least that width.
std::optional<std::string> read_date(const json* date) {
  if (date == nullptr) return std::nullopt;
  const auto year = date_part(*date, "year");
  const auto month = date_part(*date, "month");
  const auto day = date_part(*date, "day");
  // One bad part drops the whole date, so a partial date is never shown.
  if (!year || !month || !day) return std::nullopt;
  // Three 64-bit values take at most 20 digits each, so with two hyphens and the terminator 63
  // characters are enough. Year 2024, month 3, day 7 gives "2024-03-07".
  std::array<char, 80> text{};
  std::snprintf(text.data(), text.size(), "%04llu-%02llu-%02llu",
                static_cast<unsigned long long>(*year), static_cast<unsigned long long>(*month),
                static_cast<unsigned long long>(*day));
  return std::string(text.data());
}

std::string record_key(const json& record, const CruxTarget& target) {
  const json* key = member(&record, "key");
  const json* named = member(key, "url");
  // "origin" is looked up only when "url" is absent; a "url" that is not a string leads to the
  // target's text instead.
  if (named == nullptr) named = member(key, "origin");
  if (named != nullptr && named->is_string()) return named->get<std::string>();
  return target.url;
}

}  // namespace

std::optional<FieldVitals> parse_crux_record(std::string_view body, const CruxTarget& target,
                                             FormFactor form_factor) {
  // Owns the tree that `record`, `metrics` and `period` point into, so it must outlive them.
  const std::optional<json> value = parse_json(body);
  if (!value) return std::nullopt;
  const json* record = member(&*value, "record");
  if (record == nullptr) return std::nullopt;

  FieldVitals vitals;
  vitals.key = record_key(*record, target);
  vitals.scope = target.scope;
  vitals.form_factor = form_factor;
  // read_p75 takes a reference, so the block needs this check; without "metrics" the five values
  // keep their defaults and the record is still returned.
  if (const json* metrics = member(record, "metrics")) {
    vitals.lcp_ms = read_p75(*metrics, "largest_contentful_paint");
    vitals.inp_ms = read_p75(*metrics, "interaction_to_next_paint");
    vitals.cls = read_p75(*metrics, "cumulative_layout_shift");
    vitals.fcp_ms = read_p75(*metrics, "first_contentful_paint");
    vitals.ttfb_ms = read_p75(*metrics, "experimental_time_to_first_byte");
  }
  const json* period = member(record, "collectionPeriod");
  // `period` may be null here: member passes it on and read_date turns it into nullopt.
  vitals.period_first = read_date(member(period, "firstDate"));
  vitals.period_last = read_date(member(period, "lastDate"));
  return vitals;
}

CruxOutcome query_crux(std::uint16_t status, std::string_view body, const CruxTarget& target,
                       FormFactor form_factor) {
  const bool success = status >= 200 && status <= 299;
  if (!success) {
    const ErrorBody error = read_error_body(body);
    // Must come before the switch: a 400 with the reason API_KEY_INVALID is kUnauthorized, where
    // the status alone would make it kNoData or kFailed.
    if (names_refused_key(error))
      return CruxOutcome::unauthorized(message_or_status(error, status));
    switch (status) {
      case 400: {
        const std::string message = error.message.value_or(std::string());
        // Lower-cased for the search only, so "Data Not Found" matches while a failure keeps the
        // message's own spelling.
        const std::string lower = base::to_lower(message);
        if (lower.find("not found") != std::string::npos ||
            lower.find("no data") != std::string::npos) {
          return CruxOutcome::no_data();
        }
        return CruxOutcome::failed(message);
      }
      case 401:
      case 403:
        return CruxOutcome::unauthorized(message_or_status(error, status));
      case 404:
        return CruxOutcome::no_data();
      case 429:
        return CruxOutcome::rate_limited();
      default:
        return CruxOutcome::failed(message_or_status(error, status));
    }
  }
  if (std::optional<FieldVitals> record = parse_crux_record(body, target, form_factor)) {
    return CruxOutcome::of_record(std::move(*record));
  }
  return CruxOutcome::failed(std::string(kNoUsableRecord));
}

}  // namespace tarvelin
