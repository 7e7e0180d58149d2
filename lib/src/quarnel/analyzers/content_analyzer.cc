#include "quarnel/analyzers/content_analyzer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/analyzers/content_analyzer_readability.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"
#include "quarnel/extraction/content_text.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/extraction/text_extraction_words.h"

namespace tarvelin {
namespace {
constexpr Category kContentAnalyzerGates[] = {Category::kContent, Category::kContent2,
                                              Category::kContent3};
constexpr IssueRule kContentAnalyzerIssues[] = {
    {"content.short_sentence", Severity::kLow},  {"content.too_short", Severity::kLow},
    {"content.long_paragraph", Severity::kLow},  {"content.low_density", Severity::kLow},
    {"content.low_readability", Severity::kLow}, {"content.duplicate", Severity::kMedium},
};
}  // namespace

constexpr CheckTable kContentAnalyzerTable = {
    "content", kContentAnalyzerGates, kContentAnalyzerIssues, {}};

namespace {

// Sentence endings that are a link text or a domain cut at its dot, not prose.
constexpr std::array<std::string_view, 11> kDomainEndings = {
    "www.", ".com",    ".org",     ".net",      ".io",   ".gov",
    ".edu", "github.", "olvanet.", "kestrane.", "human."};

// Paragraphs this long or shorter may repeat without counting as duplicate content.
constexpr std::size_t kMaxUncheckedParagraphBytes = 100;
constexpr std::size_t kSnippetBytes = 50;
constexpr double kMinReadingEase = 60.0;

std::string one_decimal(double value) {
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 1);
  return std::string(buffer.data(), result.ptr);
}

// The first bytes of a paragraph, cut back to a character boundary, trimmed.
std::string snippet_of(std::string_view paragraph) {
  return std::string(base::trim_white_space(base::utf8_prefix(paragraph, kSnippetBytes))) + "...";
}

bool ends_like_domain(std::string_view trimmed_sentence) {
  return std::any_of(kDomainEndings.begin(), kDomainEndings.end(),
                     [&](std::string_view ending) { return trimmed_sentence.ends_with(ending); });
}

// The words of a sentence worth judging for length; none for other sentences.
std::optional<std::uint64_t> checkable_word_count(std::string_view sentence) {
  const std::string_view trimmed = base::trim_white_space(sentence);
  if (ends_like_domain(trimmed)) return std::nullopt;
  const std::uint64_t words = count_words(trimmed);
  if (words < 2) return std::nullopt;
  return words;
}

// What the checks take from the main text, read in one pass.
struct MainTextReading {
  ReadingTotals totals;  // totals.words is the text's word count
  std::vector<WarningOutput> short_sentences;
};

void check_sentence(const ContentLimits& limits, std::string_view sentence, std::uint64_t words,
                    std::vector<WarningOutput>& issues) {
  if (words < 2 || words >= limits.min_sentence_words) return;
  const std::string_view trimmed = base::trim_white_space(sentence);
  if (ends_like_domain(trimmed)) return;
  issues.push_back(make_warning("content.short_sentence",
                                {{"sentence", trimmed}, {"count", std::to_string(words)}}));
}

// Sentences end at marks, which are no word characters, and only marks lie between them (the
// sentences of SentenceScanner); so the words of the sentences and of the text after the last
// one are the words of the whole text, and one scan finds the words and the marks in order:
// each mark that follows text since the last one ends a sentence with the words seen since.
// Text that is not valid UTF-8 has no words and no reading totals, but each of its sentences is
// still counted on its own.
MainTextReading read_main_text(const ContentLimits& limits, std::string_view main_text,
                               bool valid_utf8) {
  MainTextReading reading;
  if (!valid_utf8) {
    SentenceScanner sentences(main_text);
    while (const std::optional<std::string_view> sentence = sentences.next()) {
      check_sentence(limits, *sentence, count_words(base::trim_white_space(*sentence)),
                     reading.short_sentences);
    }
    return reading;
  }
  ReadingTotals& totals = reading.totals;
  std::size_t sentence_start = 0;
  std::uint64_t sentence_words = 0;
  for_each_word_and_mark(
      base::Utf8View::trusted(main_text),
      [&](std::string_view word) {
        ++totals.words;
        ++sentence_words;
        totals.syllables += count_syllables(word);
      },
      [&](std::size_t mark) {
        if (mark > sentence_start) {
          ++totals.sentences;
          check_sentence(limits, main_text.substr(sentence_start, mark + 1 - sentence_start),
                         sentence_words, reading.short_sentences);
          sentence_words = 0;
        }
        sentence_start = mark + 1;
      });
  return reading;
}

void check_word_count(const ContentLimits& limits, std::uint64_t words,
                      std::vector<WarningOutput>& issues) {
  if (words >= limits.min_word_count) return;
  issues.push_back(make_warning(
      "content.too_short",
      {{"count", std::to_string(words)}, {"min", std::to_string(limits.min_word_count)}}));
}

void check_paragraph_lengths(const ContentLimits& limits,
                             const std::vector<std::string>& paragraphs,
                             std::vector<WarningOutput>& issues) {
  for (const std::string& paragraph : paragraphs) {
    // Words take a byte each and are apart, so n of them need 2n - 1 bytes: a paragraph of at
    // most twice the limit in bytes cannot exceed it, and most are far shorter.
    if ((paragraph.size() + 1) / 2 <= limits.max_paragraph_words) continue;
    const std::uint64_t words = count_words(paragraph);
    if (words <= limits.max_paragraph_words) continue;
    issues.push_back(
        make_warning("content.long_paragraph", {{"count", std::to_string(words)},
                                                {"max", std::to_string(limits.max_paragraph_words)},
                                                {"snippet", snippet_of(paragraph)}}));
  }
}

void check_text_density(const ContentLimits& limits, std::string_view main_text,
                        const base::html::Document& document, std::vector<WarningOutput>& issues) {
  // The serialisation always holds at least "<html><head></head><body></body></html>".
  const double ratio =
      static_cast<double>(main_text.size()) / static_cast<double>(document.html_size());
  if (ratio >= limits.min_text_ratio) return;
  issues.push_back(
      make_warning("content.low_density", {{"density", one_decimal(ratio * 100.0)},
                                           {"min", one_decimal(limits.min_text_ratio * 100.0)}}));
}

void check_readability(const ReadingTotals& totals, std::vector<WarningOutput>& issues) {
  const double score = reading_ease(totals);
  if (score >= kMinReadingEase) return;
  issues.push_back(make_warning("content.low_readability", {{"score", one_decimal(score)}}));
}

// Word count, short sentences, then long paragraphs.
std::vector<WarningOutput> content_text_issues(const ContentLimits& limits,
                                               MainTextReading& reading,
                                               const std::vector<std::string>& paragraphs) {
  std::vector<WarningOutput> issues;
  check_word_count(limits, reading.totals.words, issues);
  std::move(reading.short_sentences.begin(), reading.short_sentences.end(),
            std::back_inserter(issues));
  check_paragraph_lengths(limits, paragraphs, issues);
  return issues;
}

}  // namespace

