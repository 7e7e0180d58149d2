#include "base/html/serializer.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarvelin::base::html::detail {
namespace {

bool is_void_element(const TreeNode* node) noexcept {
  if (!is_html_namespace(node)) return false;
  switch (node->tag_id) {
    case MyHTML_TAG_AREA:
    case MyHTML_TAG_BASE:
    case MyHTML_TAG_BASEFONT:
    case MyHTML_TAG_BGSOUND:
    case MyHTML_TAG_BR:
    case MyHTML_TAG_COL:
    case MyHTML_TAG_EMBED:
    case MyHTML_TAG_FRAME:
    case MyHTML_TAG_HR:
    case MyHTML_TAG_IMG:
    case MyHTML_TAG_INPUT:
    case MyHTML_TAG_KEYGEN:
    case MyHTML_TAG_LINK:
    case MyHTML_TAG_META:
    case MyHTML_TAG_PARAM:
    case MyHTML_TAG_SOURCE:
    case MyHTML_TAG_TRACK:
    case MyHTML_TAG_WBR:
      return true;
    default:
      return false;
  }
}

// Elements whose text the serialiser writes unescaped. noscript is not among them because the
// parser runs with scripting disabled and so parses its content as markup.
bool is_raw_text_parent(const TreeNode* node) noexcept {
  if (!is_element_node(node) || !is_html_namespace(node)) return false;
  switch (node->tag_id) {
    case MyHTML_TAG_STYLE:
    case MyHTML_TAG_SCRIPT:
    case MyHTML_TAG_XMP:
    case MyHTML_TAG_IFRAME:
    case MyHTML_TAG_NOEMBED:
    case MyHTML_TAG_NOFRAMES:
    case MyHTML_TAG_PLAINTEXT:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// Counts the bytes a serialisation would write, without writing them.
struct ByteCount {
  std::size_t size = 0;
  void append(std::string_view text) noexcept { size += text.size(); }
  void push_back(char) noexcept { ++size; }
};

// The bytes that escaping adds for each byte in text and in attribute values: "&amp;" for
// "&", "&lt;" and "&gt;" in text, "&quot;" in values. A no-break space adds 4 ("&nbsp;" for
// its two bytes), counted at its second byte.
struct EscapeGrowth {
  std::array<unsigned char, 256> text{};
  std::array<unsigned char, 256> attribute{};
};

constexpr EscapeGrowth kEscapeGrowth = [] {
  EscapeGrowth growth;
  growth.text['&'] = growth.attribute['&'] = 4;
  growth.text['<'] = growth.text['>'] = 3;
  growth.attribute['"'] = 5;
  return growth;
}();

// Whether any of the eight bytes in `chunk` equals `byte` (the borrow trick of zero-byte
// searches: exact for "any", which is all this asks).
constexpr bool has_byte(std::uint64_t chunk, unsigned char byte) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t zero_where_equal = chunk ^ (kOnes * byte);
  return ((zero_where_equal - kOnes) & ~zero_where_equal & (kOnes << 7)) != 0;
}

// The escaped size of `text` for a count, as the count serves a check that reads every page:
// eight bytes at a time are passed over at once while none of them can grow (only "&", the
// quote or the angle brackets, and the bytes of a no-break space, which are not ASCII), and
// the others are looked up in the growth table.
void append_escaped(std::string_view text, bool attribute_mode, ByteCount& out) {
  const std::array<unsigned char, 256>& growth =
      attribute_mode ? kEscapeGrowth.attribute : kEscapeGrowth.text;
  const char* const data = text.data();
  std::size_t size = text.size();
  unsigned char previous = 0;
  const auto add = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const unsigned char byte = static_cast<unsigned char>(data[i]);
      size += growth[byte];
      if (byte == 0xA0 && previous == 0xC2) size += 4;
      previous = byte;
    }
  };
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, data + at, 8);
    const bool may_grow =
        (chunk & 0x8080808080808080ULL) != 0 || has_byte(chunk, '&') ||
        (attribute_mode ? has_byte(chunk, '"') : has_byte(chunk, '<') || has_byte(chunk, '>'));
    if (may_grow) {
      add(at, at + 8);
    } else {
      previous = 0;
    }
  }
  add(at, text.size());
  out.size += size;
}

