/*
 * Gathers the head, heading and structured-data elements of a page in a single walk, judges them
 * against fixed tables and limits, and returns the findings as a list of warnings. The run first
 * empties the lists of the previous run, then passes each group of elements to its check, and all
 * checks append to the same issue vector in call order. Two steps depend on earlier ones: the
 * essential-tag check reads the meta names recorded just before it, and the microdata check reads
 * the JSON-LD items accepted just before it. Open Graph and Twitter card tags share one routine,
 * driven by a small description of each family.
 */
#include "quarnel/analyzers/metadata_analyzer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "base/html/document.h"
#include "base/html/selector.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {
constexpr Category kMetadataAnalyzerGates[] = {Category::kMetadata, Category::kMetadata2,
                                               Category::kMetadata3};
// The keys are repeated as string literals where the issues are raised, and in the two social tag
// families below, so renaming one means changing both places.
constexpr IssueRule kMetadataAnalyzerIssues[] = {
    {"meta.viewport_missing_width", Severity::kHigh},
    {"meta.viewport_missing_scale", Severity::kLow},
    {"meta.viewport_no_zoom", Severity::kHigh},
    {"meta.description_too_short", Severity::kMedium},
    {"meta.description_too_long", Severity::kMedium},
    {"meta.robots_conflicting_index", Severity::kHigh},
    {"meta.robots_conflicting_follow", Severity::kHigh},
    {"meta.page_noindex", Severity::kHigh},
    {"meta.missing_content", Severity::kHigh},
    {"meta.content_too_short", Severity::kLow},
    {"meta.missing_title", Severity::kHigh},
    {"meta.title_too_long", Severity::kMedium},
    {"content.missing_h1", Severity::kMedium},
    {"content.multiple_h1", Severity::kLow},
    {"meta.no_opengraph", Severity::kLow},
    {"meta.og_missing_property", Severity::kLow},
    {"meta.no_twitter_card", Severity::kLow},
    {"meta.twitter_missing_field", Severity::kLow},
    {"meta.missing_essential", Severity::kHigh},
    {"meta.schema_using_microdata", Severity::kLow},
    {"meta.missing_canonical", Severity::kHigh},
    {"meta.multiple_canonical", Severity::kHigh},
    {"meta.canonical_empty", Severity::kHigh},
    {"meta.canonical_invalid_format", Severity::kHigh},
    {"meta.canonical_has_fragment", Severity::kMedium},
    {"meta.canonical_has_query", Severity::kMedium},
    {"meta.canonical_not_https", Severity::kHigh},
    {"meta.schema_invalid_json", Severity::kHigh},
    {"meta.schema_missing_type", Severity::kHigh},
    {"meta.schema_missing_property", Severity::kMedium},
};
}  // namespace

// Stands between two unnamed namespaces because the header declares it extern; inside either of
// them it would be a different object, local to this file.
constexpr CheckTable kMetadataAnalyzerTable = {
    "metadata", kMetadataAnalyzerGates, kMetadataAnalyzerIssues, {}};

