/*
 * Finds out which charset a body is in and converts it to UTF-8. decode_body_text tries the
 * sources in order of rank and passes each label to decode_as, whose nullopt means the label is of
 * no use and the next source gets its turn. UTF-8 labels go to base::utf8_lossy; others are mapped
 * to an ICU name and converted piece by piece. The charset a document declares is found by a small
 * scanner that reads tags and attributes from the first bytes without building a document.
 */
#include "quarnel/http/body_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace tarvelin::http {
namespace {

constexpr std::size_t kPrescanLength = 1024;

// Changes A to Z only and ignores the locale, so bytes above 127 stay as they are and the length
// never changes.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Takes blanks and quotes off both ends in whatever mix, and the quotes need not pair up.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (is_space(text.front()) || text.front() == '"' || text.front() == '\''))
    text.remove_prefix(1);
  while (!text.empty() && (is_space(text.back()) || text.back() == '"' || text.back() == '\''))
    text.remove_suffix(1);
  return text;
}

// The prefix must be given in lower case, since only the text is lowered.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

// "charset", optional blanks, "=", optional blanks, then a value, quoted or not; the
// algorithm HTML uses for the content attribute of a Content-Type meta.
std::optional<std::string> charset_after_keyword(std::string_view text) {
  // Lowering keeps the length, so a position found in this copy is valid in text, from which the
  // value is taken with its case intact.
  const std::string lowered = lower(text);
  std::size_t from = 0;
  for (;;) {
    const auto at = lowered.find("charset", from);
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + 7;
    while (i < text.size() && is_space(text[i])) ++i;
    // The word without an equals sign is passed over and the search goes on behind it: "charset;
    // charset=koi8-r" gives koi8-r.
    if (i >= text.size() || text[i] != '=') {
      from = at + 7;
      continue;
    }
    ++i;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) return std::nullopt;
    if (text[i] == '"' || text[i] == '\'') {
      const auto end = text.find(text[i], i + 1);
      // A quote that is never closed gives no charset rather than the rest of the text.
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(text.substr(i + 1, end - i - 1));
    }
    std::size_t end = i;
    while (end < text.size() && !is_space(text[end]) && text[end] != ';') ++end;
    return std::string(text.substr(i, end - i));
  }
}

struct Attribute {
  std::string name;
  std::string value;
};

// Reads one attribute of a tag at `i`; false at the tag's end.
bool next_attribute(std::string_view text, std::size_t& i, Attribute& attribute) {
  while (i < text.size() && (is_space(text[i]) || text[i] == '/')) ++i;
  // The closing '>' is not consumed, so i stays on it for the caller's scan.
  if (i >= text.size() || text[i] == '>') return false;
  attribute = {};
  while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != '>' &&
         text[i] != '/') {
    attribute.name += ascii_lower(text[i++]);
  }
  while (i < text.size() && is_space(text[i])) ++i;
  // An attribute without a value still counts, with an empty value; i already stands at whatever
  // follows it.
  if (i >= text.size() || text[i] != '=') return true;
  ++i;
  while (i < text.size() && is_space(text[i])) ++i;
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
    const char quote = text[i++];
    const auto end = text.find(quote, i);
    if (end == std::string_view::npos) {
      // An unclosed quote swallows the rest of the text: the attribute is dropped, and moving i to
      // the end stops the caller's scan as well.
      i = text.size();
      return false;
    }
    attribute.value = std::string(text.substr(i, end - i));
    i = end + 1;
    return true;
  }
  while (i < text.size() && !is_space(text[i]) && text[i] != '>') attribute.value += text[i++];
  return true;
}

// Reads the attributes of one meta tag, moving i along. A charset attribute wins at once, even
// with an empty value. A charset found in content counts only if the same tag has
// http-equiv="content-type", and as both are remembered until the tag ends, their order does not
// matter.
std::optional<std::string> meta_charset(std::string_view text, std::size_t& i) {
  Attribute attribute;
  bool content_type_pragma = false;
  std::optional<std::string> from_content;
  while (next_attribute(text, i, attribute)) {
    if (attribute.name == "charset") return attribute.value;
    if (attribute.name == "http-equiv" && lower(trim(attribute.value)) == "content-type") {
      content_type_pragma = true;
    } else if (attribute.name == "content" && !from_content) {
      from_content = charset_after_keyword(attribute.value);
    }
  }
  if (content_type_pragma && from_content) return from_content;
  return std::nullopt;
}

