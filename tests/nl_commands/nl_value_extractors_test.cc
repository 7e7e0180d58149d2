// The value extractors of requests and questions: first occurrence, exact pattern edges.
#include "quarnel/nl_commands/nl_value_extractors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvelin::nl_commands {
namespace {

// Checks what the extractors pull out of free text, each through a table of inputs and expected
// values, with nullopt where nothing may be found. Many rows hold two candidates or a near miss,
// so they fix which match wins and where it ends, not just that one is found.
TEST(ExtractUrl, FirstSchemeUrlElseFirstBareDomain) {
  struct Case {
    const char* text;
    std::optional<std::string> url;
  };
  // Case, path, query and fragment are kept as typed. A bare file name such as report.json also
  // counts as a domain, but the 1.5 inside a model name does not.
  const Case cases[] = {
      {"crawl https://Shop.test/a?b=1#x now", "https://Shop.test/a?b=1#x"},
      // A URL with a scheme wins even when a bare domain comes first.
      {"from shop.test to http://other.test", "http://other.test"},
      {"crawl shop.test with 50 threads", "shop.test"},
      {"save as report.json", "report.json"},
      {"pages under WWW.Example.COM/Blog/2024 please", "WWW.Example.COM/Blog/2024"},
      {"crawl shop2.test", "shop2.test"},
      {"crawl the whole site", std::nullopt},
      {"gemini-1.5-pro", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_url(c.text), c.url) << c.text;
}

TEST(ExtractNumber, FirstDigitRunAnywhere) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> number;
  };
  // Digits inside a word count, so gpt4 yields 4 before the 50 is reached. A match takes at most
  // five digits: 1234567 gives 12345. When the first match cannot be read as a number the search
  // ends there, and the later 7 is not tried.
  const Case cases[] = {
      {"use 50 threads", 50u},
      {"gpt4 with 50 threads", 4u},
      {"crawl shop2.test with 40 threads", 2u},
      {"1234567 threads", 12345u},
      {"no digits", std::nullopt},
      // Arabic-Indic digits match \d but are not a decimal number here.
      {"\u0665\u0660 threads then 7", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_number(c.text), c.number) << c.text;
}

TEST(ExtractPerformanceValue, NumberAndUnit) {
  struct Case {
    const char* text;
    std::optional<PerformanceValue> value;
  };
  // Units come back in lower case, and a percent sign is not a unit. Unlike extract_number, a run
  // of six digits is refused, not cut to five.
  const Case cases[] = {
      {"set rate to 500ms", PerformanceValue{500, "ms"}},
      {"delay 2 Seconds", PerformanceValue{2, "seconds"}},
      {"wait 3 sec", PerformanceValue{3, "sec"}},
      {"ttfb over 2s", PerformanceValue{2, "s"}},
      {"200 milliseconds", PerformanceValue{200, "milliseconds"}},
      {"set rate to 50%", PerformanceValue{50, std::nullopt}},
      {"top 10 pages", PerformanceValue{10, std::nullopt}},
      // "25x" has no word boundary after its digits, so the first number is the 7.
      {"25x faster then 7", PerformanceValue{7, std::nullopt}},
      {"123456 ms", std::nullopt},
      {"make it faster", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_performance_value(c.text), c.value) << c.text;
}

TEST(FindModelIdCandidate, FirstHyphenatedNameOfAKnownFamily) {
  struct Case {
    const char* text;
    std::optional<std::string> model;
  };
  // A dot ends the name, so gemini-1.5-pro gives only gemini-1. Hyphenated words of other kinds,
  // such as state-of-the-art, are passed over, and a family name without a hyphenated part is no
  // match.
  const Case cases[] = {
      {"switch to gemini-1.5-pro", "gemini-1"},
      {"use state-of-the-art claude-3-opus-20240229", "claude-3-opus-20240229"},
      {"try deepseek-chat or gpt-4-turbo", "deepseek-chat"},
      {"use well-known models", std::nullopt},
      {"use gpt", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_model_id_candidate(c.text, model_id_pattern()), c.model) << c.text;
  }
}

}  // namespace
}  // namespace tarvelin::nl_commands
