// The prompt's completion phrases, history rules and the masking of API keys.
#include <gtest/gtest.h>

#include "core/prompt_completion.h"
#include "core/prompt_history.h"
#include "core/secret_masking.h"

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
        Case{"ask --", "explain"}, Case{"r", "eset context"}, Case{"set output-dir", ""}}) {
    EXPECT_EQ(CompletionSuffix(c.typed), c.suffix) << c.typed;
  }
}

TEST(CompletionTest, PhrasesInTheirOrder) {
  const auto phrases = CompletionPhrases();
  ASSERT_EQ(phrases.size(), 28u);
  EXPECT_EQ(phrases.front(), "version");
  EXPECT_EQ(phrases[3], "advanced help");
  EXPECT_EQ(phrases[15], "ask");
  EXPECT_EQ(phrases.back(), "reset context");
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
       }) {
    EXPECT_EQ(MaskSecretValue(c.line), c.echoed) << c.line;
    EXPECT_EQ(WithoutSecretValue(c.line), c.remembered) << c.line;
  }
  EXPECT_EQ(WithoutSecretValue("  set openai-api-key sk-1 "), "set openai-api-key");
  EXPECT_EQ(WithoutSecretValue("  crawl a "), "  crawl a ");
}

}  // namespace
}  // namespace tarvelin::gui