namespace {

using base::html::Document;
using base::html::Element;
using base::html::Selector;

// A type and the properties (or fields) it must carry, in the order they are reported; unused
// slots are empty.
struct RequiredNames {
  std::string_view type;
  // Four slots fit the longest rows, such as "player". A shorter row leaves empty views at its
  // end, which the check skips; a fifth name needs a wider array.
  std::array<std::string_view, 4> names;
};

// Compared with names that are already trimmed and lower-cased, so entries must be lower case.
// "author" has no check of its own and gets only the blank and length checks.
constexpr std::array<std::string_view, 4> kCheckedMetaNames = {"description", "viewport", "robots",
                                                               "author"};

// Only the presence of the element counts here. A description with blank content is present, and
// is reported through its content instead.
constexpr std::array<std::string_view, 2> kEssentialMetaNames = {"description", "viewport"};

// Properties without their "og:" prefix.
constexpr std::array<RequiredNames, 4> kOgRequiredProperties = {{
    {"article", {"published_time", "modified_time", "author"}},
    {"profile", {"first_name", "last_name", "username"}},
    {"book", {"author", "isbn", "release_date"}},
    {"product", {"price:amount", "price:currency"}},
}};

// Fields without their "twitter:" prefix.
constexpr std::array<RequiredNames, 4> kTwitterCardRequiredFields = {{
    {"summary", {"card", "title", "description"}},
    {"summary_large_image", {"card", "title", "description", "image"}},
    {"app", {"card", "app:id:iphone", "app:id:ipad", "app:id:googleplay"}},
    {"player", {"card", "player", "player:width", "player:height"}},
}};

// Counted in bytes of the untrimmed content, unlike the limits below, which count code points: 4
// bytes are reported, 5 pass.
constexpr std::size_t kMinContentBytes = 5;
constexpr std::size_t kMinDescriptionCharacters = 50;
// Both description limits are inclusive: 50 and 160 code points pass, 49 and 161 are reported.
constexpr std::size_t kMaxDescriptionCharacters = 160;
constexpr std::size_t kMaxTitleCharacters = 60;

// The elements the checks read, each list in document order, gathered in one walk of the
// document instead of one per check.
struct MetadataElements {
  // Holds every meta element, including those that also appear in the Open Graph and Twitter card
  // lists.
  std::vector<Element> meta;
  std::optional<Element> title;
  std::size_t h1_count = 0;
  std::vector<Element> links;
  std::vector<Element> open_graph;
  std::vector<Element> twitter_card;
  std::vector<Element> json_ld;
  std::vector<Element> microdata;
};

// Selects the union of all kinds once, then sorts each element into its lists by matching it
// against the single selectors. The selectors are function-local statics, so they are looked up on
// the first call only.
MetadataElements metadata_elements(const PageFacts& facts) {
  // Must cover every selector below: a kind left out here is never visited, and its list stays
  // empty without any error.
  static const Selector& any = Selector::builtin(
      R"(meta, head title, title, h1, link[rel][href], script[type="application/ld+json"], )"
      R"([itemtype])");
  static const Selector& meta = Selector::builtin("meta");
  static const Selector& title = Selector::builtin("head title, title");
  static const Selector& h1 = Selector::builtin("h1");
  static const Selector& links = Selector::builtin("link[rel][href]");
  static const Selector& open_graph = Selector::builtin(R"(meta[property^="og:"])");
  static const Selector& twitter_card = Selector::builtin(R"(meta[name^="twitter:"])");
  static const Selector& json_ld = Selector::builtin(R"(script[type="application/ld+json"])");
  static const Selector& microdata = Selector::builtin("[itemtype]");
  MetadataElements found;
  for (const Element& element : facts.select(any)) {
    // Separate tests rather than an else chain, because one element can belong to several lists: a
    // meta with property "og:title" goes into both `meta` and `open_graph`.
    if (element.matches(meta)) found.meta.push_back(element);
    // The first title in document order is kept and later ones are ignored.
    if (!found.title && element.matches(title)) found.title = element;
    if (element.matches(h1)) ++found.h1_count;
    if (element.matches(links)) found.links.push_back(element);
    if (element.matches(open_graph)) found.open_graph.push_back(element);
    if (element.matches(twitter_card)) found.twitter_card.push_back(element);
    if (element.matches(json_ld)) found.json_ld.push_back(element);
    if (element.matches(microdata)) found.microdata.push_back(element);
  }
  return found;
}

bool contains(const auto& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

// The property attribute is consulted only when there is no name attribute; with neither, the name
// is empty. A name of " Description " becomes "description", which is what the lookup tables
// expect.
std::string meta_name(const Element& meta) {
  std::optional<std::string_view> name = meta.attr("name");
  if (!name) name = meta.attr("property");
  return base::to_lower(base::trim_white_space(name.value_or("")));
}

// Three independent, case-sensitive substring tests on the content as written.
// "width=device-width, initial-scale=1" raises nothing, while empty content raises the first two
// issues.
void check_viewport(std::string_view content, std::vector<WarningOutput>& issues) {
  if (content.find("width=") == std::string_view::npos) {
    issues.push_back(make_simple_warning("meta.viewport_missing_width"));
  }
  if (content.find("initial-scale=") == std::string_view::npos) {
    issues.push_back(make_simple_warning("meta.viewport_missing_scale"));
  }
  if (content.find("user-scalable=no") != std::string_view::npos) {
    issues.push_back(make_simple_warning("meta.viewport_no_zoom"));
  }
}

void check_description(std::string_view content, std::vector<WarningOutput>& issues) {
  const std::size_t characters = base::count_code_points(content);
  if (characters < kMinDescriptionCharacters) {
    issues.push_back(make_simple_warning("meta.description_too_short"));
  } else if (characters > kMaxDescriptionCharacters) {
    issues.push_back(make_simple_warning("meta.description_too_long"));
  }
}

// Splits at commas, trimming and lower-casing each piece: "NoIndex, follow" gives {"follow",
// "noindex"}. Repeated directives collapse, and empty content or a trailing comma adds an empty
// string, which matches no directive.
std::set<std::string> robots_directives(std::string_view content) {
  std::set<std::string> directives;
  for (;;) {
    const std::size_t comma = content.find(',');
    directives.insert(base::to_lower(base::trim_white_space(content.substr(0, comma))));
    // Tested after the insert so that the last piece, which has no comma behind it, is still
    // recorded; substr with npos takes the whole rest.
    if (comma == std::string_view::npos) break;
    content.remove_prefix(comma + 1);
  }
  return directives;
}

// The issues are not exclusive: "index, noindex" raises both the index conflict and the noindex
// issue.
void check_robots(std::string_view content, std::vector<WarningOutput>& issues) {
  const std::set<std::string> directives = robots_directives(content);
  const auto has = [&](const char* directive) { return directives.contains(directive); };
  if (has("index") && has("noindex")) {
    issues.push_back(make_simple_warning("meta.robots_conflicting_index"));
  }
  if (has("follow") && has("nofollow")) {
    issues.push_back(make_simple_warning("meta.robots_conflicting_follow"));
  }
  if (has("noindex") || has("none")) issues.push_back(make_simple_warning("meta.page_noindex"));
}

// Expects the normalised name, since it is compared exactly. The blank and too-short issues
// exclude each other, but the check for the particular name runs in either case, so an empty
// description is reported as missing content and as too short.
void check_meta_content(std::string_view name, std::string_view content,
                        std::vector<WarningOutput>& issues) {
  if (base::trim_white_space(content).empty()) {
    issues.push_back(make_warning("meta.missing_content", {{"name", name}}));
  } else if (content.size() < kMinContentBytes) {
    issues.push_back(make_warning("meta.content_too_short", {{"name", name}}));
  }
  if (name == "viewport") check_viewport(content, issues);
  if (name == "description") check_description(content, issues);
  if (name == "robots") check_robots(content, issues);
}

// A page without a title element and one whose title is blank raise the same issue. The length is
// measured after trimming, so surrounding white space does not count towards the limit.
void check_title(const std::optional<Element>& element, std::vector<WarningOutput>& issues) {
  const std::string text = element ? collect_element_text(*element) : std::string();
  // A view into `text`, which therefore has to stay a named local for as long as the view is used.
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty()) {
    issues.push_back(make_simple_warning("meta.missing_title"));
    return;
  }
  const std::size_t characters = base::count_code_points(trimmed);
  if (characters > kMaxTitleCharacters) {
    issues.push_back(make_warning(
        "meta.title_too_long",
        {{"length", std::to_string(characters)}, {"max", std::to_string(kMaxTitleCharacters)}}));
  }
}

void check_h1_count(std::size_t count, std::vector<WarningOutput>& issues) {
  if (count == 0) {
    issues.push_back(make_simple_warning("content.missing_h1"));
  } else if (count > 1) {
    issues.push_back(make_warning("content.multiple_h1", {{"count", std::to_string(count)}}));
  }
}

// After an erase the search resumes at the same position, where the following text has moved up,
// so "og:og:title" becomes "title". `part` must not be empty: an empty string is found again at
// the same place and the loop would not end.
void remove_all(std::string& text, std::string_view part) {
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
}

// How one family of social tags is read and judged.
struct SocialTagFamily {
  std::string_view key_attribute;  // the attribute that names a tag
  std::string_view prefix;         // removed wherever it occurs in a name
  std::string_view type_name;      // the tag whose content selects the required names
  std::string_view none_key;       // the issue of a page without any such tag
  std::string_view missing_key;    // the issue of each required name that is absent
  std::string_view missing_param;  // its placeholder for that name
  // A view of one of the constexpr tables above, which exist for the whole program, so a family
  // can be kept without owning its rows.
  std::span<const RequiredNames> required;
};

constexpr SocialTagFamily kOpenGraph = {
    "property",           "og:", "type", "meta.no_opengraph", "meta.og_missing_property", "prop",
    kOgRequiredProperties};

// "card" both selects the row and is listed in every row. Once a row has been found that tag is
// known to exist, so only the other names can be reported.
constexpr SocialTagFamily kTwitterCard = {"name",
                                          "twitter:",
                                          "card",
                                          "meta.no_twitter_card",
                                          "meta.twitter_missing_field",
                                          "field",
                                          kTwitterCardRequiredFields};

// The content of the elements that carry both the naming attribute and a content attribute,
// by name without the prefix; a later element wins.
SocialTags social_tags(std::span<const Element> elements, const SocialTagFamily& family) {
  SocialTags tags;
  for (const Element& meta : elements) {
    const std::optional<std::string_view> key = meta.attr(family.key_attribute);
    const std::optional<std::string_view> content = meta.attr("content");
    // Empty content still counts as a tag; only an absent attribute drops the element.
    if (!key || !content) continue;
    std::string name(*key);
    remove_all(name, family.prefix);
    tags.insert_or_assign(std::move(name), std::string(*content));
  }
  return tags;
}

// Reports a page without tags of the family and, when `validate` is on, each required name of
// the tags' type that they lack, in table order. A type outside the table needs nothing.
SocialTags check_social_tags(std::span<const Element> elements, const SocialTagFamily& family,
                             bool validate, std::vector<WarningOutput>& issues) {
  SocialTags tags = social_tags(elements, family);
  // Elements that lack a content attribute were dropped before this point, so a page with only
  // such elements counts as having no tags. This issue does not depend on `validate`.
  if (tags.empty()) {
    issues.push_back(make_simple_warning(family.none_key));
    return tags;
  }
  if (!validate) return tags;
  const auto type_tag = tags.find(family.type_name);
  // Points into `tags`, so the map must not change while the warnings are built. Without a type
  // tag it is empty and matches no row. The comparison is exact, with no trimming or change of
  // case.
  const std::string_view type = type_tag == tags.end() ? "" : std::string_view(type_tag->second);
  const auto required =
      std::find_if(family.required.begin(), family.required.end(),
                   [&](const RequiredNames& entry) { return entry.type == type; });
  if (required == family.required.end()) return tags;
  for (std::string_view name : required->names) {
    // With type "book" and only "author" present, this loop reports "isbn" and then
    // "release_date"; the fourth slot is empty and skipped.
    if (name.empty() || tags.contains(name)) continue;
    issues.push_back(
        make_warning(family.missing_key, {{"type", type}, {family.missing_param, name}}));
  }
  return tags;
}

}  // namespace

