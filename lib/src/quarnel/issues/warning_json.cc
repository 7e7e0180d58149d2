/*
 * Writes issues as JSON objects and reads them back from an object or a positional array. The text
 * overloads run the reader overloads through read_json_text; a list is read by calling the
 * single-issue reader for each element, which calls read_severity where a severity is given.
 * Severity names are matched by parse_severity in both forms, so the accepted words and the error
 * text agree. A failure inside a reader is thrown and ends the whole read, so no partial issue or
 * list comes out.
 */
#include "quarnel/issues/warning_json.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "quarnel/issues/warning_output_json.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

constexpr std::string_view kRecord = "struct WarningOutput";
constexpr std::string_view kRecordWithLength = "struct WarningOutput with 4 elements";

std::string unknown_severity_message(std::string_view name) {
  return "unknown variant `" + std::string(name) +
         "`, expected one of `low`, `medium`, `high`, `critical`";
}

// fail does not return, so the dereference after it is reached only when a level is present.
Severity severity_named(JsonTextReader& reader, std::string_view name) {
  const std::optional<Severity> severity = parse_severity(name);
  if (!severity) reader.fail(Kind::kUnknownVariant, unknown_severity_message(name));
  return *severity;
}

[[noreturn]] void fail_duplicate(JsonTextReader& reader, std::string_view name) {
  reader.fail(Kind::kDuplicateField, "duplicate field `" + std::string(name) + "`");
}

// The count is that of the elements found before the array ended: ["a"] gives "invalid length 1,
// expected struct WarningOutput with 4 elements".
[[noreturn]] void fail_length(JsonTextReader& reader, std::size_t read) {
  reader.fail(Kind::kInvalidLength, "invalid length " + std::to_string(read) + ", expected " +
                                        std::string(kRecordWithLength));
}

WarningOutput read_warning_object(JsonTextReader& reader) {
  reader.begin_object();
  std::optional<std::string> message;
  // The outer optional records that the member was seen, the inner one whether it held text or
  // null. With a single optional, a null would look like an unseen member, and "key": null
  // followed by "key": "a" would pass instead of failing as a duplicate.
  std::optional<std::optional<std::string>> key;
  std::optional<std::optional<std::string>> link;
  std::optional<Severity> severity;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "message") {
      if (message) fail_duplicate(reader, name);
      message = reader.read_string();
    } else if (name == "key") {
      if (key) fail_duplicate(reader, name);
      key = reader.read_optional_string();
    } else if (name == "link") {
      if (link) fail_duplicate(reader, name);
      link = reader.read_optional_string();
    } else if (name == "severity") {
      if (severity) fail_duplicate(reader, name);
      // A null fails here, unlike for key and link, because read_severity takes only a string or
      // an object; the medium default is for an absent member.
      severity = read_severity(reader);
    } else {
      // The value has to be consumed even though it is dropped, or the next call of next_member
      // would start at this value and not after it.
      reader.skip_value();
    }
  }
  // Checked only after the last member, since message may come anywhere in the object.
  if (!message) reader.fail(Kind::kMissingField, "missing field `message`");
  return WarningOutput{
      .message = std::move(*message),
      .key = key ? std::move(*key) : std::nullopt,
      .link = link ? std::move(*link) : std::nullopt,
      .severity = severity.value_or(kDefaultSeverity),
  };
}

WarningOutput read_warning_array(JsonTextReader& reader) {
  reader.begin_array();
  WarningOutput issue;
  if (!reader.next_element(true)) fail_length(reader, 0);
  issue.message = reader.read_string();
  if (!reader.next_element(false)) fail_length(reader, 1);
  issue.key = reader.read_optional_string();
  if (!reader.next_element(false)) fail_length(reader, 2);
  issue.link = reader.read_optional_string();
  if (!reader.next_element(false)) return issue;  // no severity: medium
  issue.severity = read_severity(reader);
  // A fifth element is an error, reported at that element before any of it is read.
  if (reader.next_element(false)) {
    reader.fail_at_next(Kind::kTrailingCharacters, "trailing characters");
  }
  return issue;
}

}  // namespace

void write_warning_output(JsonTextWriter& writer, const WarningOutput& issue) {
  writer.begin_object();
  writer.member("message");
  writer.string_value(issue.message);
  writer.member("key");
  writer.optional_string(issue.key);
  writer.member("link");
  writer.optional_string(issue.link);
  writer.member("severity");
  writer.string_value(severity_text(issue.severity));
  writer.end_object();
}

void write_warning_outputs(JsonTextWriter& writer, std::span<const WarningOutput> issues) {
  writer.begin_array();
  for (const WarningOutput& issue : issues) write_warning_output(writer, issue);
  writer.end_array();
}

void write_warnings_compact(std::span<const WarningOutput> issues, std::string& buffer) {
  JsonTextWriter writer(JsonLayout::kCompact);
  write_warning_outputs(writer, issues);
  buffer += writer.text();
}

// The return converts implicitly through the to_json overload declared in warning_output_json.h,
// so this line depends on that include.
nlohmann::json warning_output_to_value(const WarningOutput& issue) { return issue; }

nlohmann::json warning_outputs_to_value(std::span<const WarningOutput> issues) {
  nlohmann::json array = nlohmann::json::array();
  for (const WarningOutput& issue : issues) array.push_back(warning_output_to_value(issue));
  return array;
}

// There is no reader to throw from here, so the error is returned, with the same message that
// severity_named gives.
JsonReadResult<Severity> severity_from_name(std::string_view name) {
  const std::optional<Severity> severity = parse_severity(name);
  if (!severity) return JsonReadError(Kind::kUnknownVariant, unknown_severity_message(name));
  return *severity;
}

Severity read_severity(JsonTextReader& reader) {
  const char c = reader.peek_value();
  if (c == '"') {
    const std::string name = reader.read_string();
    return severity_named(reader, name);
  }
  if (c != '{') reader.fail_at_next(Kind::kSyntax, "expected value");
  reader.begin_object();
  if (!reader.next_member(true)) reader.fail(Kind::kSyntax, "expected a severity name");
  const std::string name = reader.member_name();
  // The name is checked before its value is read, so {"top": 1} fails for the unknown name and not
  // for the missing null.
  const Severity severity = severity_named(reader, name);
  reader.read_null("unit");
  reader.end_object();
  return severity;
}

WarningOutput read_warning_output(JsonTextReader& reader) {
  const char c = reader.peek_value();
  if (c == '{') return read_warning_object(reader);
  if (c == '[') return read_warning_array(reader);
  reader.fail_invalid_type(kRecord);
}

JsonReadResult<Severity> read_severity(std::string_view text) {
  return read_json_text<Severity>(text,
                                  [](JsonTextReader& reader) { return read_severity(reader); });
}

JsonReadResult<WarningOutput> read_warning_output(std::string_view text) {
  return read_json_text<WarningOutput>(
      text, [](JsonTextReader& reader) { return read_warning_output(reader); });
}

JsonReadResult<std::vector<WarningOutput>> read_warning_outputs(std::string_view text) {
  return read_json_text<std::vector<WarningOutput>>(text, [](JsonTextReader& reader) {
    std::vector<WarningOutput> issues;
    reader.begin_array();
    for (bool first = true; reader.next_element(first); first = false) {
      issues.push_back(read_warning_output(reader));
    }
    return issues;
  });
}

}  // namespace tarvelin
