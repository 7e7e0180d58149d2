/*
 * Trims the parts of a page's result so that their stored text fits the output budget. Most lists
 * go through one helper, which takes the cost of entry after entry from a section's room, cuts the
 * list at the first refusal and notes how many were lost. Metadata texts are charged to the whole
 * result instead, and n-gram maps are cut by frequency. Lists of one section share its room, so
 * the order of the calls decides which list is served first.
 */
#include "quarnel/page/section_fitting.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "quarnel/extraction/page_resources.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/page_result/page_metadata.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {

using Section = OutputSection;

// The members of a page result whose size does not depend on its page (names, counts, scores,
// hash, the web-vitals metrics without their issues), with room to spare: some 12 KB.
constexpr std::uint64_t kFixedMemberBytes = 32 * 1024;

// Chosen over the template below for plain strings, so that they are counted as stored string
// texts and other entries by their stored_size overload.
std::uint64_t cost_of(const std::string& text) { return stored_string_size(text); }

template <typename Entry>
std::uint64_t cost_of(const Entry& entry) {
  return stored_size(entry);
}

// Keeps the entries of `list` up to the first that does not fit; `copies` is how often the
// stored result holds each, and `not_built` how many entries past the list its check left out
// for want of room (EntryRoom).
template <typename List>
void fit_list(OutputBudget& budget, Section section, std::string_view member, List& list,
              std::uint64_t copies = 1, std::size_t not_built = 0) {
  // Stops at the first refusal, so the kept entries are an unbroken start of the list. If 40 bytes
  // are accepted and 70 refused, a third entry of 10 goes too; with 3 not built, 5 are noted as
  // left out.
  auto kept = list.begin();
  while (kept != list.end() && budget.take(section, copies * cost_of(*kept))) ++kept;
  // Counted before the erase, which would invalidate the end of the range. Entries not built are
  // reported even when the whole list fits.
  const auto left_out = static_cast<std::size_t>(std::distance(kept, list.end())) + not_built;
  if (left_out == 0) return;
  list.erase(kept, list.end());
  budget.leave_out(member, left_out);
}

void fit_text_lists(OutputBudget& budget, std::string_view member, std::optional<TagTexts>& texts) {
  if (!texts) return;
  for (auto& [name, list] : *texts) {
    // The names stay in the result whatever room is left; trimming removes entries of their lists.
    budget.take(Section::kTexts, stored_string_size(name));
    fit_list(budget, Section::kTexts, member, list);
  }
}

// The decimal digits of a count.
std::uint64_t digits_of(std::uint32_t count) {
  // Starts at one so that 0 counts as a digit; 1234 is divided three times and gives 4.
  std::uint64_t digits = 1;
  for (; count >= 10; count /= 10) ++digits;
  return digits;
}

// ":" and the count after the n-gram's text.
std::uint64_t ngram_cost(std::string_view text, std::uint32_t count) {
  // A count of 12 adds three bytes to the text: the colon and two digits.
  return stored_string_size(text) + 1 + digits_of(count);
}

void fit_ngram_map(OutputBudget& budget, std::string_view member, keywords::NgramCounts& map) {
  std::uint64_t total = 0;
  for (const auto& [text, count] : map) total += ngram_cost(text, count);
  // A map that fits as a whole is charged in one go and left as it is. The selection below charges
  // entries singly and relies on a refused take having used no room.
  if (budget.take(Section::kNgrams, total)) return;

  std::vector<std::uint64_t> costs;
  std::vector<std::uint32_t> counts;
  costs.reserve(map.size());
  counts.reserve(map.size());
  for (const auto& [text, count] : map) {
    costs.push_back(ngram_cost(text, count));
    counts.push_back(count);
  }
  // Sorts positions in the map, not the entries, so the costs, counts and keep flags stay aligned
  // by index.
  std::vector<std::size_t> order(map.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stability keeps the map's order among equal counts: counts 5, 9, 5 give the positions 1, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });
  std::vector<bool> keep(map.size(), false);
  std::size_t kept = 0;
  for (const std::size_t index : order) {
    // Rarer n-grams are not tried after the first refusal, even if a shorter one would fit, so no
    // kept n-gram is rarer than a dropped one.
    if (!budget.take(Section::kNgrams, costs[index])) break;
    keep[index] = true;
    ++kept;
  }
  keywords::NgramCounts fitted;
  std::size_t index = 0;
  for (const auto& [text, count] : map) {
    // The index advances for dropped entries too. Walking the map again appends the kept n-grams
    // in the map's own order, not by frequency.
    if (keep[index++]) fitted.append(text, count);
  }
  map = std::move(fitted);
  // The map already holds the fitted entries here, so the original number comes from the counts.
  budget.leave_out(member, counts.size() - kept);
}

}  // namespace

void charge_page_texts(OutputBudget& budget, std::string_view url, PageMetadata& metadata) {
  // Charged without a check, before the metadata texts, which then compete for what remains in the
  // order listed.
  budget.charge(kFixedMemberBytes + stored_string_size(url));
  // The members are named as the page result stores them.
  for (const auto& [member, text] :
       std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>>{
           {"title", &metadata.title},
           {"description", &metadata.description},
           {"author", &metadata.author},
           {"hostname", &metadata.hostname},
           {"sitename", &metadata.sitename},
           {"date", &metadata.date},
           {"og_title", &metadata.og_title},
           {"og_description", &metadata.og_description},
           {"og_image", &metadata.og_image},
           {"twitter_title", &metadata.twitter_title},
           {"twitter_description", &metadata.twitter_description},
           {"twitter_image", &metadata.twitter_image}}) {
    // A text is kept whole or dropped, never shortened. Unlike in a list, a refusal does not end
    // the loop, so a shorter text further down can still be kept.
    if (*text && !budget.take_whole(stored_string_size(**text))) {
      text->reset();
      budget.leave_out(member, 1);
    }
  }
}

