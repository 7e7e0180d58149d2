#include "quarnel/ai_readiness/answerability.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/html/selector.h"
#include "base/json/json_text_reader.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/keywords/text_processor.h"

namespace tarvelin::ai_readiness {
namespace {

using base::html::Selector;

// The first words that make a heading a question.
constexpr std::array<std::string_view, 15> kQuestionWords = {
    "how",    "what", "why", "when", "where", "who",  "which", "can",
    "should", "does", "do",  "is",   "are",   "will", "was"};

constexpr std::size_t kMinWordsForStructureChecks = 300;

bool is_question(std::string_view heading) {
  const std::string_view trimmed = base::trim_white_space(heading);
  if (trimmed.ends_with('?')) return true;
  const std::vector<std::string_view> words = base::split_white_space(trimmed);
  if (words.empty()) return false;
  const std::string first = base::to_lower(base::retain_alphanumeric(words.front()));
  return std::find(kQuestionWords.begin(), kQuestionWords.end(), first) != kQuestionWords.end();
}

// Whether the body's text holds at least `count` words (runs of non-white-space), read piece by
// piece only as far as that: a word may run on from one piece into the next, as in the text.
bool body_has_words(const PageFacts& facts, std::size_t count) {
  std::size_t words = 0;
  bool in_word = false;
  facts.for_each_body_text_piece([&](std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && words < count) {
      const bool blank = base::is_white_space(base::next_code_point(text, pos));
      if (!blank && !in_word) ++words;
      in_word = !blank;
    }
    return words < count;
  });
  return words >= count;
}

// The texts of the non-blank h1-h4 elements, in document order.
std::vector<std::string> heading_texts(const PageFacts& facts) {
  static const Selector& headings = Selector::builtin("h1, h2, h3, h4");
  std::vector<std::string> texts;
  for (const auto& element : facts.select(headings)) {
    std::string text = element.text();
    if (!base::trim_white_space(text).empty()) texts.push_back(std::move(text));
  }
  return texts;
}

// The JSON-LD FAQ questions that the visible text does not carry, after normalising both.
std::size_t hidden_faq_questions(const PageFacts& facts) {
  static const Selector& json_ld = Selector::builtin(R"(script[type="application/ld+json"])");
  // Normalising the whole body costs as much as a walk of the page: only a page with FAQ
  // questions needs it.
  std::optional<std::string> body;
  std::size_t hidden = 0;
  for (const auto& script : facts.select(json_ld)) {
    const auto value = parse_json_value(script.inner_html());
    if (!value) continue;
    std::vector<std::string> questions;
    collect_faq_questions(*value, questions);
    for (const std::string& question : questions) {
      const std::string normalised = keywords::normalize_text(question);
      if (normalised.empty()) continue;
      if (!body) body = keywords::normalize_text(facts.body_text());
      if (body->find(normalised) == std::string::npos) ++hidden;
    }
  }
  return hidden;
}

}  // namespace

void collect_faq_questions(const nlohmann::json& value, std::vector<std::string>& questions) {
  if (value.is_array()) {
    for (const auto& element : value) collect_faq_questions(element, questions);
    return;
  }
  if (!value.is_object()) return;
  const auto type = value.find("@type");
  const auto name = value.find("name");
  if (type != value.end() && *type == "Question" && name != value.end() && name->is_string()) {
    questions.push_back(name->get<std::string>());
  }
  for (const auto& [key, member] : value.items()) collect_faq_questions(member, questions);
}

std::vector<WarningOutput> check_answerability(const PageFacts& facts) {
  static const Selector& structure = Selector::builtin("ul, ol, table, dl");
  std::vector<WarningOutput> issues;
  if (body_has_words(facts, kMinWordsForStructureChecks)) {
    const std::vector<std::string> headings = heading_texts(facts);
    if (headings.size() >= 2 && std::none_of(headings.begin(), headings.end(),
                                             [](const auto& h) { return is_question(h); })) {
      issues.push_back(make_simple_warning("ai_readiness.no_question_headings"));
    }
    if (!facts.select_first(structure)) {
      issues.push_back(make_simple_warning("ai_readiness.no_extractable_structure"));
    }
  }
  if (const std::size_t hidden = hidden_faq_questions(facts); hidden > 0) {
    issues.push_back(
        make_warning("ai_readiness.faq_markup_not_visible", {{"count", std::to_string(hidden)}}));
  }
  return issues;
}

}  // namespace tarvelin::ai_readiness
