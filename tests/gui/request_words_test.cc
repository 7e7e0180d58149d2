// The words of a typed request as the console reads them before acting on it.
#include "core/request_words.h"

#include <gtest/gtest.h>

#include "core/output_type.h"

namespace tarvelin::gui {
namespace {

TEST(RequestWordsTest, NegatingWordsAreWholeWords) {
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
  for (const char* line :
       {"stay on this site now", "note the speed", "I know the site", "nothing to see",
        "go to nottingham", "snot", "canton", "denote", "turn on spa mode", "in-text",
        "an html-folder", "don t", "it's on", ""}) {
    EXPECT_FALSE(HoldsNegation(line)) << line;
  }
}

TEST(RequestWordsTest, AValueIsHeldAsTyped) {
  struct Case {
    const char* line;
    const char* value;
    bool held;
  };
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
        Case{"use .5 workers", "5", false}}) {
    EXPECT_EQ(HoldsValue(c.line, c.value), c.held) << c.line << " / " << c.value;
  }
}

TEST(RequestWordsTest, ALineThatAsksOrRefusesIsNoRequest) {
  for (const char* line :
       {"stay on this site only? nope", "stay on this site only?", "write report to json\uFF1F",
        "\u00BFstay on this site only", "is it true that you stay on this site only",
        "Please, does it stay here", "How about 8 workers", "stop staying on this site only",
        "avoid staying on this site only", "cancel stay on this site only", "delete report to json",
        "remove the json report", "Removing the report", "cancelled: 8 workers", "undo that",
        "revert it", "skipped", "nope.", "nah, stay"}) {
    EXPECT_TRUE(AsksOrRefuses(line)) << line;
  }
  for (const char* line :
       {"stay on this site only", "write report to json", "make it quicker with 8 workers",
        "ease down with a 500 ms delay limit", "this is the site", "use a stopwatch",
        "the skipper knows", "after removal", "nonstop", "non-stop crawl", ""}) {
    EXPECT_FALSE(AsksOrRefuses(line)) << line;
  }
}

TEST(RequestWordsTest, ASampleIsWordedAsItselfOnly) {
  const char* const sample = "stay on this site only";
  for (const char* line :
       {"stay on this site only", "Stay  on this SITE only.", "\tstay on this site only!! ",
        "please stay on this site only", "Please, stay on this site only",
        "stay on this site only, please.", "stay on this site only please"}) {
    EXPECT_TRUE(IsWordedAs(line, sample)) << line;
  }
  for (const char* line :
       {"stay on this site only?", "stay on my site only", "stay on this site",
        "now stay on this site only", "is it true that you stay on this site only",
        "stop staying on this site only", "stay on this site only please please", "please", ""}) {
    EXPECT_FALSE(IsWordedAs(line, sample)) << line;
  }
  EXPECT_FALSE(IsWordedAs("", ""));
}

TEST(RequestWordsTest, TheOneOutputTypeTheLineNames) {
  struct Case {
    const char* line;
    std::optional<std::string> type;
  };
  for (const Case& c :
       {Case{"write report to json", "json"}, Case{"write it as JSON.", "json"},
        Case{"an html-folder, please", "html-folder"}, Case{"json, I said json", "json"},
        Case{"json or xml", std::nullopt}, Case{"write report to pdf", std::nullopt},
        Case{"use 5 of them", std::nullopt}, Case{"jsonfile", std::nullopt},
        Case{"write report to jsonl", "jsonl"}}) {
    const std::optional<std::uint32_t> code = NamedOutputType(c.line);
    EXPECT_EQ(code ? std::optional(OutputTypeName(*code)) : std::nullopt, c.type) << c.line;
  }
}

}  // namespace
}  // namespace tarvelin::gui