std::optional<AnalyzerError> ContentAnalyzer::check(const PageFacts& facts,
                                                    const base::Url& /*page_url*/,
                                                    IssueSink& sink) {
  return forward(analyze_content(limits_, facts), sink);
}

std::vector<WarningOutput> analyze_content(const ContentLimits& limits, const PageFacts& facts) {
  const base::html::Document& document = facts.document();
  const ContentText text = extract_content_text(document, facts.body());
  const std::string& main_text = text.main_text;
  const std::vector<std::string>& paragraphs = text.paragraphs;
  // Collapsing white space leaves the main text valid UTF-8.
  MainTextReading reading = read_main_text(limits, main_text, true);
  std::vector<WarningOutput> issues = content_text_issues(limits, reading, paragraphs);
  check_text_density(limits, main_text, document, issues);
  check_readability(reading.totals, issues);
  std::vector<WarningOutput> duplicates = check_duplicate_paragraphs(paragraphs);
  issues.insert(issues.end(), std::make_move_iterator(duplicates.begin()),
                std::make_move_iterator(duplicates.end()));
  return issues;
}

std::vector<WarningOutput> check_content_text(const ContentLimits& limits,
                                              std::string_view main_text,
                                              const std::vector<std::string>& paragraphs) {
  MainTextReading reading = read_main_text(limits, main_text, base::is_valid_utf8(main_text));
  return content_text_issues(limits, reading, paragraphs);
}

bool is_checkable_sentence(std::string_view sentence) {
  return checkable_word_count(sentence).has_value();
}

std::vector<WarningOutput> check_duplicate_paragraphs(const std::vector<std::string>& paragraphs) {
  std::vector<WarningOutput> issues;
  std::unordered_map<std::string_view, std::size_t> first_position;
  for (std::size_t index = 0; index < paragraphs.size(); ++index) {
    const std::string_view trimmed = base::trim_white_space(paragraphs[index]);
    if (trimmed.size() <= kMaxUncheckedParagraphBytes) continue;
    const std::size_t position = index + 1;
    const auto [first, inserted] = first_position.emplace(trimmed, position);
    if (inserted) continue;
    issues.push_back(make_warning("content.duplicate", {{"pos1", std::to_string(first->second)},
                                                        {"pos2", std::to_string(position)}}));
  }
  return issues;
}

}  // namespace tarvelin