void fit_texts(OutputBudget& budget, KeywordText& text) {
  fit_text_lists(budget, "headings", text.headings);
  fit_text_lists(budget, "additional_info", text.additional_info);
}

void fit_resources(OutputBudget& budget, PageResources& resources) {
  // Takes the counts and sets them to zero, so fitting the same resources again does not report
  // these entries twice.
  const PageResources::NotBuilt not_built = std::exchange(resources.not_built, {});
  // Each link is stored in the page's result and again in its row's outgoing links.
  fit_list(budget, Section::kLinks, "internal_links", resources.internal_links, 2,
           not_built.internal_links);
  // Shares its room with the internal links, which were served first.
  fit_list(budget, Section::kLinks, "external_links", resources.external_links, 2,
           not_built.external_links);
  fit_list(budget, Section::kResources, "stylesheets", resources.stylesheets, 1,
           not_built.stylesheets);
  fit_list(budget, Section::kResources, "scripts", resources.scripts, 1, not_built.scripts);
  fit_list(budget, Section::kResources, "images", resources.images, 1, not_built.images);
}

void fit_ngrams(OutputBudget& budget, keywords::KeywordSignals& signals) {
  // Room and left-out notes of an earlier fitting are cleared together before anything is taken.
  // Otherwise n-grams that get replaced would still use up room, and their losses would still be
  // reported.
  budget.release(Section::kNgrams);
  for (const std::string_view member : {"ngrams_1", "ngrams_2", "ngrams_3"}) {
    budget.forget_left_out(member);
  }
  fit_ngram_map(budget, "ngrams_1", signals.ngrams_1);
  fit_ngram_map(budget, "ngrams_2", signals.ngrams_2);
  fit_ngram_map(budget, "ngrams_3", signals.ngrams_3);
}

void fit_web_vitals(OutputBudget& budget, std::map<std::string, WebVitalMetric>& metrics,
                    std::vector<std::string>& recommendations,
                    std::size_t recommendations_not_built) {
  // The metrics share one room in the order of their names, and the recommendations get what the
  // issues leave.
  for (auto& [name, metric] : metrics) {
    fit_list(budget, Section::kWebVitals, "web_vitals_metrics", metric.issues, 1,
             std::exchange(metric.issues_not_built, 0));
  }
  fit_list(budget, Section::kWebVitals, "web_vitals_recommendations", recommendations, 1,
           recommendations_not_built);
}

void fit_css(OutputBudget& budget, CssAnalysis& css) {
  constexpr std::string_view kMember = "css_analysis";
  const CssAnalysis::NotBuilt not_built = std::exchange(css.not_built, {});
  fit_list(budget, Section::kCss, kMember, css.stylesheets, 1, not_built.stylesheets);
  // These sets are ordered, so the entries dropped are the last ones in text order.
  for (std::set<std::string>* set :
       {&css.unique_colors, &css.used_units, &css.vendor_prefixes, &css.media_queries}) {
    fit_list(budget, Section::kCss, kMember, *set);
  }
  // The braced list needs pairs of one type, hence the explicit std::size_t zero for the
  // performance issues, which have no count of entries not built.
  for (const auto& [list, unbuilt] :
       {std::pair{&css.important_declarations, not_built.important_declarations},
        std::pair{&css.potential_duplicates, not_built.potential_duplicates},
        std::pair{&css.accessibility_issues, not_built.accessibility_issues},
        std::pair{&css.performance_issues, std::size_t{0}}}) {
    fit_list(budget, Section::kCss, kMember, *list, 1, unbuilt);
  }
}

void fit_structured_data(OutputBudget& budget, StructuredDataAnalysis& structured_data) {
  constexpr std::string_view kMember = "structured_data_analysis";
  // The three kinds share one room, so JSON-LD items are kept ahead of microdata and RDFa.
  fit_list(budget, Section::kStructuredData, kMember, structured_data.json_ld_items);
  fit_list(budget, Section::kStructuredData, kMember, structured_data.microdata_items);
  fit_list(budget, Section::kStructuredData, kMember, structured_data.rdfa_items);
}

void fit_javascript(OutputBudget& budget, JavaScriptAnalysis& javascript) {
  constexpr std::string_view kMember = "javascript_analysis";
  fit_list(budget, Section::kJavaScript, kMember, javascript.scripts, 1,
           std::exchange(javascript.scripts_not_built, 0));
  // The domains get the room the scripts have left in the same section.
  fit_list(budget, Section::kJavaScript, kMember, javascript.third_party_domains);
}

void fit_accessibility(OutputBudget& budget, AccessibilityResult& accessibility) {
  // Only the list of violations is cut; the other values of the result are not recomputed from
  // what remains.
  fit_list(budget, Section::kAccessibility, "accessibility_analysis", accessibility.violations, 1,
           std::exchange(accessibility.violations_not_built, 0));
}

void fit_link_records(OutputBudget& budget, std::vector<LinkInfo>& links, std::size_t not_built) {
  fit_list(budget, Section::kLinkRecords, "link_analysis", links, 1, not_built);
}

}  // namespace tarvelin
