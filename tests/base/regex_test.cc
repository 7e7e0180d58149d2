/*
 * Checks what callers see of the regex wrapper: Unicode-aware word classes, compile options, empty
 * matches, captures, start offsets, error texts and resource limits. Patterns go through
 * must_compile() or Regex::builtin() and run against small subjects; results are flattened by
 * texts() or spans(), or read directly as offsets and groups. Tables of cases drive the
 * parameterized suites, while the plain tests cover behaviour that takes several calls to show.
 * Offsets count bytes of UTF-8, so a two-byte letter moves them by two.
 */
#include "base/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvelin::base {
namespace {

// Copies each matched text into a string of its own, so a whole result compares with a list of
// literals.
std::vector<std::string> texts(const std::vector<Match>& matches) {
  std::vector<std::string> out;
  for (const Match& m : matches) out.emplace_back(m.text);
  return out;
}

// Keeps just the half-open byte ranges, which tell empty matches at different places apart where
// their texts would all be equal.
std::vector<std::pair<std::size_t, std::size_t>> spans(const std::vector<Match>& matches) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (const Match& m : matches) out.emplace_back(m.start, m.end);
  return out;
}

// When compilation gives no regex, the failure shows the pattern together with the error text, so
// a bad pattern is told apart from a wrong match.
Regex must_compile(std::string_view pattern, const RegexOptions& options = {}) {
  std::string error;
  std::optional<Regex> regex = Regex::compile(pattern, options, &error);
  EXPECT_TRUE(regex) << pattern << ": " << error;
  return std::move(*regex);
}

// `name` becomes the suffix of the generated test's name, so it must be unique in its table and
// hold no blanks.
struct FindAllCase {
  const char* name;
  std::string pattern;
  std::string subject;
  std::vector<std::string> expected;
};

class WordClasses : public ::testing::TestWithParam<FindAllCase> {};

// The full list is compared in order, so an extra match fails as surely as a missing one.
TEST_P(WordClasses, MatchUnicodeWords) {
  const FindAllCase& c = GetParam();
  EXPECT_EQ(texts(must_compile(c.pattern).find_all(c.subject)), c.expected);
}

