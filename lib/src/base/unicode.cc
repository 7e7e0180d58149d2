#include "base/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/utf8.h"

namespace tarvelin::base {
namespace {

// Texts go to ICU in pieces of at least this size, cut only where the result cannot depend
// on the neighbouring piece. Pieces keep ICU's int32 lengths safe and let all-ASCII
// stretches skip ICU.
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
// A piece never grows beyond this; only a text this long without a single safe cut would be
// split at a plain code point boundary.
constexpr std::size_t kMaxPieceBytes = std::size_t{1} << 30;

bool is_ascii(std::string_view text) noexcept {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// ASCII characters that are neither cased nor case-ignorable: final-sigma context never
// looks across them, so lower-casing may cut the text right before one.
const std::array<bool, 128>& lower_cut_bytes() {
  static const std::array<bool, 128> table = [] {
    std::array<bool, 128> t{};
    for (UChar32 c = 0; c < 128; ++c) {
      t[c] = !u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
    }
    return t;
  }();
  return table;
}

// Calls `convert(piece, is_ascii)` for consecutive pieces of valid UTF-8 `text`; a piece
// ends right before a byte for which `cuts_before` holds (only ASCII bytes are offered).
template <class CutsBefore, class Convert>
void for_each_piece(std::string_view text, const CutsBefore& cuts_before, const Convert& convert) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = std::min(text.size(), pos + kPieceBytes);
    while (end < text.size() && end - pos < kMaxPieceBytes) {
      const auto byte = static_cast<unsigned char>(text[end]);
      if (byte < 0x80 && cuts_before(byte)) break;
      ++end;
    }
    while (end < text.size() && is_continuation(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view piece = text.substr(pos, end - pos);
    convert(piece, is_ascii(piece));
    pos = end;
  }
}

void lower_piece(std::string_view piece, bool ascii, std::string& out) {
  if (ascii) {
    for (const char c : piece) out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&out);
  // The root locale "" gives the language-neutral mapping, with final sigma in context.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(piece.data(), int32_t(piece.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) out.append(piece);
}

const icu::Normalizer2* nfd() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return instance;
}

void nfd_piece(std::string_view piece, bool ascii, std::string& out) {
  const icu::Normalizer2* normalizer = nfd();
  if (ascii || normalizer == nullptr) {
    out.append(piece);
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&out);
  normalizer->normalizeUTF8(0, icu::StringPiece(piece.data(), int32_t(piece.size())), sink, nullptr,
                            status);
  if (U_FAILURE(status)) out.append(piece);
}

// The scalar value that ends at `end` and where it starts; ill-formed trailing bytes read
// as U+FFFD. A byte that is not a continuation byte always starts a new sequence, so the
// last one at most four bytes back is where the final sequence starts, if it is well-formed.
char32_t previous_code_point(std::string_view text, std::size_t end, std::size_t& start) noexcept {
  std::size_t lead = end - 1;
  while (lead > 0 && end - lead < 4 && is_continuation(static_cast<unsigned char>(text[lead]))) {
    --lead;
  }
  std::size_t pos = lead;
  const char32_t c = next_code_point(text.substr(0, end), pos);
  if (pos == end) {
    start = lead;
    return c;
  }
  start = end - 1;
  return 0xFFFD;
}

// ICU copies ill-formed bytes through unchanged; they are replaced first so that results are
// always valid UTF-8.
template <class Transform>
std::string on_valid_utf8(std::string_view utf8, const Transform& transform) {
  if (is_valid_utf8(utf8)) return transform(utf8);
  return transform(std::string_view(utf8_lossy(utf8)));
}

std::string lower_valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto& cut_bytes = lower_cut_bytes();
  for_each_piece(
      text, [&](unsigned char byte) { return cut_bytes[byte]; },
      [&](std::string_view piece, bool ascii) { lower_piece(piece, ascii, out); });
  return out;
}

std::string nfd_valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // An ASCII character neither decomposes nor reorders with a neighbour.
  for_each_piece(
      text, [](unsigned char) { return true; },
      [&](std::string_view piece, bool ascii) { nfd_piece(piece, ascii, out); });
  return out;
}

}  // namespace

std::string to_lower(std::string_view utf8) { return on_valid_utf8(utf8, lower_valid); }

std::string to_nfd(std::string_view utf8) { return on_valid_utf8(utf8, nfd_valid); }

void append_lower_scalar(std::string& out, char32_t c) {
  // U+0130 is the one scalar value whose unconditional full mapping differs from the simple
  // one: it keeps its dot as a combining mark.
  if (c == 0x130) {
    out.append("i\xCC\x87");  // i, U+0307
    return;
  }
  append_utf8(out, char32_t(u_tolower(UChar32(c))));
}

