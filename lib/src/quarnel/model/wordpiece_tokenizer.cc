/*
 * Turns a text into token ids, token types and an attention mask as a checked description lays
 * down. encode cuts the text at special tokens and hands each stretch between them to
 * append_segment, which normalizes it and splits it into words for append_word to break into
 * vocabulary pieces. All of them append to one list of ids, which encode then cuts to the limit,
 * frames with the template's tokens and pads. The arithmetic relies on the checks made when the
 * description was read.
 */
#include "quarnel/model/wordpiece_tokenizer.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "base/utf8.h"
#include "quarnel/model/bert_normalizer.h"
#include "quarnel/model/bert_pre_tokenizer.h"

namespace tarvelin::model {
namespace {

// The earliest special token in `text` at or after `from`: its position and index. Among
// tokens that start at the same place the longest wins.
std::optional<std::pair<std::size_t, std::size_t>> next_special(
    std::string_view text, std::size_t from,
    const std::vector<std::pair<std::string, std::uint32_t>>& specials) {
  std::optional<std::pair<std::size_t, std::size_t>> best;
  for (std::size_t i = 0; i < specials.size(); ++i) {
    const std::size_t at = text.find(specials[i].first, from);
    if (at == std::string_view::npos) continue;
    // With "[A]" and "[A]B" both listed, the text "x[A]B" matches both at 1 and the longer one is
    // taken. For an exact duplicate the entry listed first stays.
    if (!best || at < best->first ||
        (at == best->first && specials[i].first.size() > specials[best->second].first.size())) {
      best = std::make_pair(at, i);
    }
  }
  return best;
}

// Byte offsets of the code point starts of `word`, and its end.
std::vector<std::size_t> boundaries(std::string_view word) {
  // For "aé" the result is 0, 1, 3: one entry more than there are code points, so neighbouring
  // entries enclose one character. An empty word gives just 0.
  std::vector<std::size_t> offsets;
  for (std::size_t pos = 0; pos < word.size();) {
    offsets.push_back(pos);
    base::next_code_point(word, pos);
  }
  offsets.push_back(word.size());
  return offsets;
}

}  // namespace

base::Result<WordPieceTokenizer, std::string> WordPieceTokenizer::from_description(
    std::string_view json) {
  auto description = read_tokenizer_description(json);
  if (!description) return std::move(description).error();
  return WordPieceTokenizer(std::move(description).value());
}

Encoding WordPieceTokenizer::encode(std::string_view text) const {
  const TokenizerDescription& d = description_;
  const std::size_t framing = d.prefix.size() + d.suffix.size();
  // check_ids has made sure that this cannot wrap. A max_length of 128 with one token on each side
  // leaves 126 pieces for the text.
  const std::size_t limit =
      d.max_length ? *d.max_length - framing : std::numeric_limits<std::size_t>::max();

  // Pieces past the limit would be cut anyway, so the text is read only as far as needed.
  std::vector<std::uint32_t> pieces;
  // `pos` equals the size when the text ends in a special token; the last round then finds
  // nothing, adds an empty segment and stops.
  for (std::size_t pos = 0; pos <= text.size() && pieces.size() < limit;) {
    const auto special = next_special(text, pos, d.special_tokens);
    const std::size_t end = special ? special->first : text.size();
    append_segment(text.substr(pos, end - pos), pieces, limit);
    if (!special) break;
    pieces.push_back(d.special_tokens[special->second].second);
    pos = end + d.special_tokens[special->second].first.size();
  }
  // append_segment looks at the limit only between words, so the last word may overshoot: with 125
  // pieces held and a limit of 126, a word of three pieces gives 128. Cutting before the framing
  // is added keeps the suffix intact.
  if (pieces.size() > limit) pieces.resize(limit);

  Encoding encoding;
  for (const TemplateToken& token : d.prefix) {
    encoding.ids.push_back(token.id);
    encoding.type_ids.push_back(token.type_id);
  }
  encoding.ids.insert(encoding.ids.end(), pieces.begin(), pieces.end());
  encoding.type_ids.insert(encoding.type_ids.end(), pieces.size(), d.sequence_type_id);
  for (const TemplateToken& token : d.suffix) {
    encoding.ids.push_back(token.id);
    encoding.type_ids.push_back(token.type_id);
  }
  encoding.attention_mask.assign(encoding.ids.size(), 1);
  // Padding only lengthens: 5 ids with a fixed length of 8 get 3 padding ids whose mask is 0,
  // while a longer encoding stays as it is.
  if (d.padding && encoding.ids.size() < d.padding->length) {
    const std::size_t missing = d.padding->length - encoding.ids.size();
    encoding.ids.insert(encoding.ids.end(), missing, d.padding->pad_id);
    encoding.type_ids.insert(encoding.type_ids.end(), missing, d.padding->pad_type_id);
    encoding.attention_mask.insert(encoding.attention_mask.end(), missing, 0);
  }
  return encoding;
}

void WordPieceTokenizer::append_segment(std::string_view segment, std::vector<std::uint32_t>& ids,
                                        std::size_t limit) const {
  if (segment.empty()) return;
  const std::string normalized = description_.normalizer
                                     ? bert_normalize(segment, *description_.normalizer)
                                     : std::string(segment);
  for (const std::string_view word : bert_pre_tokenize(normalized)) {
    if (ids.size() >= limit) return;
    append_word(word, ids);
  }
}

// Greedy longest match from the start of the word, then from the end of each piece found; the
// pieces after the first carry the continuing-subword prefix.
void WordPieceTokenizer::append_word(std::string_view word, std::vector<std::uint32_t>& ids) const {
  const std::vector<std::size_t> offsets = boundaries(word);
  const std::size_t chars = offsets.size() - 1;
  // The length counts code points, not bytes, and the whole word becomes a single unknown token.
  if (chars > description_.max_input_chars_per_word) {
    ids.push_back(description_.unk_id);
    return;
  }
  const std::size_t first_new = ids.size();
  std::string candidate;
  // With "play" and "##ing" in the vocabulary and "##" as prefix, "playing" is shortened from the
  // end until "play" matches, then the search resumes at 4 and finds "##ing".
  for (std::size_t start = 0; start < chars;) {
    std::optional<std::uint32_t> found;
    std::size_t end = chars;
    for (; end > start; --end) {
      candidate.clear();
      if (start > 0) candidate = description_.continuing_subword_prefix;
      candidate.append(word.substr(offsets[start], offsets[end] - offsets[start]));
      const auto hit = description_.vocab.find(candidate);
      if (hit != description_.vocab.end()) {
        found = hit->second;
        break;
      }
    }
    if (!found) {
      // One unmatched remainder makes the whole word unknown: the pieces already found for it are
      // taken back, and those of earlier words stay.
      ids.resize(first_new);
      ids.push_back(description_.unk_id);
      return;
    }
    ids.push_back(*found);
    // A match has `end` above `start`, so each round uses up at least one character.
    start = end;
  }
}

}  // namespace tarvelin::model
