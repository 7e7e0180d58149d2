// The content checks of a page (categories 5, 6 and 7): length, sentences, paragraphs, share
// of the HTML and reading ease of its readable text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"

namespace tarvelin {

// The content check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kContentAnalyzerTable;

struct ContentLimits {
  std::uint64_t min_word_count = 300;    // fewer words: "content.too_short"
  double min_text_ratio = 0.3;           // lower main-text/HTML bytes: "content.low_density"
  std::uint64_t min_sentence_words = 5;  // fewer in a checkable sentence: "content.short_sentence"
  std::uint64_t max_paragraph_words = 150;  // more in a paragraph: "content.long_paragraph"
};

class ContentAnalyzer final : public Analyzer {
 public:
  explicit ContentAnalyzer(ContentLimits limits = {}) noexcept : limits_(limits) {}

  const ContentLimits& limits() const noexcept { return limits_; }

  // analyze_content: never gives up, every page gets its list.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;

 private:
  ContentLimits limits_;
};

// The issues of a page in this order: word count, short sentences, long paragraphs, text
// density, reading ease, repeated paragraphs. Sentences, words, density and reading ease come
// from the main text (extract_main_text); the paragraph checks judge the page's block elements
// (extract_paragraphs), one paragraph each.
std::vector<WarningOutput> analyze_content(const ContentLimits& limits, const PageFacts& facts);

// Word count, short sentences of `main_text`, then long paragraphs.
std::vector<WarningOutput> check_content_text(const ContentLimits& limits,
                                              std::string_view main_text,
                                              const std::vector<std::string>& paragraphs);

// A sentence worth judging for length: trimmed, it has at least two words and does not end
// like a domain name ("github.", "www.", ".com", ...).
bool is_checkable_sentence(std::string_view sentence);

// "content.duplicate" for each paragraph longer than 100 bytes (trimmed) that repeats an
// earlier one, naming the positions (from 1, over all paragraphs) of the first and the copy.
std::vector<WarningOutput> check_duplicate_paragraphs(const std::vector<std::string>& paragraphs);

}  // namespace tarvelin
