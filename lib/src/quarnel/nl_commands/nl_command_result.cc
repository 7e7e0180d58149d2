/*
 * Turns a finished command result into JSON and composes the sentence shown to the user. The
 * serializer appends each member to one string in a fixed order, through small writers that do the
 * same for nested values. Free text goes through the JSON string writer, while intent and band
 * names are fixed identifiers and are only put in quotes. Absent optional members are written as
 * null, so the set of top-level keys does not change.
 */
#include "quarnel/nl_commands/nl_command_result.h"

#include <cmath>
#include <type_traits>

#include "base/json/json_text_writer.h"
#include "base/number.h"

namespace tarvelin::nl_commands {
namespace {

// Separators go before each element except the first, so an empty list gives "[]".
void append_string_array(std::string& out, const std::vector<std::string>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ',';
    append_json_string(out, values[i]);
  }
  out += ']';
}

// The shortest decimal that reads back as the same 32-bit float; whole numbers keep ".0".
void serialize_confidence(std::string& out, float confidence) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(confidence)) {
    out += "null";
    return;
  }
  out += base::format_float(confidence, base::FloatStyle::kPlainPointZero);
}

// Each variant alternative gets its own JSON type, so a count stays a number and is not quoted.
void serialize_extracted_value(std::string& out, const ExtractedValue& value) {
  std::visit(
      [&out](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // The branches must be `if constexpr`: the lambda is instantiated for each alternative,
        // and std::to_string(v), for example, would not compile for a string.
        if constexpr (std::is_same_v<V, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<V, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<V, std::uint64_t>) {
          out += std::to_string(v);
        } else {
          append_json_string(out, v);
        }
      },
      value);
}

// Writes an object even when nothing was found, as "extracted":{}, so readers need no null case
// here.
void write_extracted_field(std::string& out, const ExtractedValues& extracted) {
  out += "\"extracted\":{";
  bool first = true;
  for (const auto& [key, value] : extracted) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, key);
    out += ':';
    serialize_extracted_value(out, value);
  }
  out += '}';
}

// Writes the snake_case name without escaping, which holds as long as nl_intent_name returns plain
// identifiers.
void serialize_nl_intent(std::string& out, NlIntent intent) {
  out += '"';
  out += nl_intent_name(intent);
  out += '"';
}

// A conflict of crawl and performance starts
// {"detected_intents":["set_crawl_url","set_performance"], followed by the strategy and the flag.
void serialize_nl_conflict(std::string& out, const NlConflict& conflict) {
  out += "{\"detected_intents\":[";
  for (std::size_t i = 0; i < conflict.detected_intents.size(); ++i) {
    if (i != 0) out += ',';
    serialize_nl_intent(out, conflict.detected_intents[i]);
  }
  out += "],\"strategy\":";
  append_json_string(out, conflict.strategy);
  out += ",\"requires_disambiguation\":";
  out += conflict.requires_disambiguation ? "true" : "false";
  out += '}';
}

void write_conflict_field(std::string& out, const std::optional<NlConflict>& conflict) {
  out += "\"conflict\":";
  if (conflict) {
    serialize_nl_conflict(out, *conflict);
  } else {
    out += "null";
  }
}

// The sentences carry no closing punctuation, because intent_explanation adds either a full stop
// or the confirmation clause.
std::string_view intent_sentence(NlIntent intent) {
  switch (intent) {
    case NlIntent::kSetCrawlUrl:
      return "Detected crawl target URL update";
    case NlIntent::kSetOutputFormat:
      return "Detected output format change";
    case NlIntent::kSetPerformance:
      return "Detected performance tuning request";
    case NlIntent::kSetAiModel:
      return "Detected AI provider/model preference";
    case NlIntent::kSetSafetyFlags:
      return "Detected crawl safety/scope setting request";
    case NlIntent::kQueryMetrics:
      return "Detected crawl metrics question. Use query_crawl_metrics_nl_ffi to execute against "
             "crawl.db";
    case NlIntent::kExportResults:
      return "Detected export/output request";
    case NlIntent::kUnknown:
      break;
  }
  return "Could not confidently map the request to a known command";
}

}  // namespace

std::string serialize_nl_command_result(const NlCommandResult& result) {
  std::string out;
  // Only a starting capacity to save reallocations; longer records still grow the string.
  out.reserve(512);
  out += "{\"intent\":";
  serialize_nl_intent(out, result.intent);
  out += ",\"confidence\":";
  serialize_confidence(out, result.confidence);
  out += ",\"confidence_band\":\"";
  out += confidence_band_name(result.confidence_band);
  out += "\",\"best_anchor\":";
  if (result.best_anchor) {
    append_json_string(out, *result.best_anchor);
  } else {
    out += "null";
  }
  // The writers for `extracted` and `conflict` emit their own key but no comma, so it is added
  // here and before the conflict.
  out += ',';
  write_extracted_field(out, result.extracted);
  out += ",\"suggested_cli_args\":";
  append_string_array(out, result.suggested_cli_args);
  out += ",\"requires_confirmation\":";
  out += result.requires_confirmation ? "true" : "false";
  out += ",\"note\":";
  append_json_string(out, result.note);
  out += ",\"rationale\":";
  append_string_array(out, result.rationale);
  out += ',';
  write_conflict_field(out, result.conflict);
  out += '}';
  return out;
}

// An export that needs confirmation gives "Detected export/output request and requires
// confirmation due to risk profile. Rationale: Detected export/generate output request". Both
// endings close the sentence, so the rationale can follow directly.
std::string intent_explanation(NlIntent intent, bool requires_confirmation,
                               const std::vector<std::string>& rationale) {
  std::string note(intent_sentence(intent));
  note += requires_confirmation ? " and requires confirmation due to risk profile." : ".";
  if (!rationale.empty()) {
    note += " Rationale: ";
    for (std::size_t i = 0; i < rationale.size(); ++i) {
      if (i != 0) note += "; ";
      note += rationale[i];
    }
  }
  return note;
}

}  // namespace tarvelin::nl_commands
