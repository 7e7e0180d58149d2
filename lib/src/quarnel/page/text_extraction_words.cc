/*
 * Goes through the text run by run, returning letter-only runs directly and searching those with
 * non-ASCII characters by regex, across several calls if one holds several words.
 */
#include "quarnel/page/text_extraction_words.h"

#include "base/regex.h"

namespace tarvelin {

std::optional<std::string_view> word_runs::next_in_mixed_run(std::string_view run,
                                                             std::size_t& position) {
  static const base::Regex& word = base::Regex::builtin(R"(\b[a-zA-Z]+\b)");
  const std::optional<base::Match> match = word.find(base::Utf8View::trusted(run), position);
  if (!match) return std::nullopt;
  position = match->end;
  return match->text;
}

std::optional<std::string_view> WordScanner::next() {
  if (!mixed_run_.empty()) {
    if (const std::optional<std::string_view> word =
            word_runs::next_in_mixed_run(mixed_run_, mixed_position_)) {
      return word;
    }
    mixed_run_ = {};
  }
  word_runs::Run run;
  while (word_runs::next_run(text_, position_, run)) {
    if (run.kinds == word_runs::kLetter) return run.text;
    // An ASCII run with a digit or underscore has no word: in "abc1" no \b parts "c" from "1".
    if ((run.kinds & word_runs::kNonAscii) == 0) continue;
    mixed_position_ = 0;
    if (const std::optional<std::string_view> word =
            word_runs::next_in_mixed_run(run.text, mixed_position_)) {
      // Stored only after a hit, so an empty mixed_run_ means no search is pending.
      mixed_run_ = run.text;
      return word;
    }
  }
  return std::nullopt;
}

}  // namespace tarvelin