// The run finishes before the first issue is passed on, so the result lists are already complete
// when the sink receives anything.
std::optional<AnalyzerError> MetadataAnalyzer::check(const PageFacts& facts,
                                                     const base::Url& page_url, IssueSink& sink) {
  return forward(run(facts, page_url), sink);
}

std::vector<WarningOutput> MetadataAnalyzer::run(const PageFacts& facts,
                                                 const base::Url& page_url) {
  // The checks append to some of these lists and skip others when their flag is off, so without
  // clearing, a second run would mix in results of the first.
  meta_tags_.clear();
  open_graph_.clear();
  twitter_card_.clear();
  structured_data_.clear();

  const MetadataElements elements = metadata_elements(facts);
  std::vector<WarningOutput> issues;
  check_meta_tags(elements.meta, issues);
  // Has to follow the meta tag check, which fills the list of names it searches.
  check_essential_tags(issues);
  check_title(elements.title, issues);
  check_h1_count(elements.h1_count, issues);
  check_canonical_links(elements.links, page_url, issues);
  if (checks_.open_graph) check_open_graph(elements.open_graph, issues);
  if (checks_.twitter_card) check_twitter_card(elements.twitter_card, issues);
  if (checks_.structured_data) {
    check_json_ld(elements.json_ld, issues);
    // Has to follow the JSON-LD check, because accepted JSON-LD items suppress the microdata
    // issues.
    check_microdata(elements.microdata, issues);
  }
  return issues;
}