void append_lower_per_character(std::string& out, std::string_view utf8) {
  // In the root locale final sigma is the only mapping that looks at the neighbours, so with
  // every capital sigma replaced by the small one the whole text maps in one call.
  constexpr std::string_view kCapitalSigma = "\xCE\xA3";
  std::string without_capital_sigma;
  if (utf8.find(kCapitalSigma) != std::string_view::npos) {
    without_capital_sigma.assign(utf8);
    for (std::size_t at = 0;
         (at = without_capital_sigma.find(kCapitalSigma, at)) != std::string::npos; at += 2) {
      without_capital_sigma.replace(at, 2, "\xCF\x83");
    }
    utf8 = without_capital_sigma;
  }
  for_each_piece(
      utf8, [](unsigned char) { return true; },
      [&](std::string_view piece, bool ascii) { lower_piece(piece, ascii, out); });
}

bool is_white_space(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(UChar32(c));
}

bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_isUAlphabetic(UChar32(c));
}

bool is_numeric(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  return (U_GET_GC_MASK(UChar32(c)) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

bool is_decimal_digit(char32_t c) noexcept {
  if (c < 0x80) return c >= '0' && c <= '9';
  return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool is_alphanumeric(char32_t c) noexcept {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return is_alphabetic(c) || is_numeric(c);
}

std::string retain_alphanumeric(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    if (is_alphanumeric(c)) append_utf8(out, c);
  }
  return out;
}

bool is_word_character(char32_t c) noexcept {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_';
  }
  return u_isUAlphabetic(UChar32(c)) ||
         (U_GET_GC_MASK(UChar32(c)) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 ||
         u_hasBinaryProperty(UChar32(c), UCHAR_JOIN_CONTROL);
}

bool is_letter(char32_t c) noexcept {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return (U_GET_GC_MASK(UChar32(c)) & U_GC_L_MASK) != 0;
}

std::string_view general_category(char32_t c) noexcept {
  switch (static_cast<UCharCategory>(u_charType(UChar32(c)))) {
    case U_UPPERCASE_LETTER:
      return "Lu";
    case U_LOWERCASE_LETTER:
      return "Ll";
    case U_TITLECASE_LETTER:
      return "Lt";
    case U_MODIFIER_LETTER:
      return "Lm";
    case U_OTHER_LETTER:
      return "Lo";
    case U_NON_SPACING_MARK:
      return "Mn";
    case U_ENCLOSING_MARK:
      return "Me";
    case U_COMBINING_SPACING_MARK:
      return "Mc";
    case U_DECIMAL_DIGIT_NUMBER:
      return "Nd";
    case U_LETTER_NUMBER:
      return "Nl";
    case U_OTHER_NUMBER:
      return "No";
    case U_SPACE_SEPARATOR:
      return "Zs";
    case U_LINE_SEPARATOR:
      return "Zl";
    case U_PARAGRAPH_SEPARATOR:
      return "Zp";
    case U_CONTROL_CHAR:
      return "Cc";
    case U_FORMAT_CHAR:
      return "Cf";
    case U_PRIVATE_USE_CHAR:
      return "Co";
    case U_SURROGATE:
      return "Cs";
    case U_DASH_PUNCTUATION:
      return "Pd";
    case U_START_PUNCTUATION:
      return "Ps";
    case U_END_PUNCTUATION:
      return "Pe";
    case U_CONNECTOR_PUNCTUATION:
      return "Pc";
    case U_OTHER_PUNCTUATION:
      return "Po";
    case U_MATH_SYMBOL:
      return "Sm";
    case U_CURRENCY_SYMBOL:
      return "Sc";
    case U_MODIFIER_SYMBOL:
      return "Sk";
    case U_OTHER_SYMBOL:
      return "So";
    case U_INITIAL_PUNCTUATION:
      return "Pi";
    case U_FINAL_PUNCTUATION:
      return "Pf";
    default:
      return "Cn";
  }
}

std::string_view trim_start_white_space(std::string_view utf8) noexcept {
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    std::size_t next = pos;
    if (!is_white_space(next_code_point(utf8, next))) break;
    pos = next;
  }
  return utf8.substr(pos);
}

std::string_view trim_end_white_space(std::string_view utf8) noexcept {
  std::size_t end = utf8.size();
  while (end > 0) {
    std::size_t start;
    if (!is_white_space(previous_code_point(utf8, end, start))) break;
    end = start;
  }
  return utf8.substr(0, end);
}

std::string_view trim_white_space(std::string_view utf8) noexcept {
  return trim_end_white_space(trim_start_white_space(utf8));
}

std::vector<std::string_view> split_white_space(std::string_view utf8) {
  std::vector<std::string_view> pieces;
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t at = pos;
    if (is_white_space(next_code_point(utf8, pos))) {
      if (start != std::string_view::npos) pieces.push_back(utf8.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) pieces.push_back(utf8.substr(start));
  return pieces;
}

}  // namespace tarvelin::base
