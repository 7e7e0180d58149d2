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
        "crawl without it", "I cannot say", "it isn't fast", "'not' here", "do n't"}) {
    EXPECT_TRUE(HoldsNegation(line)) << line;
  }
  for (const char* line :
       {"stay on this site now", "note the speed", "I know the site", "nothing to see",
        "go to nottingham", "snot", "canton", "denote", "turn on spa mode", ""}) {
    EXPECT_FALSE(HoldsNegation(line)) << line;
  }
}

TEST(RequestWordsTest, AValueIsHeldAsTyped) {
  struct Case {
    const char* line;
    const char* value;
    bool held;
  };
  for (const Case& c : {Case{"use 8 workers", "8", true}, Case{"use 08 workers", "8", true},
                        Case{"use 80 workers", "8", false}, Case{"use 200 workers", "20", false},
                        Case{"wait 500ms", "500", true}, Case{"make it faster", "20", false},
                        Case{"use Gemini-2 now", "gemini-2", true},
                        Case{"use gemini 2", "gemini-2", false}, Case{"anything", "", false}}) {
    EXPECT_EQ(HoldsValue(c.line, c.value), c.held) << c.line << " / " << c.value;
  }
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
