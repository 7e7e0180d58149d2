#include "quarnel/page_result/stored_size.h"

#include <array>
#include <optional>
#include <string>

#include "base/json/json_text_writer.h"
#include "base/utf8.h"
#include "quarnel/page_result/page_output_sections_json.h"

namespace tarvelin {
namespace {

// The separating comma of an entry in its list.
constexpr std::uint64_t kSeparator = 1;

// What each byte adds to a string's length when written: an escape.
constexpr std::array<std::uint8_t, 256> kEscapeExtra = [] {
  std::array<std::uint8_t, 256> extra{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) extra[byte] = 5;  // \u00XX
  for (const char c : {'"', '\\', '\b', '\t', '\n', '\f', '\r'}) {
    extra[static_cast<unsigned char>(c)] = 1;
  }
  return extra;
}();

template <typename Entry, typename Write>
std::uint64_t written_size(const Entry& entry, Write write) {
  JsonTextWriter writer(JsonLayout::kCompact);
  write(writer, entry);
  return writer.text().size() + kSeparator;
}

// A string, or a string or null, as written without a separator.
std::uint64_t written_string(std::string_view text) {
  return stored_string_size(text) - kSeparator;
}
std::uint64_t written_optional(const std::optional<std::string>& text) {
  return text ? written_string(*text) : 4;
}

}  // namespace

std::uint64_t stored_string_size(std::string_view text) {
  std::uint64_t escapes = 0;
  unsigned char high = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    escapes += kEscapeExtra[byte];
    high |= byte;
  }
  if (high >= 0x80 && !base::is_valid_utf8(text)) {
    std::string written;
    append_json_string(written, text);
    return written.size() + kSeparator;
  }
  return text.size() + 2 + escapes + kSeparator;
}

// Issues and links are the most numerous entries: their sizes are added up rather than
// written. {"message":..,"key":..,"link":..,"severity":".."}
std::uint64_t stored_size(const WarningOutput& issue) {
  constexpr std::uint64_t kNames = 1 + 10 + 7 + 8 + 12 + 1;
  return kNames + written_string(issue.message) + written_optional(issue.key) +
         written_optional(issue.link) + severity_text(issue.severity).size() + 2 + kSeparator;
}

// {"url":..,"anchor_text":..,"is_internal":..,"is_file":..}
std::uint64_t stored_size(const LinkInfo& link) {
  constexpr std::uint64_t kNames = 1 + 6 + 15 + 15 + 11 + 1;
  return kNames + written_string(link.url) + written_string(link.anchor_text) +
         (link.is_internal ? 4 : 5) + (link.is_file ? 4 : 5) + kSeparator;
}

// {"key":..,"guideline":..,"link":..,"element":..,"location":..,"message":..}, the location
// {"line":..,"column":..,"xpath":..} or null. Added up like an issue: a page can hold as many.
std::uint64_t stored_size(const AccessibilityViolation& violation) {
  constexpr std::uint64_t kNames = 1 + 6 + 13 + 8 + 11 + 12 + 11 + 1;
  constexpr std::uint64_t kLocationNames = 1 + 7 + 10 + 9 + 1;
  std::uint64_t size =
      kNames + written_string(violation.key) + written_string(violation.guideline) +
      (violation.link ? written_string(*violation.link) : 4) + written_string(violation.element) +
      written_string(violation.message) + kSeparator;
  if (const ViolationLocation* location = violation.location.get()) {
    size += kLocationNames + std::to_string(location->line).size() +
            std::to_string(location->column).size() + written_string(location->xpath);
  } else {
    size += 4;
  }
  return size;
}

std::uint64_t stored_size(const ScriptInfo& script) { return written_size(script, write_script); }

std::uint64_t stored_size(const StylesheetInfo& stylesheet) {
  return written_size(stylesheet, write_stylesheet);
}

std::uint64_t stored_size(const JsonLdItem& item) { return written_size(item, write_json_ld_item); }

std::uint64_t stored_size(const MicrodataItem& item) {
  return written_size(item, write_microdata_item);
}

std::uint64_t stored_size(const RdfaItem& item) { return written_size(item, write_rdfa_item); }

}  // namespace tarvelin
