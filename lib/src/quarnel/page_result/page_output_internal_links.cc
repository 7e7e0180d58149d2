/*
 * Reads the internal link list of a page result, either from a parsed JSON value or directly from
 * JSON text. Both routes accept an object with the member or a one-element array around the list.
 * The value route returns its errors, while the text route raises them on the reader and relies on
 * its fail calls not returning.
 */
#include "quarnel/page_result/page_output_internal_links.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

constexpr std::string_view kRecord = "struct PageOutputInternalLinks";
constexpr std::string_view kRecordWithLength = "struct PageOutputInternalLinks with 1 element";
constexpr std::string_view kMember = "internal_links";

JsonReadError invalid_type(const nlohmann::json& value, std::string_view expected) {
  return JsonReadError(Kind::kInvalidType, "invalid type: " + describe_json_value(value) +
                                               ", expected " + std::string(expected));
}

JsonReadError invalid_length(std::size_t length, std::string_view expected) {
  return JsonReadError(Kind::kInvalidLength, "invalid length " + std::to_string(length) +
                                                 ", expected " + std::string(expected));
}

// Handles the list for both shapes of the value route. The first element that is not a string ends
// the read, so ["a", 3] gives an error about 3 and no partial list.
JsonReadResult<PageOutputInternalLinks> links_from_value(const nlohmann::json& list) {
  if (!list.is_array()) return invalid_type(list, "a sequence");
  PageOutputInternalLinks links;
  links.internal_links.reserve(list.size());
  for (const nlohmann::json& url : list) {
    if (!url.is_string()) return invalid_type(url, "a string");
    links.internal_links.push_back(url.get<std::string>());
  }
  return links;
}

std::vector<std::string> read_link_list(JsonTextReader& reader) {
  std::vector<std::string> urls;
  reader.begin_array();
  for (bool first = true; reader.next_element(first); first = false) {
    urls.push_back(reader.read_string());
  }
  return urls;
}

PageOutputInternalLinks read_links(JsonTextReader& reader) {
  const char c = reader.peek_value();
  if (c == '[') {
    reader.begin_array();
    if (!reader.next_element(true)) {
      // The error object is built only for its message, so both routes word an empty outer array
      // alike.
      reader.fail(Kind::kInvalidLength, invalid_length(0, kRecordWithLength).message());
    }
    PageOutputInternalLinks links{read_link_list(reader)};
    if (reader.next_element(false)) {
      reader.fail_at_next(Kind::kTrailingCharacters, "trailing characters");
    }
    return links;
  }
  if (c != '{') reader.fail_invalid_type(kRecord);
  reader.begin_object();
  // Tells a member not seen yet from one with an empty list: {"internal_links": []} succeeds with
  // no links, {} fails.
  std::optional<std::vector<std::string>> urls;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name != kMember) {
      // The value has to be passed over even though it is unused, or the next member could not be
      // read.
      reader.skip_value();
      continue;
    }
    // Checked before the second list is read. The value route has no such check because a parsed
    // object holds one value per name.
    if (urls) reader.fail(Kind::kDuplicateField, "duplicate field `internal_links`");
    urls = read_link_list(reader);
  }
  if (!urls) reader.fail(Kind::kMissingField, "missing field `internal_links`");
  return PageOutputInternalLinks{std::move(*urls)};
}

}  // namespace

JsonReadResult<PageOutputInternalLinks> page_output_internal_links_from_value(
    const nlohmann::json& value) {
  if (value.is_object()) {
    const auto list = value.find(kMember);
    if (list == value.end()) {
      return JsonReadError(Kind::kMissingField, "missing field `internal_links`");
    }
    return links_from_value(*list);
  }
  if (value.is_array()) {
    if (value.empty()) return invalid_length(0, kRecordWithLength);
    // Length is judged before content, so [1, 2] fails for its length of 2, not for the type of 1.
    if (value.size() > 1) return invalid_length(value.size(), "fewer elements in array");
    return links_from_value(value.front());
  }
  return invalid_type(value, kRecord);
}

JsonReadResult<PageOutputInternalLinks> read_page_output_internal_links(std::string_view text) {
  return read_json_text<PageOutputInternalLinks>(text, read_links);
}

}  // namespace tarvelin
