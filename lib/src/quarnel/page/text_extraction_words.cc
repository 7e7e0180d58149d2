#include "quarnel/page/text_extraction_words.h"

#include <array>

#include "base/regex.h"
#include "base/utf8.h"

namespace tarvelin {
namespace {

// What a byte can be in a run of word characters. Under Unicode rules the ASCII word
// characters are still exactly letters, digits and "_"; other ASCII bytes end a run.
enum ByteKind : unsigned char {
  kNonWord = 0,
  kLetter = 1,
  kOtherWord = 2,  // digit or "_"
  kNonAscii = 4,
};

constexpr std::array<unsigned char, 256> kByteKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      kinds[c] = kNonAscii;
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      kinds[c] = kLetter;
    } else if ((c >= '0' && c <= '9') || c == '_') {
      kinds[c] = kOtherWord;
    }
  }
  return kinds;
}();

unsigned char kind_of(char c) noexcept { return kByteKinds[static_cast<unsigned char>(c)]; }

}  // namespace

std::optional<std::string_view> WordScanner::next() {
  if (!mixed_run_.empty()) {
    if (const std::optional<std::string_view> word = next_in_mixed_run()) return word;
  }
  // Locals, so the byte loops keep the position in a register.
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  std::size_t position = position_;
  while (position < size) {
    while (position < size && kind_of(data[position]) == kNonWord) ++position;
    if (position == size) break;
    const std::size_t start = position;
    unsigned char kinds = 0;  // every kind seen in the run
    while (position < size) {
      const unsigned char kind = kind_of(data[position]);
      if (kind == kNonWord) break;
      kinds |= kind;
      ++position;
    }
    const std::string_view run(data + start, position - start);
    if (kinds == kLetter) {
      position_ = position;
      return run;
    }
    if ((kinds & kNonAscii) == 0) continue;
    position_ = position;
    mixed_run_ = run;
    mixed_position_ = 0;
    if (const std::optional<std::string_view> word = next_in_mixed_run()) return word;
  }
  position_ = size;
  return std::nullopt;
}

std::optional<std::string_view> WordScanner::next_in_mixed_run() {
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  const std::optional<base::Match> match =
      word.find(base::Utf8View::trusted(mixed_run_), mixed_position_);
  if (!match) {
    mixed_run_ = {};
    return std::nullopt;
  }
  mixed_position_ = match->end;
  return match->text;
}

}  // namespace tarvelin
