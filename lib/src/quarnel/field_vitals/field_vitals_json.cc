/*
 * Parses stored JSON text into a record, working straight from the reader. The first character of
 * the value chooses between an object, matched by name, and an array, matched by position; both
 * paths share the same enum and number readers. Those helpers report bad input through the
 * reader's fail functions, which leave by exception, and read_field_vitals turns that exception
 * into its returned result.
 */
#include "quarnel/field_vitals/field_vitals_json.h"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

constexpr std::string_view kRecord = "struct FieldVitals";
// Slots of the seen table in read_object: 0 to 2 are the required members, 3 to 9 the optional
// ones.
constexpr std::size_t kFieldCount = 10;

Scope read_scope(JsonTextReader& reader) {
  const std::string name = reader.read_string();
  if (name == scope_name(Scope::kUrl)) return Scope::kUrl;
  if (name == scope_name(Scope::kOrigin)) return Scope::kOrigin;
  // Nothing is returned after this, so fail must not come back to its caller.
  reader.fail(Kind::kUnknownVariant, "unknown variant `" + name + "`, expected `Url` or `Origin`");
}

// Tries each enumerator's written name, so the match is exact: "Phone" is accepted, "phone" fails.
// A new enumerator has to join this list and the message below.
FormFactor read_form_factor(JsonTextReader& reader) {
  const std::string name = reader.read_string();
  for (const FormFactor form_factor :
       {FormFactor::kAll, FormFactor::kPhone, FormFactor::kDesktop, FormFactor::kTablet}) {
    if (name == form_factor_name(form_factor)) return form_factor;
  }
  reader.fail(Kind::kUnknownVariant, "unknown variant `" + name +
                                         "`, expected one of `All`, `Phone`, `Desktop`, `Tablet`");
}

std::optional<double> read_optional_number(JsonTextReader& reader) {
  // Of the JSON values only null starts with n, so one character decides without consuming it.
  if (reader.peek_value() == 'n') {
    reader.read_null("f64");
    return std::nullopt;
  }
  const nlohmann::json value = reader.read_value();
  // Integers count as numbers too: 2500 is read as 2500.0, while "2500" in quotes fails.
  if (!value.is_number()) {
    reader.fail(Kind::kInvalidType,
                "invalid type: " + describe_json_value(value) + ", expected f64");
  }
  return value.get<double>();
}

// Marks a member as seen; a second sighting fails.
void see(JsonTextReader& reader, bool& seen, std::string_view name) {
  if (seen) reader.fail(Kind::kDuplicateField, "duplicate field `" + std::string(name) + "`");
  seen = true;
}

// Members may come in whatever order; each known name marks its own slot in seen before its value
// is read, so a repeated name fails without reading the second value.
FieldVitals read_object(JsonTextReader& reader) {
  FieldVitals record;
  std::array<bool, kFieldCount> seen{};
  reader.begin_object();
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "key") {
      see(reader, seen[0], name);
      record.key = reader.read_string();
    } else if (name == "scope") {
      see(reader, seen[1], name);
      record.scope = read_scope(reader);
    } else if (name == "form_factor") {
      see(reader, seen[2], name);
      record.form_factor = read_form_factor(reader);
    } else if (name == "lcp_ms") {
      see(reader, seen[3], name);
      record.lcp_ms = read_optional_number(reader);
    } else if (name == "inp_ms") {
      see(reader, seen[4], name);
      record.inp_ms = read_optional_number(reader);
    } else if (name == "cls") {
      see(reader, seen[5], name);
      record.cls = read_optional_number(reader);
    } else if (name == "fcp_ms") {
      see(reader, seen[6], name);
      record.fcp_ms = read_optional_number(reader);
    } else if (name == "ttfb_ms") {
      see(reader, seen[7], name);
      record.ttfb_ms = read_optional_number(reader);
    } else if (name == "period_first") {
      see(reader, seen[8], name);
      record.period_first = reader.read_optional_string();
    } else if (name == "period_last") {
      see(reader, seen[9], name);
      record.period_last = reader.read_optional_string();
    } else {
      // The value of an unknown name still has to be consumed, or the next member would be looked
      // for in the middle of it.
      reader.skip_value();
    }
  }
  // Checked in a fixed order, so an empty object is reported as missing `key`. The optional
  // members need no check, since the record starts with them empty.
  if (!seen[0]) reader.fail(Kind::kMissingField, "missing field `key`");
  if (!seen[1]) reader.fail(Kind::kMissingField, "missing field `scope`");
  if (!seen[2]) reader.fail(Kind::kMissingField, "missing field `form_factor`");
  return record;
}

// The position alone says what a value is, so the reads below must keep the order in which
// FieldVitals declares its fields.
FieldVitals read_array(JsonTextReader& reader) {
  FieldVitals record;
  std::size_t read = 0;
  reader.begin_array();
  // Steps to the next element or fails with the number already found: an array of three values
  // passes three calls, and the fourth reports "invalid length 3".
  const auto next = [&](bool first) {
    if (!reader.next_element(first)) {
      reader.fail(Kind::kInvalidLength, "invalid length " + std::to_string(read) + ", expected " +
                                            std::string(kRecord) + " with 10 elements");
    }
    ++read;
  };
  next(true);
  record.key = reader.read_string();
  next(false);
  record.scope = read_scope(reader);
  next(false);
  record.form_factor = read_form_factor(reader);
  for (std::optional<double>* field :
       {&record.lcp_ms, &record.inp_ms, &record.cls, &record.fcp_ms, &record.ttfb_ms}) {
    next(false);
    *field = read_optional_number(reader);
  }
  next(false);
  record.period_first = reader.read_optional_string();
  next(false);
  record.period_last = reader.read_optional_string();
  // An eleventh element is an error here, whereas an object may carry extra members.
  if (reader.next_element(false)) {
    reader.fail_at_next(Kind::kTrailingCharacters, "trailing characters");
  }
  return record;
}

}  // namespace

// Only JsonReadError becomes a returned error; other exceptions, such as a failed allocation, go
// on to the caller.
JsonReadResult<FieldVitals> read_field_vitals(std::string_view text) {
  try {
    JsonTextReader reader(text);
    const char c = reader.peek_value();
    FieldVitals record;
    if (c == '{') {
      record = read_object(reader);
    } else if (c == '[') {
      record = read_array(reader);
    } else {
      reader.fail_invalid_type(kRecord);
    }
    reader.finish();
    return record;
  } catch (const JsonReadError& error) {
    return error;
  }
}

}  // namespace tarvelin
