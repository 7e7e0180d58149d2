// The words of a typed request as the console reads them before acting on it.
#include "core/request_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/output_type.h"
#include "core/shown_text.h"
#include "screen_characters.h"

namespace tarvelin::gui {
namespace {

// A negation is a word of its own ("not", "without") or a contraction ("isn't"). Matching whole
// words keeps out "know", "nottingham" and "denote", which merely contain the letters of "no" or
// "not".
TEST(RequestWordsTest, NegatingWordsAreWholeWords) {
  // The apostrophe may be curly, an accent, a backtick, a prime, doubled, left out ("dont") or set
  // off by a blank ("do n't"). Quotes around a word, as in "'not' here", do not hide it either.
  for (const char* line :
       {"do not stay on this site", "Don't turn on spa mode", "don\u2019t turn on spa mode",
        "dont stay here", "NEVER disable it", "no, stay on this site", "stay on this site? No.",
        "crawl without it", "I cannot say", "it isn't fast", "'not' here", "do n't",
        // Whatever is typed for the apostrophe.
        "don\u00B4t write report to json", "don`t write report to json", "DON\u00B4T do it",
        "don\u02BCt stay", "don\u2032t stay", "don\u2018t stay", "can`t", "isn\u00B4t it",
        "don''t"}) {
    EXPECT_TRUE(HoldsNegation(line)) << line;
  }
  // "don t" has a blank where the apostrophe belongs and is not seen as a negation here. Such a
  // line is still turned down by IsWithinRequestWords, as the export cases further down show.
  // "it's on" shows that an apostrophe alone negates nothing.
  for (const char* line :
       {"stay on this site now", "note the speed", "I know the site", "nothing to see",
        "go to nottingham", "snot", "canton", "denote", "turn on spa mode", "in-text",
        "an html-folder", "don t", "it's on", ""}) {
    EXPECT_FALSE(HoldsNegation(line)) << line;
  }
}

// HoldsValue decides whether a line really gives the value as a plain amount or name. Numbers
// compare by amount, so "08" holds 8, but only as a whole: "80" does not. Names compare without
// regard to case, yet keep their hyphen.
TEST(RequestWordsTest, AValueIsHeldAsTyped) {
  struct Case {
    const char* line;
    // The value in the form its setting takes, such as "gemini-2" for a typed "Gemini-2". An empty
    // value counts as not held, so a missing value cannot match a line by accident.
    const char* value;
    bool held;
  };
  // Each amount is judged by what stands around it. In "make it 10% quicker with 8 workers" the 8
  // is held, although the 10 in a similar line is not. A closing ".", ":" or "!" is ordinary
  // punctuation and does no harm, while a sign, bracket, slash or "#" joined to the number does.
  for (const Case& c :
       {Case{"use 8 workers", "8", true}, Case{"use 08 workers", "8", true},
        Case{"use 80 workers", "8", false}, Case{"use 200 workers", "20", false},
        Case{"wait 500ms", "500", true}, Case{"make it faster", "20", false},
        Case{"use Gemini-2 now", "gemini-2", true}, Case{"use gemini 2", "gemini-2", false},
        Case{"anything", "", false}, Case{"use 8 workers.", "8", true},
        Case{"make 4 xml files", "4", true},
        // A proportion is no amount.
        Case{"make it 10% quicker", "10", false}, Case{"make it 10 % quicker", "10", false},
        Case{"make it 10\uFF05 quicker", "10", false},
        Case{"speed it up by 20 percent", "20", false},
        Case{"speed it up by 20 per  cent", "20", false},
        Case{"speed it up by 20 pct", "20", false},
        Case{"make it quicker by a factor of 4", "4", false},
        Case{"a Factor 4 quicker", "4", false}, Case{"make it 4x quicker", "4", false},
        Case{"make it 4 x quicker", "4", false}, Case{"make it 4 times quicker", "4", false},
        Case{"make it 4\u00D7 quicker", "4", false},
        Case{"make it 10% quicker with 8 workers", "8", true},
        Case{"with 8 workers, 10% quicker", "10", false},
        // Nor a part of a decimal or grouped number.
        Case{"use 2.5 workers", "2", false}, Case{"use 2.5 workers", "5", false},
        Case{"wait 0.5 seconds", "0", false}, Case{"use 1,000 workers", "1", false},
        Case{"use .5 workers", "5", false},
        // Nor joined to a word, nor an amount to add.
        Case{"make it 4-fold quicker", "4", false}, Case{"use 8 more workers", "8", false},
        Case{"use 8 workers more", "8", false}, Case{"add another 8 workers", "8", false},
        Case{"quicker by 8 workers", "8", false}, Case{"8 plus 2 workers", "2", false},
        Case{"500 ms more delay", "500", false}, Case{"fewer: 8 workers", "8", false},
        // Nor with a mark joined to it: a plain amount stands alone.
        Case{"use -8 workers", "8", false}, Case{"use +8 workers", "8", false},
        Case{"use \u22128 workers", "8", false}, Case{"use #8 workers", "8", false},
        Case{"use (8) workers", "8", false}, Case{"use 8/s workers", "8", false},
        Case{"wait -500ms", "500", false}, Case{"use 8+ workers", "8", false},
        Case{"8 workers", "8", true}, Case{"use\u00A08 workers", "8", true},
        Case{"use 8: workers", "8", true}, Case{"wait 500ms!", "500", true}}) {
    // Both line and value are printed on failure because one line can appear with several values:
    // "use 2.5 workers" is tried with 2 and with 5.
    EXPECT_EQ(HoldsValue(ShownText(c.line), c.value), c.held) << c.line << " / " << c.value;
  }
}

// The rules read a line as the screen shows it: a blank of any script is a blank, and an
// invisible character is nothing, so that it neither joins nor parts what is around it. Typed
// before "%", "x" or "×", between a sign and its number, or inside a word or a number, it
// leaves the line what it looks like.
TEST(RequestWordsTest, ABlankOfAnyScriptIsABlankAndAnInvisibleCharacterIsNothing) {
  using enum RequestKind;
  // These samples supply the ordinary words of the rows below, so that the character at the "|" is
  // what decides each result.
  const char* const threads = "make it faster with more threads";
  const char* const pacing = "slow down with rate limit";
  struct Case {
    std::string line;  // "|" where the blank or the invisible character is typed
    RequestKind kind;
    std::string sample;
    // The value as the setting would get it. It can span the marker: "8|0" is tried with 80.
    std::string value;
    bool typed_with_a_blank;  // held as typed and within the kind's words
    // The expected result when the marker gives way to an invisible character, so that its two
    // sides touch.
    bool typed_with_nothing;
  };
  // With a blank, "-|8" reads "- 8" and the 8 stands alone, so it is held; with nothing it reads
  // "-8" and is not. "8|0" goes the other way: "8 0" holds no 80, but "80" does. "4|x" is a
  // proportion both ways, and "500|ms" a plain delay both ways.
  const Case cases[] = {
      {"make it 10|% quicker", kSpeed, threads, "10", false, false},
      {"make it 10|\uFF05 quicker", kSpeed, threads, "10", false, false},
      {"make it quicker with 8|% workers", kSpeed, threads, "8", false, false},
      {"make it 4|x quicker", kSpeed, threads, "4", false, false},
      {"make it 4|\u00D7 quicker", kSpeed, threads, "4", false, false},
      {"make it quicker with -|8 workers", kSpeed, threads, "8", true, false},
      {"make it quicker with +|8 workers", kSpeed, threads, "8", true, false},
      {"ease down with a -|500 ms delay limit", kPacing, pacing, "500", true, false},
      {"make it quicker with|8 workers", kSpeed, threads, "8", true, false},
      {"make it quicker with 8|0 workers", kSpeed, threads, "80", false, true},
      {"wait 500|ms", kPacing, pacing, "500", true, true},
  };
  for (const Case& c : cases) {
    // Every row runs twice, once with the blanks and once with the invisible characters, each
    // against its own expected column.
    for (const bool blank : {true, false}) {
      const bool typed = blank ? c.typed_with_a_blank : c.typed_with_nothing;
      // The line as typed with ASCII, then with each character the screen shows alike.
      std::vector<std::string> lines = {testing::Typing(c.line, blank ? " " : "")};
      // Each character must give the same result as the ASCII form put first in the list, so a new
      // entry in ScreenCharacters is tested against all rows without further change.
      for (const char* shown_alike : testing::ScreenCharacters(blank)) {
        lines.push_back(testing::Typing(c.line, shown_alike));
      }
      for (const std::string& line : lines) {
        // One expected result serves both checks. A row therefore has to use words its kind knows,
        // or the second check would fail for a reason that has nothing to do with the amount.
        EXPECT_EQ(HoldsValue(ShownText(line), c.value), typed) << line << " / " << c.value;
        EXPECT_EQ(IsWithinRequestWords(ShownText(line), c.kind, c.sample, {c.value}), typed)
            << line;
      }
    }
  }
}

// The inflections include a doubled consonant ("stopped", "skipping"), a dropped e ("removing")
// and both spellings of "cancelled" and "canceling". The verb counts wherever it stands in the
// line, not just at the start.
TEST(RequestWordsTest, AVerbThatRefusesIsAWordInAnyInflection) {
  for (const char* line :
       {"cancel stay on this site only", "stop the crawl", "stopped crawling", "Avoid it",
        "skipping the json export", "please undo the 8 workers", "halt write report to json",
        "ignore write report to json", "the export was cancelled", "canceling the export",
        "removing the delay", "refused", "quit write report to json"}) {
    EXPECT_TRUE(HoldsRefusal(line)) << line;
  }
  // Near misses: words that merely contain a refusing verb ("stopwatch", "nonstop", "dropdown"),
  // look like one ("quite" beside "quit"), or are forms that do not count ("undone", "skipper").
  for (const char* line : {"stay on this site only", "write report to json", "stopwatch pages",
                           "a nonstop crawl", "undone", "skipper", "quite fast", "dropdown", ""}) {
    EXPECT_FALSE(HoldsRefusal(line)) << line;
  }
}

// The mark counts at any place, so "only? nope" asks although more text follows. The full-width
// mark U+FF1F and the inverted U+00BF that opens a question count too.
TEST(RequestWordsTest, AQuestionMarkOfAnyFormAsks) {
  for (const char* line : {"stay on this site only? nope", "stay on this site only?",
                           "write report to json\uFF1F", "\u00BFstay on this site only"}) {
    EXPECT_TRUE(HoldsQuestionMark(line)) << line;
  }
  for (const char* line : {"stay on this site only", "write report to json!", ""}) {
    EXPECT_FALSE(HoldsQuestionMark(line)) << line;
  }
}

// Only the first word decides, after leading blanks are skipped. "please can you write report to
// json" thus does not open as a question, though it asks further on; words like these are left to
// IsWithinRequestWords.
TEST(RequestWordsTest, ALineOpensAsAQuestionByItsFirstWord) {
  // Contractions count with a straight, curly or accent apostrophe, or with none ("isnt"). A
  // question word standing alone, like "who", is enough.
  for (const char* line :
       {"how do i write report to json", "What does write report to json do",
        "which pages failed the audit", "is stay on this site only set", "  Do you crawl it",
        "can you write report to json", "will you write report to json", "what's the delay",
        "isn't stay on this site only set", "isn\u2019t it set", "isnt it set", "can't you",
        "won\u00B4t you write report to json", "who"}) {
    EXPECT_TRUE(OpensAsQuestion(line)) << line;
  }
  // "Do you crawl it" asks, but "do not", "do n't" and "don't" give an order, so a "do" followed
  // by a negation is no question. Words that only begin like a question word ("howdy", "island",
  // "canary") do not count, nor does the hyphenated "do-nothing".
  for (const char* line :
       {"write report to json", "don't write report to json", "dont write report to json",
        "please can you write report to json", "tell me how to export", "howdy", "island",
        "canary pages", "wherever you crawl", "do-nothing mode", "8 workers", "n't",
        "do not write report to json", "Do NOT stay on this site only", "do n't crawl it", ""}) {
    EXPECT_FALSE(OpensAsQuestion(line)) << line;
  }
}

// A request is carried out only in words the console knows for its kind: the sample's, the
// kind's own, courtesy words and the values it sets, typed as their settings take them. Whatever
// else a line says (a verb that refuses, words that ask, a proportion, an amount to add) leaves it
// unaccounted for, whether or not anybody thought of that word.
TEST(RequestWordsTest, EveryWordOfARequestIsOneItsKindIsWrittenWith) {
  using enum RequestKind;
  const char* const json = "write report to json";
  const char* const stay = "stay on this site only";
  // This sample itself contains "more", yet "with 8 more workers" must fail below. The rule about
  // amounts to add therefore has to hold even where each word is known.
  const char* const threads = "make it faster with more threads";
  const char* const pacing = "slow down with rate limit";
  struct Case {
    std::string line;
    // The same words can pass for one kind and fail for another: "write report to json" is within
    // kExport but not within kSpeed.
    RequestKind kind;
    // Words of the sample are accepted besides the kind's own. Rows with the sample "a" show that
    // the line passes, or fails, on the kind's words and values alone.
    std::string sample;
    // The values the request would set. A number that is not among them fails the line, as the 9
    // does in "use 8 workers and 9 threads" with only 8 given.
    std::vector<std::string> values;
    bool within;
  };
  const Case cases[] = {
      // Within the words.
      {"write report to json", kExport, json, {"json"}, true},
      {"Write the report to JSON, please.", kExport, json, {"json"}, true},
      {"export the results as csv", kExport, json, {"csv"}, true},
      {"please stay on this site only", kSafety, stay, {}, true},
      {"make it quicker with 8 workers", kSpeed, threads, {"8"}, true},
      {"now use 08 workers", kSpeed, "a", {"8"}, true},
      {"ease down with a 500 ms delay limit", kPacing, pacing, {"500"}, true},
      {"wait 500ms between requests", kPacing, "a", {"500"}, true},
      {"scan https://shop.test/a?q=delete",
       kCrawl,
       "crawl a website",
       {"https://shop.test/a?q=delete"},
       true},
      {"check this site", kCrawl, "start scanning this site", {}, true},
      {"use gpt-4o for the analysis", kAiModel, "use claude for analysis", {"gpt-4o"}, true},
      {"give me a json summary", kOutputFormat, "give me a jsonl summary", {"json"}, true},
      // Words of another kind of request.
      {"make it 4x quicker", kCrawl, "crawl a website", {}, false},
      {"make it twice as fast", kCrawl, "start scanning this site", {}, false},
      {"make it quicker", kCrawl, "analyze a url", {}, false},
      {"write report to json", kSpeed, threads, {"20"}, false},
      // A proportion, an amount to add, another number, a unit the setting does not take.
      {"make it 4x quicker", kSpeed, threads, {"4"}, false},
      {"make it 4-fold quicker", kSpeed, threads, {"4"}, false},
      {"make it quicker 4-fold", kSpeed, threads, {"4"}, false},
      {"speed it up by 20 pc", kSpeed, threads, {"20"}, false},
      {"make it quicker with 8 more workers", kSpeed, threads, {"8"}, false},
      {"make it quicker with 8 workers more", kSpeed, threads, {"8"}, false},
      {"make it quicker with 8 extra workers", kSpeed, threads, {"8"}, false},
      {"make it quicker with another 8 workers", kSpeed, threads, {"8"}, false},
      {"make it quicker by 8 workers", kSpeed, threads, {"8"}, false},
      {"ease down with 500 ms more delay", kPacing, pacing, {"500"}, false},
      {"use 8 workers and 9 threads", kSpeed, threads, {"8"}, false},
      {"use 2.5 workers", kSpeed, threads, {"2"}, false},
      {"wait 2 s between requests", kPacing, pacing, {"2"}, false},
      {"use 500ms workers", kSpeed, threads, {"500"}, false},
      {"use gpt 4o", kAiModel, "a", {"gpt-4o"}, false},
      {"audit https example com", kCrawl, "crawl a website", {"https://example.com"}, false},
      {"audit https:/example.com", kCrawl, "crawl a website", {"https://example.com"}, false},
      {"use gpt--4o", kAiModel, "a", {"gpt-4o"}, false},
      {"make it quicker with -8 workers", kSpeed, threads, {"8"}, false},
      {"make it quicker with +8 workers", kSpeed, threads, {"8"}, false},
      {"ease down with a -500 ms delay limit", kPacing, pacing, {"500"}, false},
      {"ease down with a 500-ms delay limit", kPacing, pacing, {"500"}, false},
      // Verbs that refuse, listed anywhere or not.
      {"drop the json report", kExport, json, {"json"}, false},
      {"discard the json report", kExport, json, {"json"}, false},
      {"leave out the json report", kExport, json, {"json"}, false},
      {"ignore write report to json", kExport, json, {"json"}, false},
      {"scratch that: write report to json", kExport, json, {"json"}, false},
      {"write report to json - just kidding", kExport, json, {"json"}, false},
      {"don t write report to json", kExport, json, {"json"}, false},
      {"delete report to json", kExport, json, {"json"}, false},
      {"Removing the report", kExport, json, {}, false},
      {"stop staying on this site only", kSafety, stay, {}, false},
      {"avoid staying on this site only", kSafety, stay, {}, false},
      {"cancel stay on this site only", kSafety, stay, {}, false},
      {"nah, stay on this site only", kSafety, stay, {}, false},
      {"cancelled: 8 workers", kSpeed, threads, {"8"}, false},
      // Words that ask.
      {"do you write report to json", kExport, json, {"json"}, false},
      {"should i write report to json", kExport, json, {"json"}, false},
      {"have you written report to json", kExport, json, {"json"}, false},
      {"tell me whether you write report to json", kExport, json, {"json"}, false},
      {"I wonder if you write report to json", kExport, json, {"json"}, false},
      {"is it true that you stay on this site only", kSafety, stay, {}, false},
      {"How about 8 workers", kSpeed, threads, {"8"}, false},
      // Another script.
      {"\u00E9cris report to json", kExport, json, {"json"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWithinRequestWords(ShownText(c.line), c.kind, c.sample, c.values), c.within)
        << c.line;
  }
}

// A line names its request by a word of its kind that says what is asked, or, for a crawl and a
// model choice, by the address or model it types; courtesy words and the words a request is about
// name none.
TEST(RequestWordsTest, ALineNamesItsRequestByWhatItAsks) {
  using enum RequestKind;
  // There is no sample here: NamesRequest judges by the line, the kind and the values only.
  struct Case {
    std::string line;
    RequestKind kind;
    // A value need not be typed in the line. "audit my website" names a crawl by its verb while
    // the address comes from elsewhere; "please" with the same address names nothing, so having a
    // value is not enough by itself.
    std::vector<std::string> values;
    bool names;
  };
  // One word often makes the difference: "start scanning this site" names a crawl and "start this
  // site" does not; "use 8 workers" names a speed and "use 8" does not. An address alone is a
  // crawl request, whereas "json" alone is neither an export nor an output format request.
  const Case cases[] = {
      {"audit my website", kCrawl, {"https://example.com"}, true},
      {"crawl a website", kCrawl, {}, true},
      {"start scanning this site", kCrawl, {}, true},
      {"analyse the pages", kCrawl, {}, true},
      {"shop.test", kCrawl, {"shop.test"}, true},
      {"https://shop.test/a", kCrawl, {"https://shop.test/a"}, true},
      {"make it quicker", kSpeed, {"20"}, true},
      {"use 8 workers", kSpeed, {"8"}, true},
      {"set concurrent requests", kSpeed, {"20"}, true},
      {"wait 500 ms", kPacing, {"500"}, true},
      {"slow down with rate limit", kPacing, {"20"}, true},
      {"use gpt-4o", kAiModel, {"gpt-4o"}, true},
      {"use gemini analyzer", kAiModel, {"gemini-3.5-flash-lite"}, true},
      {"stay on this site only", kSafety, {}, true},
      {"turn on spa mode", kSafety, {}, true},
      {"give me a jsonl summary", kOutputFormat, {"json"}, true},
      {"save results as csv", kOutputFormat, {"csv"}, true},
      {"write report to json", kExport, {"json"}, true},
      {"export the crawl results", kExport, {}, true},
      // Courtesy words, and the words a request is about.
      {"please", kCrawl, {"https://example.com"}, false},
      {"now", kCrawl, {}, false},
      {"make it", kCrawl, {}, false},
      {"pages", kCrawl, {}, false},
      {"site pages", kCrawl, {}, false},
      {"make it 4x quicker", kCrawl, {}, false},
      {"start this site", kCrawl, {}, false},
      {"use 8", kSpeed, {"8"}, false},
      {"requests", kPacing, {"20"}, false},
      {"pages about pricing not about careers", kAiModel, {"gpt-5.6-luna"}, false},
      {"use it for the site", kAiModel, {"gpt-5.6-luna"}, false},
      {"this site", kSafety, {}, false},
      {"json", kOutputFormat, {"json"}, false},
      {"json", kExport, {"json"}, false},
      {"the json report", kExport, {"json"}, false},
      // A number names no crawl, and nor do words that only spell its address.
      {"8", kCrawl, {"8"}, false},
      {"https example com", kCrawl, {"https://example.com"}, false},
      {"example com", kCrawl, {"https://example.com"}, false},
      {"gpt 5.6 luna", kAiModel, {"gpt-5.6-luna"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesRequest(ShownText(c.line), c.kind, c.values), c.names) << c.line;
  }
}

// Case, runs of blanks and the marks ".", "," and "!" make no difference, and one "please" before
// or after the sample is allowed. Everything else has to match word for word.
TEST(RequestWordsTest, ASampleIsWordedAsItselfOnly) {
  const char* const sample = "stay on this site only";
  for (const char* line :
       {"stay on this site only", "Stay  on this SITE only.", "\tstay on this site only!! ",
        "please stay on this site only", "Please, stay on this site only",
        "stay on this site only, please.", "stay on this site only please"}) {
    EXPECT_TRUE(IsWordedAs(line, sample)) << line;
  }
  // A question mark does count, since it turns the sample into a question. A missing, changed or
  // added word fails, and so does a second "please". "please" alone is not the sample either.
  for (const char* line :
       {"stay on this site only?", "stay on my site only", "stay on this site",
        "now stay on this site only", "is it true that you stay on this site only",
        "stop staying on this site only", "stay on this site only please please", "please", ""}) {
    EXPECT_FALSE(IsWordedAs(line, sample)) << line;
  }
  // Two empty texts would compare as equal, so this pins down that an empty sample is matched by
  // nothing, not even by an empty line.
  EXPECT_FALSE(IsWordedAs("", ""));
}

TEST(RequestWordsTest, TheOneOutputTypeTheLineNames) {
  struct Case {
    const char* line;
    std::optional<std::string> type;
  };
  // Names match as whole words, so "jsonl" is not read as "json" and "jsonfile" is no type, while
  // "html-folder" is one name despite its hyphen. The 5 in "use 5 of them" is not taken for a
  // type's numeric code.
  for (const Case& c :
       {Case{"write report to json", "json"}, Case{"write it as JSON.", "json"},
        Case{"an html-folder, please", "html-folder"}, Case{"json, I said json", "json"},
        Case{"json or xml", std::nullopt}, Case{"write report to pdf", std::nullopt},
        Case{"use 5 of them", std::nullopt}, Case{"jsonfile", std::nullopt},
        Case{"write report to jsonl", "jsonl"}}) {
    // The code is turned back into its name so that the table and failure messages show words. It
    // is dereferenced only when present; no code compares as nullopt.
    const std::optional<std::uint32_t> code = NamedOutputType(c.line);
    EXPECT_EQ(code ? std::optional(OutputTypeName(*code)) : std::nullopt, c.type) << c.line;
  }
}

}  // namespace
}  // namespace tarvelin::gui