// Records every meta element, also those with an empty name or no content, but judges only the
// names in the checked table. If a page has two descriptions, both are checked.
void MetadataAnalyzer::check_meta_tags(std::span<const Element> elements,
                                       std::vector<WarningOutput>& issues) {
  for (const Element& element : elements) {
    MetaTag tag{meta_name(element), std::string(element.attr("content").value_or(""))};
    if (contains(kCheckedMetaNames, tag.name)) check_meta_content(tag.name, tag.content, issues);
    // The move comes last because the content check above still reads the tag's strings.
    meta_tags_.push_back(std::move(tag));
  }
}

// Raises one issue per absent name, in table order: a page with only a viewport tag gets a single
// issue naming "description".
void MetadataAnalyzer::check_essential_tags(std::vector<WarningOutput>& issues) const {
  for (std::string_view name : kEssentialMetaNames) {
    const bool present = std::any_of(meta_tags_.begin(), meta_tags_.end(),
                                     [&](const MetaTag& tag) { return tag.name == name; });
    if (!present) issues.push_back(make_warning("meta.missing_essential", {{"name", name}}));
  }
}

// Assigns the whole map, so the tags are available to callers even when validation is off or
// issues were raised.
void MetadataAnalyzer::check_open_graph(std::span<const Element> elements,
                                        std::vector<WarningOutput>& issues) {
  open_graph_ = check_social_tags(elements, kOpenGraph, checks_.validation, issues);
}

void MetadataAnalyzer::check_twitter_card(std::span<const Element> elements,
                                          std::vector<WarningOutput>& issues) {
  twitter_card_ = check_social_tags(elements, kTwitterCard, checks_.validation, issues);
}

// One accepted JSON-LD item is enough to skip all microdata. Otherwise each matching element adds
// its own issue, so three schema.org items give three identical ones.
void MetadataAnalyzer::check_microdata(std::span<const Element> elements,
                                       std::vector<WarningOutput>& issues) const {
  if (!structured_data_.empty()) return;
  for (const Element& element : elements) {
    // The attribute is dereferenced without a test because the elements were selected by
    // "[itemtype]"; passing elements from another source would break that precondition.
    if (element.attr("itemtype")->find("schema.org") != std::string_view::npos) {
      issues.push_back(make_simple_warning("meta.schema_using_microdata"));
    }
  }
}

}  // namespace tarvelin
