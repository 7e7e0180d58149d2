#include "quarnel/keywords/text_processor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/packed_bytes.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/keywords/link_removal.h"
#include "quarnel/keywords/word_lists.h"

namespace tarvelin::keywords {
namespace {

// What an ASCII byte is to the word split, as bits that a scan gathers over a word. After
// the non-word pass only letters, numbers, "_", "-" and white space are left, and the words
// are the runs of the first four: so a character belongs to a word exactly when it is a
// letter, a number, "_" or "-", and every other one separates words, whether the pass blanked
// it or it was white space already.
enum ByteKind : unsigned char {
  kSeparator = 0,
  kLower = 1,
  kUpper = 2,
  kDigit = 4,
  kUnderscore = 8,
  kHyphen = 16,
  kNonAscii = 32,  // decoded to tell
  kAlphanumeric = kLower | kUpper | kDigit,
};

constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      kinds[c] = kNonAscii;
    } else if (c >= 'a' && c <= 'z') {
      kinds[c] = kLower;
    } else if (c >= 'A' && c <= 'Z') {
      kinds[c] = kUpper;
    } else if (c >= '0' && c <= '9') {
      kinds[c] = kDigit;
    } else if (c == '_') {
      kinds[c] = kUnderscore;
    } else if (c == '-') {
      kinds[c] = kHyphen;
    }
  }
  return kinds;
}();

unsigned char kind_of(char c) noexcept { return kByteKinds[static_cast<unsigned char>(c)]; }

bool is_word_character(char32_t c) noexcept { return base::is_letter(c) || base::is_numeric(c); }

// What the tests need to know of a lower-cased word besides its bytes.
struct WordFacts {
  bool all_digits = true;         // decimal digits alone
  std::size_t alphanumerics = 0;  // alphabetic or numeric characters
  bool underscore = false;
};

// The facts of a word with characters beyond ASCII, read character by character.
WordFacts facts_of(std::string_view word) noexcept {
  WordFacts facts;
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = base::next_code_point(word, at);
    facts.all_digits = facts.all_digits && base::is_decimal_digit(c);
    if (base::is_alphanumeric(c)) ++facts.alphanumerics;
    facts.underscore = facts.underscore || c == '_';
  }
  return facts;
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

// Tests 1 to 7 on a lower-cased word. Each test only drops, so their order is free: the
// cheap ones go first, and the stop words and technical words share one lookup.
bool keeps(std::string_view word, const WordFacts& facts) noexcept {
  if (word.size() < TextProcessor::min_token_length ||
      word.size() > TextProcessor::max_token_length) {
    return false;
  }
  if (facts.all_digits || facts.alphanumerics < 3) return false;
  if (is_stop_or_technical_word(word)) return false;
  if (facts.underscore && is_technical_identifier(word)) return false;
  return word.front() != '_' && word.back() != '_';
}

// What a text holds that decides which cleaning steps can change it: bytes beyond ASCII (only
// they can be ill-formed UTF-8), and the bytes that every URL (":"), e-mail address ("@") and
// domain name (".") holds. One scan, eight bytes at a time, replaces a scan per step.
struct TextTraits {
  bool non_ascii = false;
  bool colon = false;
  bool at_sign = false;
  bool dot = false;
};

TextTraits traits_of(std::string_view text) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // The high bit of each byte of `chunk` that equals `c`, and perhaps of bytes above one that
  // does: enough to tell whether any does.
  const auto equal_bytes = [](std::uint64_t chunk, char c) {
    const std::uint64_t diff = chunk ^ (kOnes * static_cast<unsigned char>(c));
    return (diff - kOnes) & ~diff & kHigh;
  };
  std::uint64_t high = 0, colon = 0, at_sign = 0, dot = 0;
  for (std::size_t at = 0; at < text.size(); at += 8) {
    // A short last chunk is padded with zero bytes, which match none of the three.
    std::uint64_t chunk;
    if (text.size() - at >= 8) {
      std::memcpy(&chunk, text.data() + at, 8);
    } else {
      chunk = base::pack_bytes(text.data() + at, text.size() - at);
    }
    high |= chunk;
    colon |= equal_bytes(chunk, ':');
    at_sign |= equal_bytes(chunk, '@');
    dot |= equal_bytes(chunk, '.');
  }
  return {(high & kHigh) != 0, colon != 0, at_sign != 0, dot != 0};
}

}  // namespace

std::string_view TextProcessor::remove_links(std::string_view text) {
  // Passes only take text away: a text without a byte that can start a word (the white space
  // between a page's tags, most often) has no words.
  if (std::all_of(text.begin(), text.end(), [](char c) { return kind_of(c) == kSeparator; })) {
    return {};
  }
  // Replacing ill-formed bytes and the passes only take bytes away or put U+FFFD or a space in
  // their place, so what the text holds before them tells which passes can match after.
  const TextTraits traits = traits_of(text);
  if (traits.non_ascii && !base::is_valid_utf8(text)) {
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
  if (traits.colon) pass(remove_urls);
  if (traits.at_sign) pass(remove_email_addresses);
  if (traits.dot) pass(remove_domain_names);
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
      const unsigned char kind = kind_of(data[at]);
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
    // The word runs to the next separator; the scan gathers what its ASCII bytes are. Runs of
    // ASCII word bytes take the short loop; a byte beyond ASCII is decoded to tell.
    const std::size_t start = at;
    unsigned char kinds = 0;
    for (;;) {
      unsigned char kind = kSeparator;
      // One comparison stops at a separator (0, which wraps) and at a byte beyond ASCII.
      while (at < size &&
             static_cast<unsigned char>((kind = kind_of(data[at])) - 1) < kNonAscii - 1) {
        kinds |= kind;
        ++at;
      }
      if (at == size || kind != kNonAscii) break;
      std::size_t next = at;
      if (!is_word_character(base::next_code_point(text, next))) break;
      at = next;
      kinds |= kNonAscii;
    }
    std::string_view word = text.substr(start, at - start);
    WordFacts facts;
    if ((kinds & kNonAscii) == 0) {
      // Lower-casing keeps the length of ASCII words: those too long or too short go first.
      if (word.size() < min_token_length || word.size() > max_token_length) continue;
      // Every byte is alphanumeric unless the word holds "_" or "-".
      std::size_t alphanumerics = word.size();
      if ((kinds & (kUnderscore | kHyphen)) != 0) {
        alphanumerics = static_cast<std::size_t>(std::count_if(
            word.begin(), word.end(), [](char c) { return (kind_of(c) & kAlphanumeric) != 0; }));
      }
      facts = {kinds == kDigit, alphanumerics, (kinds & kUnderscore) != 0};
      if ((kinds & kUpper) != 0) {
        word_.assign(word);
        for (char& c : word_) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        word = word_;
      }
    } else {
      // Other words may change length as they are lower-cased (a dotted capital I becomes two
      // characters), so every test reads the lower-cased word.
      word_.clear();
      base::append_lower_per_character(word_, word);
      word = word_;
      facts = facts_of(word);
    }
    if (!keeps(word, facts)) continue;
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

}  // namespace tarvelin::keywords
