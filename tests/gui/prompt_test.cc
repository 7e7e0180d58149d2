// The prompt's completion phrases, history rules and the masking of API keys.
#include <gtest/gtest.h>

#include <set>

#include "core/command_table.h"
#include "core/prompt_completion.h"
#include "core/prompt_history.h"
#include "core/secret_masking.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {
namespace {

TEST(CompletionTest, FirstLongerPhraseInListOrder) {
  struct Case {
    const char* typed;
    const char* suffix;
  };
  for (const Case& c :
       {Case{"a", "dvanced help"},  // "advanced help" precedes "ask"
        Case{"ask", " how many pages did you find?"}, Case{"ask t", "op 5 slowest pages"},
        Case{"set", " output-dir"}, Case{"se", "t"}, Case{"exit", ""}, Case{"Cr", ""}, Case{"", ""},
        Case{"ask --", "explain"}, Case{"r", "eset context"}, Case{"set output-dir", ""},
        // As the line shows: a blank of another script is a blank, an invisible character
        // nothing.
        Case{"list\u00A0c", "rawls"}, Case{"ex\u200Bp", "ort"}, Case{"he\u2060", "lp"},
        Case{"\uFEFF", ""}, Case{"ask\u3000--", "explain"}}) {
    EXPECT_EQ(CompletionSuffix(c.typed), c.suffix) << c.typed;
  }
}

// Every phrase comes up, here with the shortest typing that brings it up: its first letter, or
// more where an earlier phrase begins the same way.
TEST(CompletionTest, EveryPhraseComesUpInItsTurn) {
  struct Case {
    std::string typed;
    std::string phrase;
  };
  for (const Case& c : std::vector<Case>{
           {"v", "version"},
           {"h", "help"},
           {"m", "more help"},
           {"a", "advanced help"},
           {"s", "show config"},
           {"c", "crawl"},
           {"se", "set"},
           {"set ", "set output-dir"},
           {"sa", "save"},
           {"l", "load"},
           {"li", "list crawls"},
           {"e", "export"},
           {"cl", "clear"},
           {"exi", "exit"},
           {"q", "quit"},
           {"as", "ask"},
           {"ask ", "ask how many pages did you find?"},
           {"ask t", "ask top 5 slowest pages"},
           {"ask how many b", "ask how many broken links were found?"},
           {"ask p", "ask pages with ttfb slower than 1200ms"},
           {"ask s", "ask show pages about"},
           {"ask c", "ask compare"},
           {"ask show t", "ask show trend of page counts"},
           {"ask -", "ask --explain"},
           {"que", "query"},
           {"en", "enable context memory"},
           {"d", "disable context memory"},
           {"r", "reset context"},
       }) {
    EXPECT_EQ(c.typed + CompletionSuffix(c.typed), c.phrase) << c.typed;
  }
}

// Whatever phrases the command table holds: each is offered once, none is hidden behind an
// earlier one (so typing all but its last letter brings it up), and accepting one gives a line
// that runs a command rather than a question.
TEST(CompletionTest, EveryPhraseIsOfferedOnceAndRunsACommand) {
  std::set<std::string_view> seen;
  for (std::string_view phrase : CompletionPhrases()) {
    SCOPED_TRACE(phrase);
    EXPECT_TRUE(seen.insert(phrase).second) << "offered twice";
    const std::string_view typed = phrase.substr(0, phrase.size() - 1);
    EXPECT_EQ(std::string(typed) + CompletionSuffix(typed), phrase);
    EXPECT_NE(FindCommand(ToLower(phrase)), nullptr);
  }
}

TEST(PromptHistoryTest, StoresConsecutiveDuplicatesOnce) {
  PromptHistory history;
  for (const char* line : {"a", "a", "b", "a", ""}) history.AddToHistory(line);
  EXPECT_EQ(history.entries(), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(PromptHistoryTest, WalksUpAndDownAndRestoresTheHalfTypedLine) {
  PromptHistory history;
  EXPECT_EQ(history.NavigateUp("x"), std::nullopt);  // empty history
  history.AddToHistory("first");
  history.AddToHistory("second");

  EXPECT_EQ(history.NavigateDown("half"), std::nullopt);  // not browsing
  EXPECT_EQ(history.NavigateUp("half"), "second");
  EXPECT_EQ(history.NavigateUp("second"), "first");
  EXPECT_EQ(history.NavigateUp("first"), std::nullopt);  // stays at the oldest
  EXPECT_EQ(history.NavigateDown("first"), "second");
  EXPECT_EQ(history.NavigateDown("second"), "half");
  EXPECT_EQ(history.NavigateDown("half"), std::nullopt);
}

TEST(PromptHistoryTest, SubmittingEndsBrowsing) {
  PromptHistory history;
  history.AddToHistory("one");
  EXPECT_EQ(history.NavigateUp("typed"), "one");
  history.AddToHistory("two");
  EXPECT_EQ(history.NavigateUp(""), "two");
  EXPECT_EQ(history.NavigateDown("two"), "");  // the line at the start of this browse
}

TEST(SecretMaskingTest, KeysAreMaskedInTheEchoAndCutFromTheHistory) {
  struct Case {
    const char* line;
    const char* echoed;
    const char* remembered;
  };
  for (const Case& c : {
           Case{"set openai-api-key sk-1", "set openai-api-key ***", "set openai-api-key"},
           Case{"SET Gemini-Api-Key\t  g k", "SET Gemini-Api-Key\t  ***", "SET Gemini-Api-Key"},
           Case{"settings anthropic-api-key a", "settings anthropic-api-key ***",
                "settings anthropic-api-key"},
           Case{"set deepseek-api-key", "set deepseek-api-key", "set deepseek-api-key"},
           Case{"set openai-model gpt-4o", "set openai-model gpt-4o", "set openai-model gpt-4o"},
           Case{"ask openai-api-key x", "ask openai-api-key x", "ask openai-api-key x"},
           // Refused by "set" for its extra blanks, but echoed and remembered first.
           Case{"set  openai-api-key sk-1", "set  openai-api-key ***", "set  openai-api-key"},
           Case{"set \t openai-api-key  sk-1", "set \t openai-api-key  ***",
                "set \t openai-api-key"},
       }) {
    EXPECT_EQ(MaskSecretValue(c.line), c.echoed) << c.line;
    EXPECT_EQ(WithoutSecretValue(c.line), c.remembered) << c.line;
  }
  // The history finds the key in the line as the console reads it.
  for (const char* line :
       {"set\u00A0openai-api-key sk-1", "set openai-api-key\u3000sk-1",
        "\u200Bset open\u200Bai-api-key sk-1\u2009", "set\u2009openai-api-key\uFEFF sk-1"}) {
    EXPECT_EQ(WithoutSecretValue(line), "set openai-api-key") << line;
  }
  EXPECT_EQ(WithoutSecretValue("crawl\u00A0a\u200B"), "crawl\u00A0a\u200B");
  EXPECT_EQ(WithoutSecretValue("  set openai-api-key sk-1 "), "set openai-api-key");
  EXPECT_EQ(WithoutSecretValue("  crawl a "), "  crawl a ");
}

}  // namespace
}  // namespace tarvelin::gui
