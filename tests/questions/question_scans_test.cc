// The scans that read addresses and topic phrases out of free text give what the patterns gave
// on a backtracking engine (question_patterns.h), on random texts made of the pieces those
// patterns care about, and stay correct on long hostile runs.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "quarnel/nl_commands/bare_domain.h"
#include "quarnel/nl_commands/nl_value_extractors.h"
#include "quarnel/questions/context_follow_up.h"
#include "quarnel/questions/cue_phrase.h"
#include "quarnel/questions/metrics_query_plan.h"
#include "question_patterns.h"

namespace tarvelin::questions {
namespace {

// Joins 0 to max_pieces - 1 random pieces, so the empty text occurs too. A piece listed twice is
// drawn twice as often. The standard fixes the output of std::mt19937, and plain modulo adds
// nothing that varies between libraries, so a fixed seed gives the same texts everywhere. Neither
// the list nor max_pieces may be empty or zero.
std::string random_text(std::mt19937& random, const std::vector<std::string>& pieces,
                        std::size_t max_pieces = 24) {
  std::string text;
  for (std::size_t n = random() % max_pieces; n > 0; --n) {
    text += pieces[random() % pieces.size()];
  }
  return text;
}

// The text for a failure message, bytes outside printable ASCII as \xNN.
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative, and the shift below would then index
    // before kHex. As unsigned, 0xC3 gives the digits at 12 and 3, "C3".
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out + "\"";
}

// Gives one group of the first match anywhere in the text, the whole match for group 0, or nullopt
// without a match. The group is dereferenced unchecked, so it must be one that takes part in every
// match.
std::optional<std::string> group_text(const base::Regex& pattern, std::string_view text,
                                      std::size_t group = 0) {
  const auto captures = pattern.captures(text);
  if (!captures) return std::nullopt;
  return std::string(captures->group(group)->text);
}

std::optional<std::string> as_string(std::optional<std::string_view> view) {
  if (!view) return std::nullopt;
  return std::string(*view);
}

// Non-ASCII pieces: a letter, a combining mark, a no-break space, NEXT LINE, an em space and
// the Mongolian vowel separator (all \s), the long s and the Kelvin sign (which (?i) folds to
// "s" and "k").
const std::vector<std::string> kUnicodePieces = {"\xC3\xA9", "\xCC\x81",     "\xC2\xA0",
                                                 "\xC2\x85", "\xE2\x80\x83", "\xE1\xA0\x8E",
                                                 "\xC5\xBF", "\xE2\x84\xAA"};

// The non-ASCII characters are added as whole pieces, so joining them in any order with ASCII
// pieces still gives valid UTF-8.
std::vector<std::string> with_unicode(std::vector<std::string> pieces) {
  pieces.insert(pieces.end(), kUnicodePieces.begin(), kUnicodePieces.end());
  return pieces;
}

TEST(QuestionScans, BareDomainsAsThePatternFindsThem) {
  const std::vector<std::string> pieces =
      with_unicode({"a", "b", "Z", "co", "7", "-", "-", ".", ".", ".", "/",
                    "/", "_", " ", "%",  "#", "?", "=", "&", "~", ":", "x1"});
  std::mt19937 random(39);
  for (int round = 0; round < 40000; ++round) {
    const std::string text = random_text(random, pieces);
    ASSERT_EQ(as_string(nl_commands::find_bare_domain(text, false)),
              group_text(bare_domain_pattern(), text))
        << shown(text);
    // The path pattern must end at a word boundary, so it gives back trailing punctuation:
    // "a.co/x1/" is read as "a.co/x1", and "a.co/" as "a.co".
    ASSERT_EQ(as_string(nl_commands::find_bare_domain(text, true)),
              group_text(bare_domain_with_path_pattern(), text))
        << "with path: " << shown(text);
  }
}

TEST(QuestionScans, ExtractUrlKeepsItsTwoPatterns) {
  const std::vector<std::string> pieces = with_unicode(
      {"http", "s", "://", "a", "b.", "co", "-", ".", "/", " ", "?", "=", "#", "~", "1"});
  static const base::Regex& with_scheme = base::Regex::builtin(R"(https?://[\w\-\./:%#\?=&~]+)");
  std::mt19937 random(1039);
  for (int round = 0; round < 20000; ++round) {
    const std::string text = random_text(random, pieces);
    std::optional<std::string> expected = group_text(with_scheme, text);
    if (!expected) expected = group_text(bare_domain_with_path_pattern(), text);
    ASSERT_EQ(nl_commands::extract_url(text), expected) << shown(text);
  }
}

// The phrase after each occurrence of `cue` that the pattern matches right there.
struct PhraseCase {
  const char* name;
  const base::Regex* pattern;
  // Must be in lower case when caseless is set, since the text's word is lowered before the two
  // are compared.
  std::string_view cue;
  bool caseless;
  // The words that may end the phrase, spelled out from the pattern's alternatives: "pages?"
  // becomes "pages" and "page". The one blank in "not about" stands for the pattern's \s+, so it
  // has to cover tabs and runs of blanks too.
  std::vector<std::string_view> stop_words;
  std::vector<std::string> pieces;
};

TEST(QuestionScans, CuePhrasesAsThePatternsGroupThem) {
  const PhraseCase cases[] = {
      {"about",
       &about_pattern(),
       "about",
       false,
       {"with", "where", "that", "on", "in"},
       with_unicode({"about", "about", " ", " ",    "  ",    "\t", "\n", "a",
                     "b-c",   "_",     "9", "with", "where", "on", "in", "inx",
                     "that",  "?",     ".", ",",    "!",     "#",  "A",  "W"})},
      {"include about",
       &include_about_pattern(),
       "about",
       false,
       {"with", "where", "that", "on", "in", "not about"},
       with_unicode({"about", "about",  " ",    " ",   "  ", "\t",  "\n",    "a",
                     "not",   "not",    "nota", "b-c", "_",  "9",   "with",  "on",
                     "in",    "cannot", "?",    ".",   "#",  "NOT", "abouts"})},
      {"exclude",
       &follow_up_exclude_pattern(),
       "exclude",
       true,
       {"pages", "page", "urls", "url"},
       with_unicode({"exclude", "EXCLUDE", " ", " ", "  ", "\n", "a", "B", "-", "page", "PAGES",
                     "pagex", "url", "uRLs", "?", "!", "#", "k"})},
  };
  std::mt19937 random(4139);
  for (const PhraseCase& c : cases) {
    for (int round = 0; round < 30000; ++round) {
      const std::string text = random_text(random, c.pieces);
      LazyPhrase phrase(text, c.caseless, StopWordEnd(text, c.caseless, c.stop_words));
      // Written as a sum because text.size() - c.cue.size() would wrap around for texts shorter
      // than the cue.
      for (std::size_t at = 0; at + c.cue.size() <= text.size(); ++at) {
        // Under (?i) the cue holds no letter with a fold outside ASCII.
        std::string word = text.substr(at, c.cue.size());
        if (c.caseless) word = base::to_lower(word);
        if (word != c.cue) continue;
        std::optional<std::string> expected;
        // The search starts at this cue but may find a match further on, so only one that starts
        // exactly here counts. The whole text is passed, not a substring, so that \b can see the
        // character before the cue.
        const auto captures = c.pattern->captures(text, at);
        if (captures && captures->whole().start == at) {
          expected = std::string(captures->group(1)->text);
        }
        std::optional<std::string> found;
        // The scan is asked from just behind the cue and answers with byte offsets, the end
        // exclusive. In "about a on" it is asked at 5 and the phrase "a" is the span from 6 to 7.
        if (const auto span = phrase.at(at + c.cue.size())) {
          found = text.substr(span->start, span->end - span->start);
        }
        // A caseless cue also needs \b before it, which the scan's caller tests.
        if (c.caseless && base::word_before(text, at)) found = std::nullopt;
        ASSERT_EQ(found, expected) << c.name << " at " << at << " of " << shown(text);
      }
    }
  }
}

// The phrase class admits white space, so a group can end in it: "about a ?" captures "a " with
// its blank. It is trimmed before it is cleaned.
std::optional<std::string> trimmed_topic(std::optional<std::string> group) {
  if (!group) return std::nullopt;
  return clean_topic_phrase(base::trim_white_space(*group));
}

// The include and exclude topics as the patterns found them.
std::optional<std::string> pattern_include(const std::string& lower) {
  std::size_t start = 0;
  while (const auto groups = include_about_pattern().captures(lower, start)) {
    const std::size_t at = groups->whole().start;
    // An "about" behind "not" belongs to the exclude topic and is passed over. The pattern has no
    // \b before "not", so "cannot about" counts as negated too.
    if (!ends_with_not_pattern().is_match(lower.substr(0, at))) {
      return trimmed_topic(std::string(groups->group(1)->text));
    }
    // Goes on behind the five letters of "about", not behind the whole match, which may have
    // swallowed a later cue. In "not about x about y" the rejected match runs from 4 to the end;
    // restarting at 9 still finds "about y".
    start = at + 5;
  }
  return std::nullopt;
}

std::optional<std::string> pattern_exclude(const std::string& lower) {
  return trimmed_topic(group_text(not_about_pattern(), lower, 1));
}

TEST(QuestionScans, TopicsOfQuestionsAsThePatternsFoundThem) {
  const std::vector<std::string> pieces =
      with_unicode({"about", "about", "not",   "not ", " not",    "cannot", " ",      " ", "  ",
                    "\t",    "\n",    "pages", "page", "pricing", "x-y",    "_",      "2", "with",
                    "on",    "in",    "?",     ".",    "!",       "#",      "PRICING"});
  std::mt19937 random(2139);
  for (int round = 0; round < 30000; ++round) {
    const std::string question = random_text(random, pieces);
    // The topic patterns know only lower-case letters, so they get the lowered text, while the
    // plan builder gets the question as written and must lower it itself.
    const std::string lower = base::to_lower(question);
    const MetricsQueryPlan plan = build_metrics_query_plan(question);
    ASSERT_EQ(plan.topic_include, pattern_include(lower)) << shown(question);
    ASSERT_EQ(plan.topic_exclude, pattern_exclude(lower)) << shown(question);
  }
}

TEST(QuestionScans, ComparedTopicsAsThePatternFoundThem) {
  const std::vector<std::string> pieces =
      with_unicode({"compare", "COMPARE", "xcompare", "vs",    "VS",      "vs.", ".", " ", " ",
                    "  ",      "\t",      "\n",       "blog",  "Pricing", "a",   "-", "_", "page",
                    "pages",   "topic",   "topics",   "pagez", "?",       "!",   "#"});
  std::mt19937 random(3139);
  for (int round = 0; round < 30000; ++round) {
    const std::string question = random_text(random, pieces);
    std::optional<std::pair<std::string, std::string>> expected;
    if (const auto groups = compare_pattern().captures(question)) {
      std::string left = base::to_lower(base::trim_white_space(groups->group(1)->text));
      std::string right = base::to_lower(base::trim_white_space(groups->group(2)->text));
      // The left group may hold nothing but white space: "compare   vs a", with three blanks,
      // matches with a single blank as its left side. Such a match gives no comparison, and no
      // later match is tried.
      if (!left.empty() && !right.empty()) expected = std::make_pair(left, right);
    }
    ASSERT_EQ(build_metrics_query_plan(question).compare_topics, expected) << shown(question);
  }
}

TEST(QuestionScans, FollowUpCuesAsThePatternsFoundThem) {
  const std::vector<std::string> pieces = with_unicode(
      {"also ", "exclude", "EXCLUDE", "only", "ONLY",  "for", "For",  " ", " ", "  ", "\n",
       "x",     "docs",    "-",       "page", "pages", "url", "URLS", "?", "!", "#"});
  RememberedQuery last;
  // Both topics are remembered, so a missing cue shows up as the remembered value. No combination
  // of the pieces spells "about", so the question's own plan brings no topic that could hide the
  // result.
  last.metric = std::string(kTopicPages);
  last.topic_include = "remembered include";
  last.topic_exclude = "remembered exclude";
  const NlSessionContext context{last, true};
  std::mt19937 random(5139);
  for (int round = 0; round < 30000; ++round) {
    // The leading "also " makes every text a follow-up; without a follow-up cue nothing would be
    // inherited and the cues would not be read.
    const std::string question = "also " + random_text(random, pieces);
    const std::string lower = base::to_lower(question);
    MetricsQueryPlan plan = build_metrics_query_plan(question);
    apply_follow_up(plan, context, question);
    const auto cue = [&](const base::Regex& pattern) -> std::optional<std::string> {
      const auto group = group_text(pattern, lower, 1);
      if (!group) return std::nullopt;
      return std::string(base::trim_white_space(*group));
    };
    // The remembered topic is expected only when no cue matches. A cue followed by white space
    // alone, as in "exclude  ?" with two blanks, matches and trims to an empty string, which
    // value_or keeps.
    ASSERT_EQ(plan.topic_exclude, cue(follow_up_exclude_pattern()).value_or("remembered exclude"))
        << shown(question);
    ASSERT_EQ(plan.topic_include, cue(follow_up_only_for_pattern()).value_or("remembered include"))
        << shown(question);
  }
}

std::string repeated(std::string_view piece, std::size_t times, std::string_view tail = "") {
  std::string text;
  text.reserve(piece.size() * times + tail.size());
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text += tail;
}

// Texts on which a backtracking engine takes quadratic time: each is read correctly here (a
// test of long input, and a guard against a quadratic scan coming back).
TEST(QuestionScans, LongHostileTextsReadCorrectly) {
  // The last label "1" is not two letters, so no domain ends here, yet every "a" is a possible
  // start from which a naive search would run to the end.
  EXPECT_EQ(nl_commands::extract_url("crawl " + repeated("a.", 100000, "1")), std::nullopt);
  // A match must start at a word boundary. The dashes and dots offer none before "bc", which is
  // followed by a slash instead of a dot, so "x.io" is the first domain.
  EXPECT_EQ(nl_commands::extract_url(repeated("-.", 100000, "bc/") + repeated("-", 1000, " x.io")),
            "x.io");
  EXPECT_EQ(nl_commands::extract_url("crawl " + repeated("a.", 100000, "bc")),
            "a." + repeated("a.", 99999, "bc"));

  // "#" is neither a phrase character nor an end mark, so the phrase after each "about" runs up to
  // it and fails. The other texts ending in "#" rely on the same rule.
  const MetricsQueryPlan abouts = build_metrics_query_plan(repeated("about ", 50000, "#"));
  EXPECT_EQ(abouts.topic_include, std::nullopt);
  const MetricsQueryPlan nots = build_metrics_query_plan(repeated("not about x ", 50000, "#"));
  EXPECT_EQ(nots.topic_exclude, std::nullopt);
  EXPECT_EQ(nots.topic_include, std::nullopt);
  const MetricsQueryPlan blanks =
      build_metrics_query_plan("pages about " + repeated(" ", 200000, "#") + " about pricing");
  EXPECT_EQ(blanks.topic_include, "pricing");
  // Every blank before a "not" asks whether a "not about" follows, across the blanks after it.
  const MetricsQueryPlan not_runs = build_metrics_query_plan(
      "pages about x" + repeated(" ", 200000, "not") + repeated(" ", 200000, "#"));
  EXPECT_EQ(not_runs.topic_include, std::nullopt);
  // Only the last "not" stands directly before "about", so the include topic ends there and keeps
  // the 99999 before it.
  const MetricsQueryPlan nots_between =
      build_metrics_query_plan("pages about x" + repeated(" not", 100000, " about careers"));
  // Compared as a flag: a failure would print both long texts.
  EXPECT_TRUE(nots_between.topic_include == "x" + repeated(" not", 99999));
  EXPECT_EQ(nots_between.topic_exclude, "careers");
  const MetricsQueryPlan compares =
      build_metrics_query_plan(repeated("compare a vs b ", 30000, "#"));
  EXPECT_EQ(compares.compare_topics, std::nullopt);
  const MetricsQueryPlan spaced_compares =
      build_metrics_query_plan(repeated("compare   vs  ", 30000, "#"));
  EXPECT_EQ(spaced_compares.compare_topics, std::nullopt);
  const MetricsQueryPlan domains =
      build_metrics_query_plan("how many times have I crawled " + repeated("a.", 100000, "1"));
  EXPECT_EQ(domains.crawl_domain, std::nullopt);

  RememberedQuery last;
  last.metric = std::string(kTopicPages);
  // The plan comes from the short "also", so the long text reaches only the follow-up step. The
  // remembered query has no topics, so nullopt below means that neither cue gave a phrase.
  MetricsQueryPlan plan = build_metrics_query_plan("also");
  apply_follow_up(plan, NlSessionContext{last, true},
                  "also " + repeated("exclude only for ", 40000, "#"));
  EXPECT_EQ(plan.topic_exclude, std::nullopt);
  EXPECT_EQ(plan.topic_include, std::nullopt);
}

}  // namespace
}  // namespace tarvelin::questions
