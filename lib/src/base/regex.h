// Regular expressions on PCRE2: Perl syntax, UTF-8 subjects, Unicode classes, JIT matching.
//
// Every pattern is compiled in UTF mode with Unicode properties, so \d, \s, \w and \b are the
// Unicode ones. Word characters (\w, \W, \b, \B outside character classes and \w inside them)
// are Unicode's: alphabetic characters, combining marks, decimal digits, connector punctuation
// and the joiners (\W inside a class and [:word:] keep PCRE2's narrower letters, numbers and
// "_"). \C, which could split a UTF-8 character, is refused.
//
// A compiled Regex is immutable and safe to share between threads; each search uses its own
// match data. Offsets are byte offsets into the subject and always fall on character boundaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace tarvelin::base {

struct RegexOptions {
  bool caseless = false;  // as the inline flag (?i)
  bool extended = false;  // as (?x): blanks in the pattern ignored, "#" starts a comment
  // Bounds on the work of one search, so that a hostile pattern cannot hold a thread: the
  // number of engine steps and the backtracking depth. A search that reaches either ends with
  // MatchStatus::limit_exceeded. The defaults suit patterns from users applied to URLs.
  std::uint32_t match_limit = 1'000'000;
  std::uint32_t depth_limit = 10'000;
};

enum class MatchStatus {
  matched,
  no_match,
  // The search hit a match limit (or the engine ran out of memory) before it could decide.
  limit_exceeded,
};

struct Match {
  std::size_t start = 0;  // offset of the first byte
  std::size_t end = 0;    // offset one past the last byte
  std::string_view text;  // the matched bytes, a view into the subject
};

struct NamedGroup {
  std::string name;
  std::size_t index = 0;
};

// The groups of one match. It views the subject, so it must not outlive it; it may outlive its
// Regex.
class Captures {
 public:
  // Number of groups, the whole match (group 0) included.
  std::size_t size() const noexcept { return offsets_.size() / 2; }
  Match whole() const noexcept;
  // Absent when the group did not take part in the match or does not exist; a group that
  // matched empty text is present and empty.
  std::optional<Match> group(std::size_t index) const noexcept;
  // The first group of that name that took part in the match.
  std::optional<Match> named(std::string_view name) const noexcept;

 private:
  friend class Regex;
  Captures(std::string_view subject, std::vector<std::size_t> offsets,
           std::shared_ptr<const std::vector<NamedGroup>> names)
      : subject_(subject), offsets_(std::move(offsets)), names_(std::move(names)) {}

  std::string_view subject_;
  std::vector<std::size_t> offsets_;  // start and end per group; unset groups hold npos
  std::shared_ptr<const std::vector<NamedGroup>> names_;  // null when the pattern names none
};

class Regex {
 public:
  // A pattern fixed in the program, compiled on first use and kept for the life of the
  // process. Write `static const Regex& re = Regex::builtin("...");` so it is compiled once
  // and shared. Flags go inline ("(?i)", "(?x)"). Throws std::logic_error when the pattern
  // does not compile: that is a fault of the program, never of its input.
  static const Regex& builtin(std::string_view pattern);

  // A pattern from outside (a user's URL rule): absent when it does not compile, with the
  // reason ("missing closing parenthesis at offset 4") in `error` when given.
  static std::optional<Regex> compile(std::string_view pattern, const RegexOptions& options = {},
                                      std::string* error = nullptr);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  const std::string& pattern() const noexcept;
  // Number of capture groups, group 0 not counted.
  std::size_t group_count() const noexcept;
  std::span<const NamedGroup> named_groups() const noexcept;

  // Each search takes an optional `status` that tells "no match" apart from a search cut
  // short by a limit; without it a cut-short search reads as no match. Searches that take a
  // start offset find nothing when it is past the end or inside a character. Subjects given
  // as std::string_view are validated once per call; invalid UTF-8 has no matches.

  // Whether the pattern matches anywhere in the subject.
  bool is_match(Utf8View subject, MatchStatus* status = nullptr) const;
  bool is_match(std::string_view subject, MatchStatus* status = nullptr) const;

  // The leftmost match that starts at or after `start`. Text before `start` still counts as
  // context for lookbehind and \b.
  std::optional<Match> find(Utf8View subject, std::size_t start = 0,
                            MatchStatus* status = nullptr) const;
  std::optional<Match> find(std::string_view subject, std::size_t start = 0,
                            MatchStatus* status = nullptr) const;

  // All non-overlapping matches from left to right. An empty match is never reported where
  // the previous match ended. When a search is cut short, the list holds the matches before it.
  std::vector<Match> find_all(Utf8View subject, MatchStatus* status = nullptr) const;
  std::vector<Match> find_all(std::string_view subject, MatchStatus* status = nullptr) const;

  // The number of matches find_all reports, without building the list.
  std::size_t count(Utf8View subject, MatchStatus* status = nullptr) const;
  std::size_t count(std::string_view subject, MatchStatus* status = nullptr) const;

  // The groups of the leftmost match at or after `start`.
  std::optional<Captures> captures(Utf8View subject, std::size_t start = 0,
                                   MatchStatus* status = nullptr) const;
  std::optional<Captures> captures(std::string_view subject, std::size_t start = 0,
                                   MatchStatus* status = nullptr) const;

  // The groups of every match that find_all reports.
  std::vector<Captures> captures_all(Utf8View subject, MatchStatus* status = nullptr) const;
  std::vector<Captures> captures_all(std::string_view subject, MatchStatus* status = nullptr) const;

  // A copy of the subject with every match of find_all replaced by `replacement`, taken
  // literally ("$1" stays "$1"). When a search is cut short, the rest is copied unchanged.
  std::string replace_all(Utf8View subject, std::string_view replacement,
                          MatchStatus* status = nullptr) const;
  std::string replace_all(std::string_view subject, std::string_view replacement,
                          MatchStatus* status = nullptr) const;

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl) noexcept;

  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvelin::base
