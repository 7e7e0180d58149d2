/*
 * Writes a link record as a JSON object and reads it back from a parsed value or straight from
 * text. Both readers accept an object or a four-element array and share the field table and the
 * error wording. The value reader returns its errors, while the text reader's helpers throw them
 * through the JSON reader and the entry point turns them into results. The two differ on repeated
 * members and on arrays that are too long.
 */
#include "quarnel/page_result/link_info_json.h"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

constexpr std::string_view kRecord = "struct LinkInfo";
constexpr std::string_view kRecordWithLength = "struct LinkInfo with 4 elements";
// The order is a contract: a position here is the index that take_field and read_field switch on,
// the slot in `seen`, and the element's place in the array form.
constexpr std::array<std::string_view, 4> kFields = {"url", "anchor_text", "is_internal",
                                                     "is_file"};

JsonReadError invalid_type(const nlohmann::json& value, std::string_view expected) {
  return JsonReadError(Kind::kInvalidType, "invalid type: " + describe_json_value(value) +
                                               ", expected " + std::string(expected));
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// Field `index` of the record (0 url, 1 anchor_text, 2 is_internal, 3 is_file) from a value.
std::optional<JsonReadError> take_field(LinkInfo& link, std::size_t index,
                                        const nlohmann::json& value) {
  if (index < 2) {
    if (!value.is_string()) return invalid_type(value, "a string");
    (index == 0 ? link.url : link.anchor_text) = value.get<std::string>();
  } else {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    (index == 2 ? link.is_internal : link.is_file) = value.get<bool>();
  }
  return std::nullopt;
}

std::optional<std::size_t> field_index(std::string_view name) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i] == name) return i;
  }
  return std::nullopt;
}

// Any index from 3 up reads is_file, so callers pass only positions in kFields.
void read_field(JsonTextReader& reader, LinkInfo& link, std::size_t index) {
  switch (index) {
    case 0:
      link.url = reader.read_string();
      break;
    case 1:
      link.anchor_text = reader.read_string();
      break;
    case 2:
      link.is_internal = reader.read_bool();
      break;
    default:
      link.is_file = reader.read_bool();
  }
}

LinkInfo read_link_object(JsonTextReader& reader) {
  reader.begin_object();
  LinkInfo link;
  std::array<bool, 4> seen{};
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    const std::optional<std::size_t> index = field_index(name);
    if (!index) {
      reader.skip_value();
      continue;
    }
    // Checked before the value is read, so a repeated member fails as a duplicate even when its
    // second value has the wrong type. Unknown members are skipped above and may repeat.
    if (seen[*index]) reader.fail(Kind::kDuplicateField, "duplicate field `" + name + "`");
    seen[*index] = true;
    read_field(reader, link, *index);
  }
  // Goes in field order, not text order: an object holding only is_file reports url as missing.
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (!seen[i])
      reader.fail(Kind::kMissingField, "missing field `" + std::string(kFields[i]) + "`");
  }
  return link;
}

LinkInfo read_link_array(JsonTextReader& reader) {
  reader.begin_array();
  LinkInfo link;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    // Running out at position i means i elements were read, so an array of two values fails with
    // "invalid length 2".
    if (!reader.next_element(i == 0)) {
      reader.fail(Kind::kInvalidLength, invalid_length_message(i, kRecordWithLength));
    }
    read_field(reader, link, i);
  }
  if (reader.next_element(false)) {
    reader.fail_at_next(Kind::kTrailingCharacters, "trailing characters");
  }
  return link;
}

}  // namespace

void serialize_link_info(const LinkInfo& link, JsonTextWriter& writer) {
  writer.begin_object();
  writer.member("url");
  writer.string_value(link.url);
  writer.member("anchor_text");
  writer.string_value(link.anchor_text);
  writer.member("is_internal");
  writer.bool_value(link.is_internal);
  writer.member("is_file");
  writer.bool_value(link.is_file);
  writer.end_object();
}

JsonReadResult<LinkInfo> link_info_from_value(const nlohmann::json& value) {
  LinkInfo link;
  if (value.is_object()) {
    std::array<bool, 4> seen{};
    // A parsed object iterates in key order, not document order, so of several wrongly typed
    // members the alphabetically first is reported, and a wrong type is reported ahead of a
    // missing field.
    for (const auto& [name, member] : value.items()) {
      const std::optional<std::size_t> index = field_index(name);
      if (!index) continue;
      if (auto error = take_field(link, *index, member)) return *error;
      seen[*index] = true;
    }
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (!seen[i]) {
        return JsonReadError(Kind::kMissingField,
                             "missing field `" + std::string(kFields[i]) + "`");
      }
    }
    return link;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      // Tested before value[i] is touched, since indexing a const array past its end is undefined.
      // An empty array stops here with length 0.
      if (i == value.size()) {
        return JsonReadError(Kind::kInvalidLength, invalid_length_message(i, kRecordWithLength));
      }
      if (auto error = take_field(link, i, value[i])) return *error;
    }
    // Reached only once the first four elements have the right types, so a wrong type among them
    // is reported rather than the excess length.
    if (value.size() > kFields.size()) {
      return JsonReadError(Kind::kInvalidLength,
                           invalid_length_message(value.size(), "fewer elements in array"));
    }
    return link;
  }
  return invalid_type(value, kRecord);
}

JsonReadResult<LinkInfo> read_link_info(std::string_view text) {
  try {
    JsonTextReader reader(text);
    const char c = reader.peek_value();
    LinkInfo link;
    if (c == '{') {
      link = read_link_object(reader);
    } else if (c == '[') {
      link = read_link_array(reader);
    } else {
      reader.fail_invalid_type(kRecord);
    }
    // Runs after the whole record is read, so an error inside the record is reported first.
    reader.finish();
    return link;
  } catch (const JsonReadError& error) {
    return error;
  }
}

}  // namespace tarvelin
