#include "quarnel/page_result/stored_size.h"

#include <string>

#include "base/json/json_text_writer.h"
#include "base/utf8.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/page_result/link_info_json.h"
#include "quarnel/page_result/page_output_sections_json.h"

namespace tarvelin {
namespace {

// The separating comma of an entry in its list.
constexpr std::uint64_t kSeparator = 1;

template <typename Entry, typename Write>
std::uint64_t written_size(const Entry& entry, Write write) {
  JsonTextWriter writer(JsonLayout::kCompact);
  write(writer, entry);
  return writer.text().size() + kSeparator;
}

}  // namespace

std::uint64_t stored_string_size(std::string_view text) {
  if (!base::is_valid_utf8(text)) {
    std::string written;
    append_json_string(written, text);
    return written.size() + kSeparator;
  }
  std::uint64_t size = text.size() + 2 + kSeparator;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\t' || byte == '\n' ||
        byte == '\f' || byte == '\r') {
      size += 1;
    } else if (byte < 0x20) {
      size += 5;  // \u00XX
    }
  }
  return size;
}

std::uint64_t stored_size(const WarningOutput& issue) {
  return written_size(issue, write_warning_output);
}

std::uint64_t stored_size(const LinkInfo& link) {
  return written_size(link, [](JsonTextWriter& writer, const LinkInfo& entry) {
    serialize_link_info(entry, writer);
  });
}

std::uint64_t stored_size(const AccessibilityViolation& violation) {
  return written_size(violation, write_violation);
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
