#include "quarnel/analyzers/content_analyzer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "base/unicode.h"
#include "quarnel/analyzers/content_analyzer_main_text.h"
#include "quarnel/analyzers/content_analyzer_readability.h"
#include "quarnel/analyzers/content_analyzer_sentences.h"
#include "quarnel/page/extraction_paragraphs.h"
#include "quarnel/page/text_extraction.h"

namespace tarvelin {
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
  std::size_t cut = std::min(paragraph.size(), kSnippetBytes);
  while (cut > 0 && cut < paragraph.size() &&
         (static_cast<unsigned char>(paragraph[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return std::string(base::trim_white_space(paragraph.substr(0, cut))) + "...";
}

// The words of a sentence worth judging for length; none for other sentences.
std::optional<std::uint64_t> checkable_word_count(std::string_view sentence) {
  const std::string_view trimmed = base::trim_white_space(sentence);
  for (const std::string_view ending : kDomainEndings) {
    if (trimmed.ends_with(ending)) return std::nullopt;
  }
  const std::uint64_t words = count_words(trimmed);
  if (words < 2) return std::nullopt;
  return words;
}

void check_word_count(const ContentLimits& limits, std::string_view main_text,
                      std::vector<WarningOutput>& issues) {
  const std::uint64_t words = count_words(main_text);
  if (words >= limits.min_word_count) return;
  issues.push_back(make_warning(
      "content.too_short",
      {{"count", std::to_string(words)}, {"min", std::to_string(limits.min_word_count)}}));
}

void check_sentences(const ContentLimits& limits, std::string_view main_text,
                     std::vector<WarningOutput>& issues) {
  SentenceScanner sentences(main_text);
  while (const std::optional<std::string_view> sentence = sentences.next()) {
    const std::optional<std::uint64_t> words = checkable_word_count(*sentence);
    if (!words || *words >= limits.min_sentence_words) continue;
    issues.push_back(make_warning(
        "content.short_sentence",
        {{"sentence", base::trim_white_space(*sentence)}, {"count", std::to_string(*words)}}));
  }
}

void check_paragraph_lengths(const ContentLimits& limits,
                             const std::vector<std::string>& paragraphs,
                             std::vector<WarningOutput>& issues) {
  for (const std::string& paragraph : paragraphs) {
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
      static_cast<double>(main_text.size()) / static_cast<double>(document.html().size());
  if (ratio >= limits.min_text_ratio) return;
  issues.push_back(
      make_warning("content.low_density", {{"density", one_decimal(ratio * 100.0)},
                                           {"min", one_decimal(limits.min_text_ratio * 100.0)}}));
}

void check_readability(std::string_view main_text, std::vector<WarningOutput>& issues) {
  const double score = reading_ease(main_text);
  if (score >= kMinReadingEase) return;
  issues.push_back(make_warning("content.low_readability", {{"score", one_decimal(score)}}));
}

}  // namespace

AnalyzerResult ContentAnalyzer::analyze(const base::html::Document& document,
                                        const base::Url& /*page_url*/) {
  return analyze_content(limits_, document);
}

std::vector<WarningOutput> analyze_content(const ContentLimits& limits,
                                           const base::html::Document& document) {
  const std::string main_text = extract_main_text(document);
  const std::vector<std::string> paragraphs = extract_paragraphs(document);
  std::vector<WarningOutput> issues = check_content_text(limits, main_text, paragraphs);
  check_text_density(limits, main_text, document, issues);
  check_readability(main_text, issues);
  std::vector<WarningOutput> duplicates = check_duplicate_paragraphs(paragraphs);
  issues.insert(issues.end(), std::make_move_iterator(duplicates.begin()),
                std::make_move_iterator(duplicates.end()));
  return issues;
}

std::vector<WarningOutput> check_content_text(const ContentLimits& limits,
                                              std::string_view main_text,
                                              const std::vector<std::string>& paragraphs) {
  std::vector<WarningOutput> issues;
  check_word_count(limits, main_text, issues);
  check_sentences(limits, main_text, issues);
  check_paragraph_lengths(limits, paragraphs, issues);
  return issues;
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