// ICU's name for a label, following the WHATWG Encoding Standard where the two differ:
// Latin-1 and ASCII labels mean windows-1252, and a few legacy labels their superset.
std::string icu_name(std::string_view label) {
  struct Alias {
    std::string_view label;
    std::string_view name;
  };
  static constexpr Alias kAliases[] = {
      {"ascii", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-1", "windows-1252"},
      {"iso8859-1", "windows-1252"},
      {"iso_8859-1", "windows-1252"},
      {"latin1", "windows-1252"},
      {"l1", "windows-1252"},
      {"cp819", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"latin5", "windows-1254"},
      {"iso-8859-11", "windows-874"},
      {"tis-620", "windows-874"},
      {"gb2312", "GBK"},
      {"gb_2312-80", "GBK"},
      {"x-gbk", "GBK"},
      {"euc-kr", "windows-949"},
      {"ks_c_5601-1987", "windows-949"},
      {"shift-jis", "Shift_JIS"},
      {"x-sjis", "Shift_JIS"},
      {"utf-16", "UTF-16LE"},
  };
  // The comparison is exact, so the label must arrive trimmed and in lower case, as decode_as
  // makes it. A label outside the table goes to ICU unchanged.
  for (const Alias& alias : kAliases) {
    if (alias.label == label) return std::string(alias.name);
  }
  return std::string(label);
}

bool is_utf8_label(std::string_view label) {
  return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8";
}

struct ConverterCloser {
  void operator()(UConverter* converter) const noexcept { ucnv_close(converter); }
};

// Every byte sequence the charset cannot map becomes U+FFFD (ICU's own substitute for a single
// byte is U+001A in some charsets).
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*,
                                      int32_t, UConverterCallbackReason reason,
                                      UErrorCode* status) {
  // The reasons beyond this one (reset, close, clone) tell of the converter's own life, with no
  // bytes to replace.
  if (reason > UCNV_IRREGULAR) return;
  static constexpr UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  // ICU calls do nothing while the status holds a failure, and the callback is entered with one;
  // without the clearing above, nothing would be written and the conversion would stop.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Appends UTF-16 units as UTF-8, an unpaired surrogate as U+FFFD.
bool append_utf16(std::string& out, const UChar* units, int32_t count) {
  const std::size_t old_size = out.size();
  // One UTF-16 unit needs at most three bytes of UTF-8, and a surrogate pair four for its two
  // units. So 100 units get 300 bytes of room, and the resize below cuts off what was not used.
  out.resize(old_size + static_cast<std::size_t>(count) * 3);
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data() + old_size, count * 3, &written, units, count, 0xFFFD, nullptr,
                     &status);
  out.resize(old_size + static_cast<std::size_t>(U_SUCCESS(status) ? written : 0));
  // Output that fills the room exactly gives only a warning about the missing terminator, which
  // counts as success.
  return U_SUCCESS(status);
}

// Converts with ICU, a piece at a time so a large page never sits in memory as UTF-16 whole;
// nullopt when ICU does not know the charset.
std::optional<std::string> convert(std::string_view bytes, const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset.c_str(), &status));
  if (U_FAILURE(status) || !converter) return std::nullopt;
  ucnv_setToUCallBack(converter.get(), &substitute_replacement_character, nullptr, nullptr, nullptr,
                      &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::array<UChar, 16384> buffer;
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  std::optional<UChar> carried_lead;
  for (;;) {
    UChar* target = buffer.data();
    // A lead surrogate held back last round takes the first slot, leaving ICU 16383 units, and its
    // trail lands right behind it. The exchange empties the carry so that it is used once.
    if (carried_lead) *target++ = *std::exchange(carried_lead, std::nullopt);
    // The last round may have left the overflow code here, and ICU would then refuse to go on.
    status = U_ZERO_ERROR;
    // ICU advances source and target itself, so the next round resumes where this one stopped. The
    // flush flag is true each time because source_end is the real end of the input; a sequence cut
    // off there is then replaced, not awaited.
    ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, source_end,
                   nullptr, true, &status);
    // Overflow only means the buffer is full with output still to come, so it starts another
    // round.
    const bool more = status == U_BUFFER_OVERFLOW_ERROR;
    if (U_FAILURE(status) && !more) return std::nullopt;
    auto count = static_cast<int32_t>(target - buffer.data());
    // A surrogate pair split between two pieces is joined in the next one.
    if (more && count > 0 && U16_IS_LEAD(buffer[count - 1])) carried_lead = buffer[--count];
    if (!append_utf16(out, buffer.data(), count)) return std::nullopt;
    if (!more) return out;
  }
}

