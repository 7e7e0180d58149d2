/*
 * Turns a stored page and its outputs into the variables of the page report's template, and into a
 * smaller set for the page file. The report's context is filled in steps: URL, date and a title
 * with its fallback, then the fields of the analysis, then lists, keywords, issues, field data and
 * AI sections. Some variables are set only when there is something to show, others get a default,
 * and templates depend on that difference.
 */
#include "quarnel/output/generators/page_report_context.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/field_vitals/field_summary.h"
#include "quarnel/output/report_time.h"

namespace tarvelin::output {
namespace {

using nlohmann::json;

constexpr std::size_t kPageKeywordLimit = 50;

constexpr std::array<std::string_view, 10> kOptionalTexts = {
    "description",  "author",        "hostname",
    "sitename",     "og_title",      "og_description",
    "og_image",     "twitter_title", "twitter_description",
    "twitter_image"};
constexpr std::array<std::string_view, 6> kSocialKeys = {
    "og_title",      "og_description",      "og_image",
    "twitter_title", "twitter_description", "twitter_image"};
constexpr std::array<std::string_view, 5> kUrlLists = {"internal_links", "external_links", "images",
                                                       "scripts", "stylesheets"};
constexpr std::array<std::string_view, 3> kNgramKeys = {"ngrams_1", "ngrams_2", "ngrams_3"};

// Accepts a null or non-object parent, so callers can pass outputs.analysis() unchecked. A member
// that holds JSON null is still found; null is returned only when the name is missing.
const json* member(const json* object, std::string_view key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  const auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

json text_or_null(const json& value) { return value.is_string() ? value : json(nullptr); }

// Unsigned is tested first because a value above the signed range would not survive the int64
// reading of the second test.
bool is_count(const json& value) {
  return value.is_number_unsigned() ||
         (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// The text items of the analysis array `key`, in order; empty when there is none.
json text_items(const json* analysis, std::string_view key) {
  json items = json::array();
  const json* list = member(analysis, key);
  if (list == nullptr || !list->is_array()) return items;
  for (const json& item : *list) {
    if (item.is_string()) items.push_back(item);
  }
  return items;
}

// An empty text is still a title here, so the callers' fallbacks apply only when the title is
// missing or not a text.
std::optional<std::string> noted_title(const ReportPageOutputs& outputs) {
  const json* title = member(outputs.analysis(), "title");
  if (title == nullptr || !title->is_string()) return std::nullopt;
  return title->get<std::string>();
}

void add_analysis_fields(const json& analysis, base::tmpl::TemplateContext& context) {
  // A missing member sets nothing, so the title set earlier by build_page_context stays. A member
  // that is present but not a text is set as null; the optional texts below follow the same rule.
  if (const json* title = member(&analysis, "title")) context.set("title", text_or_null(*title));
  for (std::string_view key : kOptionalTexts) {
    if (const json* value = member(&analysis, key))
      context.set(std::string(key), text_or_null(*value));
  }
  // A preview card is worth showing only for a social value the page really has.
  const bool has_social = std::any_of(kSocialKeys.begin(), kSocialKeys.end(), [&](auto key) {
    const json* value = member(&analysis, key);
    // is_string() has to come first, since get_ref throws on another type; the reference avoids
    // copying the text.
    return value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty();
  });
  context.set("has_social_media", has_social);
  if (const json* score = member(&analysis, "web_vitals_score")) {
    context.set("web_vitals_score",
                score->is_number() ? json(score->get<double>()) : json(nullptr));
  }
  for (const char* key : {"web_vitals_metrics", "web_vitals_recommendations"}) {
    if (const json* value = member(&analysis, key)) context.set(key, *value);
  }
  if (const json* date = member(&analysis, "ssl_expiration_date")) {
    context.set("ssl_expiration_date", text_or_null(*date));
  }
  // A stored null is treated as absent, so the has_ flag is set only together with a real value.
  if (const json* accessibility = member(&analysis, "accessibility_analysis");
      accessibility != nullptr && !accessibility->is_null()) {
    context.set("accessibility_analysis", *accessibility);
    context.set("has_accessibility_analysis", true);
  }
}

json combined_warnings(const ReportPageOutputs& outputs) {
  json items = json::array();
  for (const json& list : outputs.warnings) {
    // Flattens one level: the lists [a, b] and [c] become a, b, c. An output that is not an array
    // becomes a single item, and an empty array adds nothing.
    if (list.is_array()) {
      for (const json& item : list) items.push_back(item);
    } else {
      items.push_back(list);
    }
  }
  return items;
}

}  // namespace

json page_keyword_list(const json& analysis) {
  struct Entry {
    // Points to the key inside `analysis`, so only the keywords that make the limit are copied.
    const std::string* keyword;
    double score;
  };
  std::vector<Entry> entries;
  for (std::string_view key : kNgramKeys) {
    const json* ngrams = member(&analysis, key);
    if (ngrams == nullptr || !ngrams->is_object()) continue;
    for (const auto& [ngram, count] : ngrams->items()) {
      if (is_count(count)) entries.push_back(Entry{&ngram, count.get<double>()});
    }
  }
  // Equal counts keep the order of collection, so a single word from ngrams_1 comes before a
  // phrase from ngrams_2 with the same count.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.score > b.score; });
  json list = json::array();
  for (std::size_t i = 0; i < entries.size() && i < kPageKeywordLimit; ++i) {
    // Both inner pairs start with a text, so the JSON library builds an object from them and not a
    // nested array.
    list.push_back({{"keyword", *entries[i].keyword}, {"score", entries[i].score}});
  }
  return list;
}

base::tmpl::TemplateContext build_page_context(const storage::PageRecord& page,
                                               const ReportPageOutputs& outputs) {
  base::tmpl::TemplateContext context;
  context.set("url", page.url);
  context.set("date", report_time(page.crawl_timestamp));
  const std::optional<std::string> title = noted_title(outputs);
  context.set("title", title ? *title : "No Title");

  const json* analysis = outputs.analysis();
  if (analysis != nullptr) add_analysis_fields(*analysis, context);

  const json* word_count = member(analysis, "total_word_count");
  // A negative, fractional or non-numeric count becomes 0, so the variable is set as a number in
  // each case.
  context.set("total_word_count", word_count != nullptr && is_count(*word_count)
                                      ? word_count->get<std::uint64_t>()
                                      : std::uint64_t{0});
  // These are set even without an analysis, as empty arrays, and items that are not texts are left
  // out.
  for (std::string_view key : kUrlLists) context.set(std::string(key), text_items(analysis, key));

  if (analysis != nullptr) {
    // A stored "keyword_analysis" of any kind is used as it is; the list is computed from the
    // n-grams only when the member is missing.
    const json* stored = member(analysis, "keyword_analysis");
    context.set("keyword_analysis", stored != nullptr ? *stored : page_keyword_list(*analysis));
  }
  // An empty list leaves "warnings" unset, so a template can test for the variable itself.
  if (json warnings = combined_warnings(outputs); !warnings.empty()) {
    context.set("warnings", std::move(warnings));
  }
  if (outputs.issues_not_listed > 0) context.set("warnings_not_listed", outputs.issues_not_listed);
  if (outputs.field_vitals)
    context.set("field_vitals", field_vitals_summary(*outputs.field_vitals));
  // A section named "x" sets both "x" and "has_x". Sections come last, after all the variables
  // above.
  for (const auto& [name, value] : outputs.ai_sections) {
    context.set(name, value);
    context.set("has_" + name, true);
  }
  return context;
}

base::tmpl::TemplateContext build_page_file_context(const storage::PageRecord& page,
                                                    const ReportPageOutputs& outputs,
                                                    std::string page_content) {
  base::tmpl::TemplateContext context;
  context.set("url", page.url);
  // Uses the same title rule as the report but its own fallback text, so a change to one does not
  // reach the other.
  context.set("title", noted_title(outputs).value_or("N/A"));
  context.set("page_content", std::move(page_content));
  return context;
}

}  // namespace tarvelin::output
