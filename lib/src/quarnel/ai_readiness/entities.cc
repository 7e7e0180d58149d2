/*
 * Gathers what a page's JSON-LD says about its entities and turns the gaps into warnings.
 * check_entities has collect_entity_signals fill one EntitySignals: walk_json_ld_entities adds the
 * types and flags of each script that parses, and the page's markup is then searched for a byline.
 * All scripts share that record, so an author in one block counts for an article in another.
 */
#include "quarnel/ai_readiness/entities.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/html/selector.h"
#include "base/json/json_text_reader.h"
#include "base/unicode.h"

namespace tarvelin::ai_readiness {
namespace {

using base::html::Selector;

// Compared exactly: "article" in lower case is no article type.
constexpr std::array<std::string_view, 6> kArticleTypes = {
    "Report", "Article", "NewsArticle", "BlogPosting", "TechArticle", "ScholarlyArticle"};

// Tests for content, not truth: false and 0 are present, while null, a blank string, [] and {} are
// not. Only the outer value is tested, so [""] is present.
bool is_present(const nlohmann::json& value) {
  if (value.is_boolean() || value.is_number()) return true;
  if (value.is_string())
    return !base::trim_white_space(value.get_ref<const std::string&>()).empty();
  if (value.is_array() || value.is_object()) return !value.empty();
  return false;
}

// The flag a member of that name sets, if any.
bool* signal_flag(std::string_view key, EntitySignals& signals) {
  if (key == "author") return &signals.has_author;
  if (key == "publisher") return &signals.has_publisher;
  if (key == "datePublished") return &signals.has_date_published;
  if (key == "dateModified") return &signals.has_date_modified;
  if (key == "sameAs") return &signals.has_same_as;
  return nullptr;
}

// A blank match does not end the search, so an empty .author element cannot hide a filled address
// further on. The text is not compared with the author named in the JSON-LD.
bool has_visible_byline(const PageFacts& facts) {
  static const Selector& bylines = Selector::builtin(
      R"([rel="author"], [itemprop="author"], .author, .byline, .post-author, address)");
  for (const auto& element : facts.select(bylines)) {
    if (!base::trim_white_space(element.text()).empty()) return true;
  }
  return false;
}

}  // namespace

// Visits every nested value and adds an object's own types before those of its members. Flags
// ignore depth: a sameAs inside a publisher sets has_same_as for the whole page.
void walk_json_ld_entities(const nlohmann::json& value, EntitySignals& signals) {
  if (value.is_array()) {
    for (const auto& element : value) walk_json_ld_entities(element, signals);
    return;
  }
  if (!value.is_object()) return;
  if (const auto type = value.find("@type"); type != value.end()) {
    if (type->is_string()) {
      signals.types.push_back(type->get<std::string>());
    } else if (type->is_array()) {
      // A list may name several types; ["Article", 5] adds "Article" and skips the number.
      for (const auto& entry : *type) {
        if (entry.is_string()) signals.types.push_back(entry.get<std::string>());
      }
    }
  }
  for (const auto& [key, member] : value.items()) {
    // Flags are only ever raised, so an empty "author" met later does not undo a filled one.
    if (bool* flag = signal_flag(key, signals); flag && is_present(member)) *flag = true;
    // The walk goes on below a flagged member: {"author": {"@type": "Person", "sameAs": "x"}} sets
    // has_author, then adds "Person" and sets has_same_as.
    walk_json_ld_entities(member, signals);
  }
}

EntitySignals collect_entity_signals(const PageFacts& facts) {
  static const Selector& json_ld = Selector::builtin(R"(script[type="application/ld+json"])");
  EntitySignals signals;
  for (const auto& script : facts.select(json_ld)) {
    // A script that does not parse is skipped, and the others still count.
    const auto value = parse_json_value(script.inner_html());
    if (value) walk_json_ld_entities(*value, signals);
  }
  signals.author_visible = has_visible_byline(facts);
  return signals;
}

std::vector<WarningOutput> check_entities(const PageFacts& facts) {
  const EntitySignals signals = collect_entity_signals(facts);
  std::vector<WarningOutput> issues;
  // Without any type there is nothing to judge, so not even the missing sameAs is reported.
  if (signals.types.empty()) return issues;
  if (!signals.has_same_as) issues.push_back(make_simple_warning("ai_readiness.no_same_as"));
  // Takes the first article type in the order collected; the warning about a missing author quotes
  // it.
  const auto article = std::find_if(signals.types.begin(), signals.types.end(), [](const auto& t) {
    return std::find(kArticleTypes.begin(), kArticleTypes.end(), t) != kArticleTypes.end();
  });
  if (article == signals.types.end()) return issues;
  // Visibility matters only once the markup names an author, so a page gets at most one of these
  // two warnings.
  if (!signals.has_author) {
    issues.push_back(make_warning("ai_readiness.article_without_author", {{"type", *article}}));
  } else if (!signals.author_visible) {
    issues.push_back(make_simple_warning("ai_readiness.author_not_visible"));
  }
  if (!signals.has_publisher) {
    issues.push_back(make_simple_warning("ai_readiness.article_without_publisher"));
  }
  if (!signals.has_date_published) {
    issues.push_back(make_simple_warning("ai_readiness.article_without_date"));
  }
  if (!signals.has_date_modified) {
    issues.push_back(make_simple_warning("ai_readiness.article_without_modified_date"));
  }
  return issues;
}

}  // namespace tarvelin::ai_readiness