// Decodes with `label` when it names a known charset.
std::optional<std::string> decode_as(std::string_view bytes, std::string_view label) {
  const std::string normalized = lower(trim(label));
  // Covers labels made of nothing but blanks or quotes, such as an empty charset attribute.
  if (normalized.empty()) return std::nullopt;
  if (is_utf8_label(normalized)) return base::utf8_lossy(bytes);
  return convert(bytes, icu_name(normalized));
}

}  // namespace

// Goes through the parameters after the media type: for text/html; Charset="UTF-8" the name
// matches once lowered and the value comes back as UTF-8, case kept. A charset with an empty value
// is passed over, so a later one can still count.
std::optional<std::string> content_type_charset(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view parameters = content_type.substr(semicolon + 1);
  while (!parameters.empty()) {
    const auto end = parameters.find(';');
    const std::string_view parameter = parameters.substr(0, end);
    const auto equals = parameter.find('=');
    if (equals != std::string_view::npos && lower(trim(parameter.substr(0, equals))) == "charset") {
      const std::string_view value = trim(parameter.substr(equals + 1));
      if (!value.empty()) return std::string(value);
    }
    // Without a further semicolon this was the last parameter; npos + 1 would wrap to 0 and the
    // loop would never end.
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<std::string> declared_charset(std::string_view bytes) {
  const std::string_view text = bytes.substr(0, kPrescanLength);
  if (text.starts_with("<?xml")) {
    const auto end = text.find("?>");
    const std::string_view declaration = text.substr(0, end);
    Attribute attribute;
    // Starts just behind the five characters of "<?xml".
    std::size_t i = 5;
    while (next_attribute(declaration, i, attribute)) {
      if (attribute.name == "encoding") return attribute.value;
    }
  }
  // A declaration without an encoding leads here too, and the scan starts over at 0. Each turn
  // moves i forward or leaves, so the loop ends.
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 4, "<!--") == 0) {
      const auto end = text.find("-->", i + 4);
      // A comment still open at the end of the scanned part hides whatever follows, so nothing is
      // declared.
      if (end == std::string_view::npos) break;
      i = end + 3;
    } else if (starts_with_ignoring_case(text.substr(i), "<meta") && i + 5 < text.size() &&
               (is_space(text[i + 5]) || text[i + 5] == '/')) {
      // The character checked after the name keeps tags such as <metadata> out. If the tag
      // declares nothing, the scan goes on from where its attributes ended.
      i += 5;
      if (auto charset = meta_charset(text, i)) {
        const std::string label = lower(trim(*charset));
        // A document cannot declare itself UTF-16: its bytes were read as ASCII to get here.
        if (label == "utf-16" || label == "utf-16le" || label == "utf-16be") return "utf-8";
        return charset;
      }
    } else if (text[i] == '<') {
      // Any other tag, comment-like construct or end tag: skip its attributes.
      const auto end = text.find('>', i + 1);
      if (end == std::string_view::npos) break;
      i = end + 1;
    } else {
      ++i;
    }
  }
  return std::nullopt;
}

std::string decode_body_text(std::string_view bytes, std::optional<std::string_view> content_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kBoms = {{
      {"\xEF\xBB\xBF", "utf-8"},
      {"\xFE\xFF", "utf-16be"},
      {"\xFF\xFE", "utf-16le"},
  }};
  // A mark outranks the Content-Type field and is cut off before decoding: FF FE 41 00 becomes
  // "A".
  for (const auto& [bom, label] : kBoms) {
    if (bytes.starts_with(bom)) {
      if (auto text = decode_as(bytes.substr(bom.size()), label)) return *std::move(text);
    }
  }
  // An unknown charset in the field is no failure: control falls through to what the document
  // declares, and from there to UTF-8.
  if (content_type) {
    if (auto charset = content_type_charset(*content_type)) {
      if (auto text = decode_as(bytes, *charset)) return *std::move(text);
    }
  }
  if (auto charset = declared_charset(bytes)) {
    if (auto text = decode_as(bytes, *charset)) return *std::move(text);
  }
  return base::utf8_lossy(bytes);
}

}  // namespace tarvelin::http