// A boundary needs a word character on exactly one side. In "10px 5em2 3em x4px" the 2 after "5em"
// and the x before "4px" are word characters, so two units remain; in "abc é" just the b has word
// characters on both sides. The rows with quotes, comments, verbs and a leading "]" hold text that
// looks like a class or an escape but is not one, or the reverse: in `\Q\w\E+` the backslash and w
// are literal and the plus repeats the w.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordClasses,
    ::testing::Values(
        FindAllCase{"precomposed_accent_joins_word", R"(\b[a-zA-Z]+\b)", "café latte", {"latte"}},
        // "e" followed by U+0301: the combining mark belongs to the word.
        FindAllCase{
            "combining_mark_joins_word", R"(\b[a-zA-Z]+\b)", "cafe\xCC\x81 latte", {"latte"}},
        FindAllCase{"underscore_joins_word", R"(\b[a-zA-Z]+\b)", "snake_case word", {"word"}},
        FindAllCase{"connector_punctuation", R"(\w+)", "a\u203Fb c", {"a\u203Fb", "c"}},
        FindAllCase{"cjk", R"(\w+)", "東京タワー、2024年", {"東京タワー", "2024年"}},
        FindAllCase{"devanagari_vowel_signs", R"(\w+)", "हिन्दी भाषा", {"हिन्दी", "भाषा"}},
        FindAllCase{"unicode_digits", R"(\d+)", "١٢٣ and ४५", {"١٢٣", "४५"}},
        FindAllCase{"non_word", R"(\W+)", "é, ü!", {", ", "!"}},
        FindAllCase{"word_inside_class", R"([\w-]+)", "bien-être ok", {"bien-être", "ok"}},
        FindAllCase{"not_boundary", R"(\B\w\B)", "abc é", {"b"}},
        FindAllCase{
            "unicode_white_space", R"(\S+)", "a\u00A0b\u3000c\u0085d", {"a", "b", "c", "d"}},
        FindAllCase{"css_unit", R"(\b\d+(px|em)\b)", "10px 5em2 3em x4px", {"10px", "3em"}},
        FindAllCase{"escaped_backslash", R"(\\w)", R"(a\w)", {R"(\w)"}},
        FindAllCase{"quoted_text", R"(\Q\w\E+)", R"(\www)", {R"(\www)"}},
        FindAllCase{"posix_class_then_word", R"([[:digit:]\w]+)", "ab1é .", {"ab1é"}},
        FindAllCase{"bracket_first_in_class", R"([]\w]+)", "a]é b", {"a]é", "b"}},
        FindAllCase{"comment_in_extended_mode",
                    "(?x) \\w+ # not a class: [ (\n \\s \\w+",
                    "ab cd",
                    {"ab cd"}},
        FindAllCase{"extended_mode_ends_with_group", "(?x:a # [\n)#\\w", "a#\u203F", {"a#\u203F"}},
        FindAllCase{"extended_mode_switched_off", "(?x)a(?-x)#\\w", "a#\u203F", {"a#\u203F"}},
        FindAllCase{"comment_group", R"((?#[)\w+)", "é!", {"é"}},
        FindAllCase{"verb_name", R"((*MARK:[)\w+)", "é!", {"é"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The inline flag and the option must both fold letters beyond ASCII; the second check shows that
// case does count without them.
TEST(Regex, CaselessMatchesNonAsciiLetters) {
  EXPECT_TRUE(must_compile("(?i)ÉCOLE").is_match("une école"));
  EXPECT_FALSE(must_compile("ÉCOLE").is_match("une école"));
  RegexOptions caseless;
  caseless.caseless = true;
  EXPECT_TRUE(must_compile("привет", caseless).is_match("ПРИВЕТ"));
  EXPECT_TRUE(must_compile("σοφία", caseless).is_match("ΣΟΦΊΑ"));
}

// A verbose pattern for location assignments in click handlers: group 1 holds the target of
// an assignment, group 2 the target of a replace or assign call.
constexpr std::string_view kLocationPattern = R"(
    (?:window\.|document\.)?   # optional owner
    location
    (?:\.href)?
    \s*
    (?:
        = \s* ['"] ([^'"]+) ['"]                                        # assignment
      | \.(?:replace|assign) \s* \( \s* ['"] ([^'"]+) ['"] \s* \)      # call
    ))";

// Runs one verbose pattern with its flags written inline and given as options, and expects the
// same captures from both.
TEST(Regex, ExtendedModeInlineOrAsOption) {
  const std::string handler = R"(WINDOW.Location.HREF = '/next'; document.location.replace("/b"))";
  RegexOptions options;
  options.caseless = true;
  options.extended = true;
  for (const Regex& re : {must_compile("(?ix)" + std::string(kLocationPattern)),
                          must_compile(kLocationPattern, options)}) {
    const std::vector<Captures> all = re.captures_all(handler);
    // Stops the test here on a wrong count, since the lines below index both elements.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].group(1)->text, "/next");
    // The two quoted targets sit in different branches, so whichever branch did not match leaves
    // its group without a value.
    EXPECT_FALSE(all[0].group(2));
    EXPECT_FALSE(all[1].group(1));
    EXPECT_EQ(all[1].group(2)->text, "/b");
  }
  // Without extended mode the blanks, line breaks and # remarks in the pattern are literal text
  // that the handler does not contain.
  EXPECT_FALSE(must_compile(kLocationPattern).is_match(handler));
}

// `expected` holds {start, end} byte offsets; a pair with equal numbers is an empty match.
struct EmptyMatchCase {
  const char* name;
  std::string pattern;
  std::string subject;
  std::vector<std::pair<std::size_t, std::size_t>> expected;
};

class EmptyMatches : public ::testing::TestWithParam<EmptyMatchCase> {};

// count() has to agree with find_all() on which empty matches are reported, so both are held to
// the same list.
TEST_P(EmptyMatches, AdvanceByWholeCharacters) {
  const EmptyMatchCase& c = GetParam();
  const Regex re = must_compile(c.pattern);
  EXPECT_EQ(spans(re.find_all(c.subject)), c.expected);
  EXPECT_EQ(re.count(c.subject), c.expected.size());
}

// An empty match is not reported where the previous match ended. For "a*" on "baaa" that gives an
// empty match at 0, then 1 to 4, and nothing more at 4. For "é?" on "ééx" the second letter ends
// at 4, so the next empty match comes after the x, at 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyMatches,
    ::testing::Values(
        // "é" is two bytes: the empty match after "a" is followed by one at offset 3, never 2.
        EmptyMatchCase{"empty_around_multibyte", "x*", "aé", {{0, 0}, {1, 1}, {3, 3}}},
        EmptyMatchCase{"nonempty_after_empty", "a*", "baaa", {{0, 0}, {1, 4}}},
        EmptyMatchCase{"no_empty_where_previous_ended", "a|", "ab", {{0, 1}, {2, 2}}},
        EmptyMatchCase{"optional_multibyte", "é?", "ééx", {{0, 2}, {2, 4}, {5, 5}}},
        EmptyMatchCase{"boundaries", R"(\b)", "ab cd", {{0, 0}, {2, 2}, {3, 3}, {5, 5}}},
        EmptyMatchCase{"empty_subject", "", "", {{0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Regex, ReplaceAllIsLiteralAndHandlesEmptyMatches) {
  EXPECT_EQ(must_compile("x*").replace_all("aé", "-"), "-a-é-");
  // "$1" is inserted as it stands, not as a group reference, and "22" is one match, so it is
  // replaced once.
  EXPECT_EQ(must_compile(R"((\d)+)").replace_all("a1b22c", "$1"), "a$1b$1c");
  // The blanks around the address stay and the match itself becomes a third one.
  EXPECT_EQ(must_compile(R"(https?://[^\s]+)").replace_all("see https://x.y/ü now", " "),
            "see   now");
  // Starts from the opposite value, so the check below proves that the call wrote to it.
  MatchStatus status = MatchStatus::matched;
  EXPECT_EQ(must_compile("z").replace_all("abc", "-", &status), "abc");
  EXPECT_EQ(status, MatchStatus::no_match);
}

// A group that took no part has no value, while one that matched nothing has a value with empty
// text and a position.
TEST(Regex, CapturesTellUnsetFromEmpty) {
  const std::optional<Captures> alternative = must_compile("(a)|(b)").captures("xb");
  ASSERT_TRUE(alternative);
  // The count includes the whole match as group 0, so two groups make 3, and asking for group 3 is
  // out of range yet just gives no value.
  EXPECT_EQ(alternative->size(), 3u);
  EXPECT_EQ(alternative->whole().start, 1u);
  EXPECT_FALSE(alternative->group(1));
  EXPECT_EQ(alternative->group(2)->text, "b");
  EXPECT_FALSE(alternative->group(3));

  const std::optional<Captures> empty = must_compile("(a*)b").captures("b");
  ASSERT_TRUE(empty && empty->group(1));
  EXPECT_EQ(empty->group(1)->text, "");
  EXPECT_EQ(empty->group(1)->start, 0u);
}

TEST(Regex, NamedGroups) {
  const Regex date = must_compile(R"((?<year>\d{4})-(?<month>\d\d)(?:-(?<day>\d\d))?)");
  ASSERT_EQ(date.group_count(), 3u);
  ASSERT_EQ(date.named_groups().size(), 3u);
  // The search starts at byte 1, but offsets still count from the start of the subject: the year
  // begins at 3 and the month at 8.
  const std::optional<Captures> found = date.captures("on 2024-05, or later", 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->named("year")->text, "2024");
  EXPECT_EQ(found->named("month")->start, 8u);
  // A group that was skipped and a name the pattern does not have give the same answer, no value.
  EXPECT_FALSE(found->named("day"));
  EXPECT_FALSE(found->named("week"));

  // With duplicate names the group that took part answers. The groups outlive their Regex.
  const std::optional<Captures> either = must_compile("(?J)(?<n>a)|(?<n>b)").captures("b");
  ASSERT_TRUE(either);
  EXPECT_EQ(either->named("n")->text, "b");
}

// Each match carries its own set of groups: the branch that matched fills its group, and
// "device-width" fills none because that alternative captures nothing.
TEST(Regex, CapturesOfEveryMatch) {
  const Regex viewport =
      must_compile(R"(width=(?:device-width|(\d+))|initial-scale=([0-9.]+)|user-scalable=(no|0))");
  const std::vector<Captures> all =
      viewport.captures_all("width=device-width, initial-scale=1.0, user-scalable=no");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].whole().text, "width=device-width");
  EXPECT_FALSE(all[0].group(1));
  EXPECT_EQ(all[1].group(2)->text, "1.0");
  EXPECT_EQ(all[2].group(3)->text, "no");
}

// The text before the offset still counts as context. At offset 1 the x at 0 is a word character,
// so there is no boundary and the first "foo" is passed over for the one at 5.
TEST(Regex, FindFromOffsetKeepsContext) {
  const Regex foo = must_compile(R"(\bfoo)");
  const std::optional<Match> match = foo.find("xfoo foo", 1);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->start, 5u);
  EXPECT_EQ(match->end, 8u);

  MatchStatus status = MatchStatus::matched;
  // "é" takes two bytes: offset 1 splits it and 3 lies past the end, so even an empty pattern
  // finds nothing, while 2 is the end itself and matches.
  EXPECT_FALSE(must_compile("").find("é", 1, &status)) << "offset inside a character";
  EXPECT_EQ(status, MatchStatus::no_match);
  EXPECT_FALSE(must_compile("").find("é", 3));
  EXPECT_TRUE(must_compile("").find("é", 2));
}

// Text that is not well-formed UTF-8 counts as having no match, even for the valid letters in it,
// and replace_all() hands it back unchanged.
TEST(Regex, InvalidUtf8SubjectHasNoMatches) {
  // The literal is split because a hex escape takes as many hex digits as follow, and the second
  // "a" would be read as one.
  const std::string subject =
      "a\xFF"
      "a";
  const Regex a = must_compile("a");
  MatchStatus status = MatchStatus::matched;
  EXPECT_FALSE(a.is_match(subject, &status));
  EXPECT_EQ(status, MatchStatus::no_match);
  EXPECT_TRUE(a.find_all(subject).empty());
  EXPECT_EQ(a.count(subject), 0u);
  EXPECT_FALSE(a.captures(subject));
  EXPECT_EQ(a.replace_all(subject, "b"), subject);
  EXPECT_EQ(a.find_all(Utf8View::trusted("aa")).size(), 2u);
}

// `error` is the complete message, offset included, so a change of wording or of position fails
// the case.
struct BadPatternCase {
  const char* name;
  std::string pattern;
  std::string error;
};

class BadPatterns : public ::testing::TestWithParam<BadPatternCase> {};

// The same bad pattern is reported in two ways: compile() returns no value and fills the error
// text, whereas builtin() throws.
TEST_P(BadPatterns, GiveErrorText) {
  const BadPatternCase& c = GetParam();
  std::string error;
  EXPECT_FALSE(Regex::compile(c.pattern, {}, &error));
  EXPECT_EQ(error, c.error);
  EXPECT_THROW(Regex::builtin(c.pattern), std::logic_error);
}

// An unclosed group is noticed at the end of the pattern, so its offset is the pattern's length: 4
// for "(abc" and 6 for `\w\b(x`.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPatterns,
    ::testing::Values(
        BadPatternCase{"unclosed_group", "(abc", "missing closing parenthesis at offset 4"},
        // The offset counts in the pattern as written, before its word escapes are spelled out.
        BadPatternCase{"offset_after_word_escape", R"(\w\b(x)",
                       "missing closing parenthesis at offset 6"},
        BadPatternCase{"range_out_of_order", "[z-a]",
                       "range out of order in character class at offset 3"},
        BadPatternCase{"single_byte_escape", R"(a\C)",
                       "using \\C is disabled by the application at offset 3"},
        BadPatternCase{"invalid_utf8", "a\xFF",
                       "UTF-8 error: illegal byte (0xfe or 0xff) at offset 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The nested repeats can divide 200 letters in exponentially many ways, and the final "b" makes
// each of them fail at "$". The match limit ends the search.
TEST(Regex, MatchLimitStopsCatastrophicBacktracking) {
  const Regex nested = must_compile("(a+)+$");
  const std::string subject = std::string(200, 'a') + "b";
  MatchStatus status = MatchStatus::matched;
  EXPECT_FALSE(nested.is_match(subject, &status));
  EXPECT_EQ(status, MatchStatus::limit_exceeded);
  EXPECT_FALSE(nested.find(subject, 0, &status));
  EXPECT_EQ(status, MatchStatus::limit_exceeded);
  // The results look like those of a subject without matches, so callers need the status to tell a
  // search that was given up from one that was finished.
  EXPECT_TRUE(nested.find_all(subject, &status).empty());
  EXPECT_EQ(status, MatchStatus::limit_exceeded);
  EXPECT_EQ(nested.count(subject, &status), 0u);
  EXPECT_EQ(status, MatchStatus::limit_exceeded);
  EXPECT_EQ(nested.replace_all(subject, "", &status), subject);
  EXPECT_EQ(status, MatchStatus::limit_exceeded);
}

// The subject does match, but each of its 20,000 rounds through the group adds a choice to go back
// to. Default options give up with limit_exceeded; a raised depth limit lets the same pattern
// succeed.
TEST(Regex, DeepBacktrackingOutgrowsJitStackIntoBoundedInterpreter) {
  const std::string subject(20'000, 'a');
  const std::string pattern = "^(a|b)*$";
  MatchStatus status = MatchStatus::matched;
  EXPECT_FALSE(must_compile(pattern).is_match(subject, &status));
  EXPECT_EQ(status, MatchStatus::limit_exceeded);

  RegexOptions deep;
  deep.depth_limit = 1'000'000;
  EXPECT_TRUE(must_compile(pattern, deep).is_match(subject, &status));
  EXPECT_EQ(status, MatchStatus::matched);
  // builtin() manages this subject with no options passed, so its limits are not those of a
  // default compile().
  static const Regex& builtin = Regex::builtin(pattern);
  EXPECT_TRUE(builtin.is_match(subject));
}

// The static is initialized once, under the language's own guard, so threads that arrive together
// wait for the first and then share one object.
const Regex& word_regex() {
  static const Regex& re = Regex::builtin(R"(\b[a-zA-Z]+\b)");
  return re;
}

// Eight threads run the shared regex at once. In each repetition "Grüße", "Köln", "world_x" and
// "café" contain a letter or underscore outside a-z that joins the word, and 42 has no letters,
// which leaves two matches and 400 in total.
TEST(Regex, OneBuiltinSharedByThreads) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Grüße aus Köln, hello world_x 42 café ";
  const std::size_t expected = 200 * 2;  // "aus" and "hello"
  std::vector<std::size_t> counts(8);
  {
    // Leaving the inner block destroys the threads, which joins them, so the counts are read after
    // the last write.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < counts.size(); ++t) {
      // `t` is copied because the loop goes on changing it. Each thread writes to its own element
      // and the vector is not resized, so no lock is needed.
      threads.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          counts[t] = word_regex().count(Utf8View::trusted(text));
          // Stops at the first wrong count, which a later round could otherwise overwrite with a
          // right one.
          if (counts[t] != expected) return;
        }
      });
    }
  }
  for (std::size_t count : counts) EXPECT_EQ(count, expected);
}

}  // namespace
}  // namespace tarvelin::base
