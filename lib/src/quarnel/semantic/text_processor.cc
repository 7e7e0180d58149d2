#include "quarnel/semantic/text_processor.h"

#include <array>

#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/semantic/link_removal.h"
#include "quarnel/semantic/word_lists.h"

namespace tarvelin::semantic {
namespace {

// What an ASCII byte is to the word split. After the non-word pass only letters, numbers, "_",
// "-" and white space are left, and the words are the runs of the first four: so a character
// belongs to a word exactly when it is a letter, a number, "_" or "-", and every other one
// separates words, whether the pass blanked it or it was white space already.
enum ByteKind : unsigned char { kSeparator, kWordByte, kUpper, kNonAscii };

constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      kinds[c] = kNonAscii;
    } else if (c >= 'A' && c <= 'Z') {
      kinds[c] = kUpper;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      kinds[c] = kWordByte;
    }
  }
  return kinds;
}();

ByteKind kind_of(char c) noexcept { return kByteKinds[static_cast<unsigned char>(c)]; }

bool is_word_character(char32_t c) noexcept { return base::is_letter(c) || base::is_numeric(c); }

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_ascii_alphanumeric(char c) noexcept { return is_ascii_digit(c) || (c >= 'a' && c <= 'z'); }

// Test 2: made of decimal digits alone.
bool is_all_digits(std::string_view word, bool ascii) noexcept {
  if (ascii) {
    for (const char c : word) {
      if (!is_ascii_digit(c)) return false;
    }
    return true;
  }
  for (std::size_t at = 0; at < word.size();) {
    if (!base::is_decimal_digit(base::next_code_point(word, at))) return false;
  }
  return true;
}

// Test 4: at least three alphanumeric characters (of a lower-cased word).
bool has_three_alphanumerics(std::string_view word, bool ascii) noexcept {
  std::size_t count = 0;
  if (ascii) {
    for (const char c : word) {
      if (is_ascii_alphanumeric(c) && ++count == 3) return true;
    }
    return false;
  }
  for (std::size_t at = 0; at < word.size();) {
    if (base::is_alphanumeric(base::next_code_point(word, at)) && ++count == 3) return true;
  }
  return false;
}

// Test 6: an identifier built with underscores is dropped when one of its pieces is a
// technical word, or when its pieces average fewer than 3 bytes.
bool is_technical_identifier(std::string_view word) noexcept {
  std::size_t underscores = 0;
  std::size_t piece_start = 0;
  for (std::size_t at = 0; at <= word.size(); ++at) {
    if (at < word.size() && word[at] != '_') continue;
    if (is_technical_word(word.substr(piece_start, at - piece_start))) return true;
    if (at < word.size()) ++underscores;
    piece_start = at + 1;
  }
  return word.size() / (underscores + 1) < 3;
}

// Tests 1 to 7 in order on a lower-cased word.
bool keeps(std::string_view word, bool ascii) noexcept {
  if (word.size() < TextProcessor::min_token_length ||
      word.size() > TextProcessor::max_token_length) {
    return false;
  }
  if (is_all_digits(word, ascii)) return false;
  if (is_stop_word(word)) return false;
  if (!has_three_alphanumerics(word, ascii)) return false;
  if (is_technical_word(word)) return false;
  if (word.find('_') != std::string_view::npos && is_technical_identifier(word)) return false;
  return word.front() != '_' && word.back() != '_';
}

}  // namespace

std::string_view TextProcessor::remove_links(std::string_view text) {
  if (!base::is_valid_utf8(text)) {
    valid_ = base::utf8_lossy(text);
    text = valid_;
  }
  // Each pass reads the result of the one before; a pass without a match leaves it in place.
  int next = 0;
  const auto pass = [&](bool (*remove)(std::string_view, std::string&)) {
    if (remove(text, passes_[next])) {
      text = passes_[next];
      next ^= 1;
    }
  };
  pass(remove_urls);
  pass(remove_email_addresses);
  pass(remove_domain_names);
  return text;
}

bool TextProcessor::next_token(std::string_view text, std::size_t& position,
                               std::string_view& token) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = position;
  for (;;) {
    // The next word character.
    while (at < size) {
      const ByteKind kind = kind_of(data[at]);
      if (kind == kSeparator) {
        ++at;
        continue;
      }
      if (kind != kNonAscii) break;
      std::size_t next = at;
      if (is_word_character(base::next_code_point(text, next))) break;
      at = next;
    }
    if (at == size) {
      position = size;
      return false;
    }
    // The word runs to the next separator.
    const std::size_t start = at;
    bool ascii = true;
    bool upper = false;
    while (at < size) {
      const ByteKind kind = kind_of(data[at]);
      if (kind == kWordByte) {
        ++at;
      } else if (kind == kUpper) {
        upper = true;
        ++at;
      } else if (kind == kNonAscii) {
        std::size_t next = at;
        if (!is_word_character(base::next_code_point(text, next))) break;
        ascii = false;
        at = next;
      } else {
        break;
      }
    }
    std::string_view word = text.substr(start, at - start);
    // Lower-casing keeps the length of ASCII words: those too long or too short are dropped
    // before it. Other words may change length (a dotted capital I becomes two characters).
    if (ascii && (word.size() < min_token_length || word.size() > max_token_length)) continue;
    if (!ascii) {
      word_.clear();
      base::append_lower_per_character(word_, word);
      word = word_;
    } else if (upper) {
      word_.assign(word);
      for (char& c : word_) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      word = word_;
    }
    if (!keeps(word, ascii)) continue;
    position = at;
    token = word;
    return true;
  }
}

std::vector<std::string> clean_text_tokens(TextProcessor& processor, std::string_view text) {
  std::vector<std::string> tokens;
  processor.for_each_token(text, [&](std::string_view token) { tokens.emplace_back(token); });
  return tokens;
}

std::string normalize_text(std::string_view text) {
  std::string valid;
  if (!base::is_valid_utf8(text)) {
    valid = base::utf8_lossy(text);
    text = valid;
  }
  std::string joined;
  joined.reserve(text.size());
  bool pending_space = false;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = base::next_code_point(text, at);
    if (base::is_white_space(c)) {
      pending_space = !joined.empty();
      continue;
    }
    if (!base::is_alphanumeric(c)) continue;
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    base::append_utf8(joined, c);
  }
  return base::to_lower(joined);
}

}  // namespace tarvelin::semantic
