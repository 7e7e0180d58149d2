#include "quarnel/crawler/sitemap_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"

namespace tarvelin::crawler {
namespace {

constexpr std::string_view kLoc = "loc";
// Longer runs after an ampersand are not taken as a reference name.
constexpr std::size_t kMaxReferenceName = 64;

constexpr std::pair<std::string_view, char> kPredefinedEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};

// pugixml is asked for a bare tree: references stay unresolved, line ends unchanged, and
// white-space-only text is dropped (it would be trimmed away anyway). References are resolved
// below, so an undeclared one cannot abort the read.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_declaration | pugi::parse_doctype;

bool is_xml_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml_blanks(std::string_view text) {
  while (!text.empty() && is_xml_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_xml_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character a "#123" or "#x1F" reference names, when it is a valid XML character.
std::optional<char32_t> character_reference(std::string_view name) {
  if (name.size() < 2 || name.front() != '#') return std::nullopt;
  name.remove_prefix(1);
  const bool hex = name.front() == 'x';
  if (hex) name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : name) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (!is_xml_char(value)) return std::nullopt;
  return static_cast<char32_t>(value);
}

void append_reference(std::string& out, std::string_view name) {
  if (const auto c = character_reference(name)) {
    base::append_utf8(out, *c);
    return;
  }
  for (const auto& [entity, c] : kPredefinedEntities) {
    if (name == entity) {
      out.push_back(c);
      return;
    }
  }
  out.append("&").append(name).append(";");
}

// The length of the reference name after the ampersand at `at`, when a ';' closes one.
std::optional<std::size_t> reference_name_length(std::string_view text, std::size_t at) {
  const std::size_t end = std::min(text.size(), at + 2 + kMaxReferenceName);
  for (std::size_t i = at + 1; i < end; ++i) {
    const char c = text[i];
    if (c == ';') {
      if (i == at + 1) return std::nullopt;
      return i - at - 1;
    }
    if (c == '&' || c == '<' || is_xml_blank(c)) return std::nullopt;
  }
  return std::nullopt;
}

// Character data as a stream of text runs and references: each run is trimmed of XML blanks
// on its own (a run ends at a reference), then the references are resolved. An ampersand
// that opens no reference is kept as text.
void append_character_data(std::string& out, std::string_view text) {
  std::size_t run_start = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t amp = text.find('&', search);
    if (amp == std::string_view::npos) break;
    const auto name_length = reference_name_length(text, amp);
    if (!name_length) {
      search = amp + 1;
      continue;
    }
    out.append(trim_xml_blanks(text.substr(run_start, amp - run_start)));
    append_reference(out, text.substr(amp + 1, *name_length));
    run_start = search = amp + *name_length + 2;
  }
  out.append(trim_xml_blanks(text.substr(run_start)));
}

// Whether a childless element was written as an empty-element tag ("<loc/>"): the tag's
// closing '>' outside attribute quotes follows a '/'.
bool is_empty_element_tag(std::string_view document, pugi::xml_node element) {
  const std::ptrdiff_t name_offset = element.offset_debug();
  if (name_offset < 0) return false;
  char quote = 0;
  for (auto i = static_cast<std::size_t>(name_offset); i < document.size(); ++i) {
    const char c = document[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i > 0 && document[i - 1] == '/';
    }
  }
  return false;
}

class LocCollector {
 public:
  explicit LocCollector(std::string_view document) : document_(document) {}

  void enter(pugi::xml_node node) {
    switch (node.type()) {
      case pugi::node_element:
        if (is_loc_start(node)) text_.emplace();
        break;
      case pugi::node_pcdata:
        if (text_) append_character_data(*text_, node.value());
        break;
      case pugi::node_cdata:
        if (text_) text_->append(node.value());
        break;
      default:
        break;
    }
  }

  void leave(pugi::xml_node node) {
    if (node.type() != pugi::node_element || !is_loc_start(node)) return;
    if (text_) {
      const std::string_view trimmed = base::trim_white_space(*text_);
      if (!trimmed.empty()) locs_.emplace_back(trimmed);
    }
    text_.reset();
  }

  std::vector<std::string> take() && { return std::move(locs_); }

 private:
  // A `loc` start tag (an empty-element `loc` tag starts and ends nothing).
  bool is_loc_start(pugi::xml_node node) const {
    if (node.name() != kLoc) return false;
    return node.first_child() || !is_empty_element_tag(document_, node);
  }

  std::string_view document_;
  std::optional<std::string> text_;
  std::vector<std::string> locs_;
};

}  // namespace

base::Result<std::vector<std::string>, SitemapReadError> parse_sitemap_locs(
    std::string_view document) {
  pugi::xml_document tree;
  const pugi::xml_parse_result parsed =
      tree.load_buffer(document.data(), document.size(), kParseOptions, pugi::encoding_utf8);
  if (parsed.status == pugi::status_no_document_element) return std::vector<std::string>{};
  if (!parsed) {
    return SitemapReadError{std::string(parsed.description()) + " at byte " +
                            std::to_string(parsed.offset)};
  }

  // Walked without recursion: the nesting depth of a fetched document is not ours to choose.
  LocCollector collector(document);
  pugi::xml_node node = tree.first_child();
  while (node) {
    collector.enter(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node.type() != pugi::node_document) {
      collector.leave(node);
      if (node.next_sibling()) break;
      node = node.parent();
    }
    node = node.type() == pugi::node_document ? pugi::xml_node() : node.next_sibling();
  }
  return std::move(collector).take();
}

}  // namespace tarvelin::crawler
