// The JSON forms of issues as the crawl database stores them, and their strict readers.
//
// Every written issue object holds the four members "message", "key", "link" and "severity";
// an absent key or link is null, the severity its lower-case word. The record itself and its
// generic-value conversion (to_json / from_json) live in warning_output.h and
// warning_output_json.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/json/json_read_error.h"
#include "base/json/json_text_reader.h"
#include "base/json/json_text_writer.h"
#include "quarnel/issues/severity.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// One issue object, members in the order message, key, link, severity, in the writer's layout.
void write_warning_output(JsonTextWriter& writer, const WarningOutput& issue);
// An array of issue objects in list order ([] when empty).
void write_warning_outputs(JsonTextWriter& writer, std::span<const WarningOutput> issues);

// Appends the list to `buffer` as a compact array: "[{"message":..,"key":..,"link":..,
// "severity":..},...]", or "[]".
void write_warnings_compact(std::span<const WarningOutput> issues, std::string& buffer);

// The generic value of an issue: an object whose members, sorted by name, come out as key,
// link, message, severity when the value is written. A list becomes an array of them.
nlohmann::json warning_output_to_value(const WarningOutput& issue);
nlohmann::json warning_outputs_to_value(std::span<const WarningOutput> issues);

// "low", "medium", "high" or "critical", compared whole and case-sensitively; any other text
// fails with "unknown variant `{name}`, expected one of `low`, `medium`, `high`, `critical`".
JsonReadResult<Severity> severity_from_name(std::string_view name);

// A severity in JSON text: a string holding its name, or an object with that name as its only
// member holding null ({"high": null}).
JsonReadResult<Severity> read_severity(std::string_view text);

// One issue in JSON text: an object (members in any order; "message" required; "key" and
// "link" null or absent; "severity" absent means medium; unknown members skipped; a known
// member twice fails) or an array [message, key, link] or [message, key, link, severity].
// Only whitespace may follow the value.
JsonReadResult<WarningOutput> read_warning_output(std::string_view text);

// A JSON array of issues, each read as above; only whitespace may follow it.
JsonReadResult<std::vector<WarningOutput>> read_warning_outputs(std::string_view text);

// The same readers over a reader positioned at the value, for records that embed issues. They
// throw JsonReadError.
Severity read_severity(JsonTextReader& reader);
WarningOutput read_warning_output(JsonTextReader& reader);

}  // namespace tarvelin
