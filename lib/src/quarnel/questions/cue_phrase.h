// The phrase that follows a cue word in a question: the topic after "about" in "pages about
// pricing plans with a slow ttfb", the two sides of "compare blog vs pricing pages". The
// question plans read it with patterns of the form
//   CUE\s+([a-z0-9\-_\s]+?)END
// where END is one of a few stop words after white space, a punctuation mark or the end of
// the text. A backtracking engine takes time quadratic in the text on such a pattern when the
// phrase never ends (a long run of cue words, or of words and blanks, closed by "#"); these
// scans give the same groups as the pattern (lazy group, the first \s+ given back from the
// right, \s and \b Unicode's) in time linear in the text over any number of calls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "base/regex_classes.h"

namespace tarvelin::questions {

struct PhraseSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};

// "\s+(?:w1|w2|...)\b|[\?\.,!]|$" at an offset of one text (stop words in lower case; with
// `caseless`, as under (?i)). A stop word may be a phrase: each blank in it stands for \s+, so
// "not about" is "not\s+about". Calls at increasing offsets read each blank run once.
class StopWordEnd {
 public:
  StopWordEnd(std::string_view text, bool caseless, std::span<const std::string_view> stop_words)
      : text_(text), caseless_(caseless), stop_words_(stop_words) {}

  bool operator()(std::size_t at);

 private:
  bool stop_word_at(std::size_t at, std::string_view word) const noexcept;

  std::string_view text_;
  bool caseless_;
  std::span<const std::string_view> stop_words_;
  base::RegexSpaceRuns spaces_{text_};
  // Every offset of one blank run meets the same stop words after it: the last run's answer,
  // so that the blanks inside a stop phrase are not read once per offset of the run before it.
  std::size_t last_blanks_end_ = 0;
  bool last_stopped_ = false;
};

// "\s+([a-z0-9\-_\s]+?)" followed by what `ends_at` accepts, at offsets of one text (with
// `caseless`, the class as under (?i)). `ends_at` may accept the offset where a blank inside a
// run of blanks starts only if it also accepts the offset where the run's last blank starts,
// as the ends above and any test that starts with \s+ do. Calls at increasing offsets read the
// text a bounded number of times.
class LazyPhrase {
 public:
  LazyPhrase(std::string_view text, bool caseless, std::function<bool(std::size_t)> ends_at)
      : text_(text), caseless_(caseless), ends_at_(std::move(ends_at)) {}

  // The group of the match that starts at `at`, or none.
  std::optional<PhraseSpan> at(std::size_t at);

 private:
  bool in_class(std::size_t at, std::size_t& next) const noexcept;
  std::optional<std::size_t> first_end_from(std::size_t from);

  std::string_view text_;
  bool caseless_;
  std::function<bool(std::size_t)> ends_at_;
  base::RegexSpaceRuns spaces_{text_};
  // The last scan for an end: from `from`, every offset up to `limit` was tried; `hit` is the
  // first accepted one.
  struct Scan {
    std::size_t from = 0;
    std::size_t limit = 0;
    std::optional<std::size_t> hit;
  };
  std::optional<Scan> last_scan_;
};

}  // namespace tarvelin::questions
