/*
 * Decides whether a stored text can be walked in place as JSON, and supplies the functions that
 * walk it. CanonicalJson::read runs check_text once over the text, then keeps a view of it, or has
 * the JSON library rewrite it when names are out of order or repeated. check_text moves by
 * position with its own stack of frames and leaves strings and numbers to check_string and
 * check_number. The json_walk functions lean on that check: they index and search without testing
 * for bad input, so they need a text that has passed it.
 */
#include "quarnel/output/generators/stored_json.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quarnel/output/generators/json_text.h"

namespace tarvelin::output {
namespace {

using json_walk::is_space;
using json_walk::skip_space;

// No text is long enough for this to be a position, so it can stand for failure where an end
// position is returned. json_walk::kSkipped has the same value but another meaning: a visitor left
// the value unread.
constexpr std::size_t kInvalid = static_cast<std::size_t>(-1);
// The JSON library writes nested values recursively; a text that must be read into a value
// and written back is refused beyond this depth rather than risk the stack.
constexpr std::size_t kMaxRewrittenDepth = 512;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at `pos`, or -1.
long read_hex4(std::string_view text, std::size_t pos) noexcept {
  if (pos + 4 > text.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = hex_digit(text[pos + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Picks the length by the size of the code point: U+20AC is below 0x10000 and gives the bytes E2
// 82 AC. Surrogates are not refused here; check_string joins pairs and rejects lone halves before
// it calls this.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool in(unsigned char c, unsigned char low, unsigned char high) noexcept {
  return c >= low && c <= high;
}

// The length of the UTF-8 sequence at `pos` with the byte ranges the JSON library accepts
// (no overlong forms, no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t pos) noexcept {
  // A byte past the end reads as 0, which is in no lead or continuation range, so a sequence cut
  // off by the end of the text fails without a length test.
  const auto at = [&](std::size_t i) -> unsigned char {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0;
  };
  const unsigned char lead = at(0);
  if (in(lead, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
  // A second byte below A0 would encode a value under U+0800, which has a shorter form.
  if (lead == 0xE0) return in(at(1), 0xA0, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  if (in(lead, 0xE1, 0xEC) || lead == 0xEE || lead == 0xEF) {
    return in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  // ED 9F BF is U+D7FF; a higher second byte would reach the surrogates.
  if (lead == 0xED) return in(at(1), 0x80, 0x9F) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  if (lead == 0xF0) {
    return in(at(1), 0x90, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  if (in(lead, 0xF1, 0xF3)) {
    return in(at(1), 0x80, 0xBF) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  if (lead == 0xF4) {
    // F4 8F BF BF is U+10FFFF, the last code point.
    return in(at(1), 0x80, 0x8F) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// At a quotation mark: the end of a valid string, or kInvalid. With `decoded`, its value is
// appended there.
std::size_t check_string(std::string_view text, std::size_t pos, std::string* decoded) {
  ++pos;
  for (;;) {
    // Plain ASCII is gathered into a run and appended in one piece; the byte that stops the run
    // decides what follows. On failure, decoded keeps what was appended up to then.
    const std::size_t run = pos;
    while (pos < text.size()) {
      const auto c = static_cast<unsigned char>(text[pos]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++pos;
    }
    if (decoded != nullptr) decoded->append(text, run, pos - run);
    if (pos >= text.size()) return kInvalid;
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c == '"') return pos + 1;
    if (c < 0x20) return kInvalid;
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence(text, pos);
      if (length == 0) return kInvalid;
      if (decoded != nullptr) decoded->append(text, pos, length);
      pos += length;
      continue;
    }
    // A backslash.
    if (pos + 1 >= text.size()) return kInvalid;
    const char escape = text[pos + 1];
    // From here pos is past the backslash and the escape letter, so the u case finds its digits at
    // pos.
    pos += 2;
    char plain = 0;
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        plain = escape;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        long code = read_hex4(text, pos);
        if (code < 0) return kInvalid;
        pos += 4;
        // A low surrogate is valid only as the second half of a pair, which the next branch
        // consumes whole.
        if (code >= 0xDC00 && code <= 0xDFFF) return kInvalid;
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (pos + 2 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return kInvalid;
          const long low = read_hex4(text, pos + 2);
          // This also catches the -1 of read_hex4 for missing or bad digits.
          if (low < 0xDC00 || low > 0xDFFF) return kInvalid;
          pos += 6;
          // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (decoded != nullptr) append_utf8(*decoded, static_cast<std::uint32_t>(code));
        // Continues the outer loop, past the append of plain, which is still 0 here and would add
        // a NUL byte.
        continue;
      }
      default:
        return kInvalid;
    }
    if (decoded != nullptr) *decoded += plain;
  }
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The end of a number by the JSON grammar, or kInvalid.
std::size_t check_number_grammar(std::string_view text, std::size_t pos) noexcept {
  // Takes a run of digits and fails on an empty one, so "-", "1." and "1e" are refused.
  const auto digits = [&] {
    const std::size_t start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos > start;
  };
  if (pos < text.size() && text[pos] == '-') ++pos;
  // Nothing may follow a leading zero as a further digit. For "012" the end returned is just after
  // the 0, and check_text then refuses the 1 because it expects a comma, a closing bracket or the
  // end.
  if (pos < text.size() && text[pos] == '0') {
    ++pos;
  } else if (!digits()) {
    return kInvalid;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    if (!digits()) return kInvalid;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    if (!digits()) return kInvalid;
  }
  return pos;
}

// The end of a number, or kInvalid. The JSON library also refuses a
// number too large for a double: only an exponent or a long run of digits can make one.
std::size_t check_number(std::string_view text, std::size_t pos) {
  const std::size_t start = pos;
  const std::size_t end = check_number_grammar(text, pos);
  if (end == kInvalid) return kInvalid;
  const std::string_view token = text.substr(start, end - start);
  constexpr std::size_t kDigitsOfAnyDouble = 309;
  if (token.find_first_of("eE") != std::string_view::npos || token.size() > kDigitsOfAnyDouble) {
    // 1e400 reads as infinity and is refused; 1e-400 reads as a finite value and passes.
    if (!std::isfinite(json_walk::number_as_double(token))) return kInvalid;
  }
  return end;
}

// kUnordered is still valid JSON: some object has a name that is not greater than the one before
// it, which covers repeated names too.
enum class Verdict { kInvalid, kCanonical, kUnordered };

// One open object or array. The name fields matter for objects only, and last_name has a meaning
// only while has_name is set, since a reused frame still holds an old name.
struct Frame {
  bool object = false;
  bool has_name = false;
  std::string last_name;
};

// Checks `text` the way the JSON library reads a text: one value with white space around it,
// and nothing after it but a NUL byte, which the library takes for the end of its input (the
// rest is not read). Tells whether every object's names ascend strictly, the deepest nesting
// and where the value ends.
Verdict check_text(std::string_view text, std::size_t& depth, std::size_t& value_end) {
  std::vector<Frame> frames;
  std::size_t frame_count = 0;  // frames in use; the rest keep their buffers for reuse
  bool ordered = true;
  std::string name;
  depth = 0;
  std::size_t pos = skip_space(text, 0);
  // What the grammar expects at pos. This state and the frames take the place of recursion, so
  // deep nesting uses heap memory and not the call stack.
  enum class Next { kValue, kAfterValue, kName };
  Next next = Next::kValue;
  for (;;) {
    if (next == Next::kName) {
      if (pos >= text.size() || text[pos] != '"') return Verdict::kInvalid;
      name.clear();
      pos = check_string(text, pos, &name);
      if (pos == kInvalid) return Verdict::kInvalid;
      Frame& frame = frames[frame_count - 1];
      if (ordered && frame.has_name && !(frame.last_name < name)) ordered = false;
      frame.has_name = true;
      // The swap hands the old buffer back to name, which is cleared before its next use, so no
      // name is copied.
      frame.last_name.swap(name);
      pos = skip_space(text, pos);
      if (pos >= text.size() || text[pos] != ':') return Verdict::kInvalid;
      pos = skip_space(text, pos + 1);
      next = Next::kValue;
      continue;
    }
    if (next == Next::kValue) {
      if (pos >= text.size()) return Verdict::kInvalid;
      const char c = text[pos];
      if (c == '{' || c == '[') {
        if (frame_count == frames.size()) frames.emplace_back();
        Frame& frame = frames[frame_count++];
        frame.object = c == '{';
        frame.has_name = false;
        if (frame_count > depth) depth = frame_count;
        pos = skip_space(text, pos + 1);
        // An empty container is closed here. Past this point a closing bracket is accepted only
        // after a value, which is what refuses "[1,]".
        if (pos < text.size() && text[pos] == (c == '{' ? '}' : ']')) {
          --frame_count;
          ++pos;
          next = Next::kAfterValue;
        } else {
          next = c == '{' ? Next::kName : Next::kValue;
        }
        continue;
      }
      if (c == '"') {
        pos = check_string(text, pos, nullptr);
      } else if (c == 't') {
        // substr stops at the end of the text, so a cut-off "tru" just compares unequal.
        pos = text.substr(pos, 4) == "true" ? pos + 4 : kInvalid;
      } else if (c == 'f') {
        pos = text.substr(pos, 5) == "false" ? pos + 5 : kInvalid;
      } else if (c == 'n') {
        pos = text.substr(pos, 4) == "null" ? pos + 4 : kInvalid;
      } else {
        // Any other byte is tried as a number, so stray characters are refused there.
        pos = check_number(text, pos);
      }
      if (pos == kInvalid) return Verdict::kInvalid;
      next = Next::kAfterValue;
      continue;
    }
    // After a value.
    if (frame_count == 0) value_end = pos;
    pos = skip_space(text, pos);
    if (frame_count == 0) {
      // The text may stop at a NUL byte only here, outside all containers.
      if (pos != text.size() && text[pos] != '\0') return Verdict::kInvalid;
      return ordered ? Verdict::kCanonical : Verdict::kUnordered;
    }
    if (pos >= text.size()) return Verdict::kInvalid;
    const bool object = frames[frame_count - 1].object;
    if (text[pos] == ',') {
      pos = skip_space(text, pos + 1);
      next = object ? Next::kName : Next::kValue;
    } else if (text[pos] == (object ? '}' : ']')) {
      // The state stays kAfterValue, as the closed container is itself a finished value of the one
      // around it.
      --frame_count;
      ++pos;
    } else {
      return Verdict::kInvalid;
    }
  }
}

}  // namespace

std::optional<CanonicalJson> CanonicalJson::read(std::string_view text) {
  // The JSON library skips a byte-order mark at the start of its input.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::size_t depth = 0;
  std::size_t end = 0;
  const Verdict verdict = check_text(text, depth, end);
  if (verdict == Verdict::kInvalid) return std::nullopt;
  const std::size_t begin = skip_space(text, 0);
  // The result points into the caller's buffer, which must outlive it. Nesting depth is not
  // limited on this path, since nothing recursive runs.
  if (verdict == Verdict::kCanonical) return CanonicalJson(text.substr(begin, end - begin));
  if (depth > kMaxRewrittenDepth) return std::nullopt;
  // The text is cut at the end of the value, so a NUL byte and what follows it are not passed on.
  const std::optional<Json> value = parse_output(text.substr(0, end));
  if (!value) return std::nullopt;
  std::string rewritten;
  if (!dump_json(*value, kCompact, rewritten)) return std::nullopt;
  return CanonicalJson(std::move(rewritten));
}

namespace json_walk {

// The first byte settles the kind only because the text is checked; pos must lie inside it.
JsonKind kind_at(std::string_view text, std::size_t pos) noexcept {
  switch (text[pos]) {
    case '{':
      return JsonKind::kObject;
    case '[':
      return JsonKind::kArray;
    case '"':
      return JsonKind::kString;
    case 't':
      return JsonKind::kTrue;
    case 'f':
      return JsonKind::kFalse;
    case 'n':
      return JsonKind::kNull;
    default:
      return JsonKind::kNumber;
  }
}

std::size_t string_end(std::string_view text, std::size_t pos) noexcept {
  ++pos;
  for (;;) {
    const char* data = text.data();
    // The closing mark must exist, as it does in a checked string, because the result is used
    // without a null test.
    const void* quote = std::memchr(data + pos, '"', text.size() - pos);
    const auto at = static_cast<std::size_t>(static_cast<const char*>(quote) - data);
    // The quotation mark ends the string unless an odd run of backslashes escapes it.
    std::size_t backslashes = 0;
    while (at - backslashes > pos && text[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at + 1;
    pos = at + 1;
  }
}

// One counter serves both bracket kinds, as a checked text balances them. Strings are jumped over
// because brackets inside them do not count: for [1,{"a":"]"}] the counter goes 1, 2, 1, 0 and the
// end is 13.
std::size_t value_end(std::string_view text, std::size_t pos) noexcept {
  const char c = text[pos];
  if (c == '"') return string_end(text, pos);
  if (c == '{' || c == '[') {
    std::size_t open = 0;
    for (;;) {
      const char d = text[pos];
      if (d == '"') {
        pos = string_end(text, pos);
        continue;
      }
      if (d == '{' || d == '[') {
        ++open;
      } else if (d == '}' || d == ']') {
        if (--open == 0) return pos + 1;
      }
      ++pos;
    }
  }
  if (c == 't' || c == 'n') return pos + 4;
  if (c == 'f') return pos + 5;
  return pos + number_token(text, pos).size();
}

// Appends without clearing out, so a caller that reuses a buffer must empty it first.
std::size_t decode_string(std::string_view text, std::size_t pos, std::string& out) {
  return check_string(text, pos, &out);
}

double number_as_double(std::string_view token) {
  // The C locale, so that a host that set another one cannot change how a number reads.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod_l needs a terminating NUL, which a view into a larger text does not have.
  const std::string copy(token);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

// Takes any run of number characters without checking the grammar. In a checked text no such
// character can directly follow a number, so the run ends where the number does.
std::string_view number_token(std::string_view text, std::size_t pos) noexcept {
  std::size_t end = pos;
  while (end < text.size()) {
    const char c = text[end];
    if (!is_digit(c) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') break;
    ++end;
  }
  return text.substr(pos, end - pos);
}

// Walks the whole array, stepping over nested values: [1,[2,3]] counts 2.
std::size_t count_elements(std::string_view text, std::size_t pos) noexcept {
  std::size_t count = 0;
  pos = skip_space(text, pos + 1);
  if (text[pos] == ']') return 0;
  for (;;) {
    ++count;
    pos = skip_space(text, value_end(text, pos));
    if (text[pos] == ']') return count;
    pos = skip_space(text, pos + 1);
  }
}

std::optional<std::size_t> find_member(std::string_view text, std::size_t pos,
                                       std::string_view name) {
  std::optional<std::size_t> found;
  for_each_member(text, pos, [&](std::string_view member, std::size_t value) {
    // The visitor cannot stop the walk, so the rest of the object is still stepped over after a
    // match. To read several members, one for_each_member pass is cheaper than repeated calls.
    if (!found && member == name) found = value;
    return kSkipped;
  });
  return found;
}

std::optional<std::string> string_value(std::string_view text, std::size_t pos) {
  // decode_string assumes an opening quotation mark at pos, so other kinds must be turned away
  // first.
  if (kind_at(text, pos) != JsonKind::kString) return std::nullopt;
  std::string value;
  decode_string(text, pos, value);
  return value;
}

}  // namespace json_walk

}  // namespace tarvelin::output
