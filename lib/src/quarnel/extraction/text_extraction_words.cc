/*
 * Falls back to the regex for runs mixing ASCII with other characters, yielding one word per call.
 */
#include "quarnel/extraction/text_extraction_words.h"

#include "base/regex.h"

namespace tarvelin {

std::optional<std::string_view> word_runs::next_in_mixed_run(std::string_view run,
                                                             std::size_t& position) {
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  // No check here: for_each_word has validated the run or took it from a Utf8View.
  const std::optional<base::Match> match = word.find(base::Utf8View::trusted(run), position);
  if (!match) return std::nullopt;
  position = match->end;
  return match->text;
}

}  // namespace tarvelin
