// How one Chrome UX Report reply is judged: a record, no data, an exhausted quota, a refused
// key or a failure with its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/field_vitals/crux_request.h"
#include "quarnel/field_vitals/field_vitals.h"

namespace tarvelin {

struct CruxOutcome {
  enum class Kind {
    kRecord,        // `record` holds the reply's data
    kNoData,        // the service has too little traffic for the target
    kRateLimited,   // the service's quota is used up
    kUnauthorized,  // the key was refused; `message` says why
    kFailed,        // anything else; `message` says what
  };

  static CruxOutcome of_record(FieldVitals record) {
    return {Kind::kRecord, std::move(record), {}};
  }
  static CruxOutcome no_data() { return {Kind::kNoData, std::nullopt, {}}; }
  static CruxOutcome rate_limited() { return {Kind::kRateLimited, std::nullopt, {}}; }
  static CruxOutcome unauthorized(std::string message) {
    return {Kind::kUnauthorized, std::nullopt, std::move(message)};
  }
  static CruxOutcome failed(std::string message) {
    return {Kind::kFailed, std::nullopt, std::move(message)};
  }

  Kind kind = Kind::kFailed;
  std::optional<FieldVitals> record;
  std::string message;

  friend bool operator==(const CruxOutcome&, const CruxOutcome&) = default;
};

// The text of kFailed for a 2xx reply without a usable record.
inline constexpr std::string_view kNoUsableRecord = "the response contained no usable record";

// Judges a reply by its status and body. A refused-key reason in the error details wins over
// the status; then 400 (no data when its message says "not found" or "no data", in any case),
// 401 and 403, 404, 429, 2xx (the record, else kNoUsableRecord) and every other status. Where a
// text is needed and the body has no error message, the status in decimal stands for it.
CruxOutcome query_crux(std::uint16_t status, std::string_view body, const CruxTarget& target,
                       FormFactor form_factor);

// The record of a 2xx reply body: none when the body is not JSON or has no "record". Metrics
// and dates that are missing or malformed are left absent; the record's key is the reply's
// "url" or "origin" string, else the target's text.
std::optional<FieldVitals> parse_crux_record(std::string_view body, const CruxTarget& target,
                                             FormFactor form_factor);

}  // namespace tarvelin