template <typename Out>
void append_escaped(std::string_view text, bool attribute_mode, Out& out) {
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '"':
        if (attribute_mode) replacement = "&quot;";
        break;
      case '<':
        if (!attribute_mode) replacement = "&lt;";
        break;
      case '>':
        if (!attribute_mode) replacement = "&gt;";
        break;
      case '\xC2':
        if (text.substr(i, 2) == kNoBreakSpace) replacement = "&nbsp;";
        break;
      default:
        break;
    }
    if (replacement.empty()) continue;
    out.append(text.substr(plain_from, i - plain_from));
    out.append(replacement);
    i += text[i] == '\xC2' ? 1 : 0;
    plain_from = i + 1;
  }
  out.append(text.substr(plain_from));
}

template <typename Out>
void append_start_tag(const TreeNode* node, Out& out) {
  out.push_back('<');
  out.append(element_name(node));
  for (const myhtml_token_attr_t* attr = first_attribute(node); attr; attr = attr->next) {
    out.push_back(' ');
    if (std::string_view prefix = attribute_prefix(attr); !prefix.empty()) {
      out.append(prefix);
      out.push_back(':');
    }
    out.append(attribute_name(attr));
    out.append("=\"");
    append_escaped(attribute_value(attr), true, out);
    out.push_back('"');
  }
  out.push_back('>');
}

template <typename Out>
void append_end_tag(const TreeNode* node, Out& out) {
  out.append("</");
  out.append(element_name(node));
  out.push_back('>');
}

// Writes what comes before the children of `node`; true when the walk should enter them.
template <typename Out>
bool open(const TreeNode* node, bool escape_text, Out& out) {
  if (is_text_node(node)) {
    if (escape_text) {
      append_escaped(node_data(node), false, out);
    } else {
      out.append(node_data(node));
    }
    return false;
  }
  if (is_comment_node(node)) {
    out.append("<!--");
    out.append(node_data(node));
    out.append("-->");
    return false;
  }
  if (is_doctype_node(node)) {
    const myhtml_token_attr_t* name = first_attribute(node);
    out.append("<!DOCTYPE ");
    if (name) out.append(attribute_name(name));
    out.push_back('>');
    return false;
  }
  if (!is_element_node(node)) return false;
  append_start_tag(node, out);
  if (is_void_element(node)) return false;
  if (node->child) return true;
  append_end_tag(node, out);
  return false;
}

template <typename Out>
void write_children(const TreeNode* root, OwnText own_text, Out& out) {
  const TreeNode* node = root->child;
  while (node != nullptr) {
    const bool escape_text = (node->parent == root && own_text == OwnText::always_escape) ||
                             !is_raw_text_parent(node->parent);
    if (open(node, escape_text, out)) {
      node = node->child;
      continue;
    }
    // Climb until a next sibling exists, closing each element whose last child is done.
    while (node != nullptr) {
      if (node->next) {
        node = node->next;
        break;
      }
      node = node->parent;
      if (node == root) {
        node = nullptr;
      } else {
        append_end_tag(node, out);
      }
    }
  }
}

}  // namespace

void serialize_children(const TreeNode* root, OwnText own_text, std::string& out) {
  write_children(root, own_text, out);
}

std::size_t serialized_children_size(const TreeNode* root, OwnText own_text) {
  ByteCount count;
  write_children(root, own_text, count);
  return count.size;
}

void serialize_element(const TreeNode* node, std::string& out) {
  append_start_tag(node, out);
  if (is_void_element(node)) return;
  serialize_children(node, OwnText::by_parent, out);
  append_end_tag(node, out);
}

}  // namespace tarvelin::base::html::detail
