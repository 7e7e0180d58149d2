/*
 * Checks a page's stylesheet links, style elements and style attributes, reporting issues to a
 * sink while building a CssAnalysis record of what was found. The check gathers the elements once
 * into PageStyles, runs its steps over them in a fixed order and leaves the record in the analyzer
 * until hand_over moves it to the sections. Issues reach the sink whether or not the record has
 * space for them, while the record's per-element lists are each held to a room. Prefixes, colors
 * and units are judged for one style element at a time and then merged into the page's sets.
 */
#include "quarnel/analyzers/css_analyzer.h"

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/html/element.h"
#include "base/html/selector.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/page_result/entry_room.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {
// An id passed to make_warning or make_simple_warning below has its level here, so a new finding
// needs an entry in this list too.
constexpr IssueRule kCssAnalyzerIssues[] = {
    {"css.missing_preload_hint", Severity::kLow},
    {"css.unit_consistency", Severity::kLow},
    {"css.large_inline_stylesheet", Severity::kLow},
    {"css.important_usage", Severity::kLow},
    {"css.vendor_prefixes", Severity::kLow},
    {"css.color_variations", Severity::kLow},
    {"css.excessive_style_attrs", Severity::kLow},
    {"css.text_color_no_background", Severity::kLow},
    {"css.small_font_size", Severity::kLow},
    {"css.render_blocking", Severity::kLow},
    {"css.multiple_print_stylesheets", Severity::kLow},
    {"css.duplicate_selector", Severity::kLow},
    {"css.no_responsive_design", Severity::kLow},
};
}  // namespace

constexpr CheckTable kCssAnalyzerTable = {"CSS", {}, kCssAnalyzerIssues, {}};

namespace {

using base::html::Element;
using base::html::Selector;

// Six or more distinct values containing "em" (rem values too) make the em finding.
constexpr std::size_t kHeavyEmValues = 6;
// More media-less stylesheet links directly in the head than this block rendering.
constexpr std::size_t kMaxRenderBlockingStylesheets = 2;
// One print stylesheet passes; the second makes the finding.
constexpr std::size_t kMaxPrintStylesheets = 1;

// Here and in the three functions below, the static reference means the pattern is looked up on
// the first call only and shared by all later pages.
const base::Regex& css_important_regex() {
  static const base::Regex& regex = base::Regex::builtin("!important");
  return regex;
}
const base::Regex& css_color_regex() {
  // The six-digit form stands before the three-digit one so that "#a1b2c3" is taken whole and not
  // as "#a1b".
  static const base::Regex& regex = base::Regex::builtin(
      R"(#[0-9a-fA-F]{6}|#[0-9a-fA-F]{3}|rgb\(\s*\d+\s*,\s*\d+\s*,\s*\d+\s*\)|)"
      R"(rgba\(\s*\d+\s*,\s*\d+\s*,\s*\d+\s*,\s*[\d.]+\s*\))");
  return regex;
}
const base::Regex& css_vendor_prefix_regex() {
  static const base::Regex& regex = base::Regex::builtin("(-webkit-|-moz-|-ms-|-o-)");
  return regex;
}
const base::Regex& css_unit_regex() {
  // The number is part of the match, so the results are values such as "16px" or "1.5rem", not
  // bare unit names. The leading word boundary keeps digits inside a name, as in "x2px", from
  // starting a match.
  static const base::Regex& regex =
      base::Regex::builtin(R"(\b\d+(\.\d+)?(px|em|rem|vh|vw|%|pt|pc|in|cm|mm|ex|ch)\b)");
  return regex;
}

// The elements the steps look at, as the page's facts hold them.
struct PageStyles {
  std::vector<Element> stylesheet_links;      // "link[rel='stylesheet']"
  std::vector<Element> style_elements;        // "style"
  std::vector<Element> with_style_attribute;  // "[style]"
  // The hrefs of "link[rel='preload'][href]": looking a stylesheet's URL up here finds what
  // the selector "link[rel='preload'][href='URL']" would, whatever characters the URL holds.
  std::unordered_set<std::string_view> preload_hrefs;
};

PageStyles gather_styles(const PageFacts& facts) {
  static const Selector& stylesheet = Selector::builtin("link[rel='stylesheet']");
  static const Selector& preload = Selector::builtin("link[rel='preload'][href]");
  static const Selector& style = Selector::builtin("style");
  static const Selector& with_style = Selector::builtin("[style]");
  PageStyles page;
  page.stylesheet_links = facts.select(stylesheet);
  // The selector demands an href, so the attribute can be dereferenced without a test. The set
  // holds views, not copies, and must not outlive the document behind the facts.
  for (const Element& link : facts.select(preload)) page.preload_hrefs.insert(*link.attr("href"));
  page.style_elements = facts.select(style);
  page.with_style_attribute = facts.select(with_style);
  return page;
}

// Values are distinct by spelling: "10px" written twice gives one entry, "#FFF" and "#fff" give
// two. The set owns its strings, so it stays valid after the text is gone.
std::set<std::string> distinct_matches(const base::Regex& regex, base::Utf8View text) {
  std::set<std::string> found;
  for (const base::Match& match : regex.find_all(text)) found.emplace(match.text);
  return found;
}

// The room of each list the check makes an entry per element for, in the page's stored result.
struct ListRooms {
  // Each list starts with the full room and not a quarter of it, so a page with many stylesheets
  // does not use up the space for its duplicates.
  explicit ListRooms(std::uint64_t room)
      : stylesheets(room),
        important_declarations(room),
        potential_duplicates(room),
        accessibility_issues(room) {}

  EntryRoom stylesheets;
  EntryRoom important_declarations;
  EntryRoom potential_duplicates;
  EntryRoom accessibility_issues;
};

// Adds `entry` to `list` while `room` holds it.
template <typename Entry>
void add_within(EntryRoom& room, std::vector<Entry>& list, Entry entry) {
  // The size is taken before the entry is moved; an entry that the room refuses ends with this
  // call.
  if (room.keep([&] { return stored_size(entry); })) list.push_back(std::move(entry));
}

void hand(IssueSink& sink, const std::vector<WarningOutput>& issues) {
  for (const WarningOutput& issue : issues) sink.add(issue);
}

// Hands the entry's issues to the sink and adds it to the stylesheets within their room.
void add_stylesheet(StylesheetInfo entry, CssAnalysis& analysis, ListRooms& rooms,
                    IssueSink& sink) {
  // The issues go out first because the next line moves the entry away, and because they must be
  // reported even when the room refuses the entry.
  hand(sink, entry.issues);
  add_within(rooms.stylesheets, analysis.stylesheets, std::move(entry));
}

// The set is sorted, so the text does not depend on the order in the CSS: "-webkit-" followed by
// "-moz-" reads "-moz-, -webkit-". An empty set gives an empty text.
std::string joined(const std::set<std::string>& values) {
  std::string text;
  for (const std::string& value : values) {
    if (!text.empty()) text += ", ";
    text += value;
  }
  return text;
}

void check_stylesheet_links(const PageStyles& page, CssAnalysis& analysis, ListRooms& rooms,
                            IssueSink& sink) {
  for (const Element& link : page.stylesheet_links) {
    StylesheetInfo entry;
    // A link without an href still gets an entry, with the URL made from an empty text.
    entry.url = clean_attribute_value(link.attr("href").value_or(""));
    entry.media_query = attribute_text(link, "media");
    // A link with a media query is not asked for a preload hint, whatever the preload links say.
    if (!entry.media_query && !page.preload_hrefs.contains(*entry.url)) {
      entry.issues.push_back(make_warning("css.missing_preload_hint", {{"url", *entry.url}}));
    }
    add_stylesheet(std::move(entry), analysis, rooms, sink);
  }
}

// Judges the distinct values of one style element and puts both findings into a single warning.
// With "10px" and "1rem" to "6rem" the element mixes px and rem and also has six values containing
// "em", so the text names both, parted by a comma.
void check_units(const std::set<std::string>& units, StylesheetInfo& entry) {
  const auto any_contains = [&](std::string_view part) {
    for (const std::string& unit : units) {
      if (unit.find(part) != std::string::npos) return true;
    }
    return false;
  };
  std::size_t em_values = 0;
  for (const std::string& unit : units) {
    if (unit.find("em") != std::string::npos) ++em_values;
  }
  std::string findings;
  if (any_contains("px") && any_contains("rem")) findings = "mixing px and rem units";
  if (em_values >= kHeavyEmValues) {
    if (!findings.empty()) findings += ", ";
    findings += "heavy use of em units may cause compounding issues";
  }
  if (!findings.empty()) {
    entry.issues.push_back(make_warning("css.unit_consistency", {{"issues", findings}}));
  }
}

void check_style_element(const CssAnalyzer& analyzer, const Element& element, std::string_view css,
                         CssAnalysis& analysis, ListRooms& rooms, IssueSink& sink) {
  StylesheetInfo entry;
  entry.media_query = attribute_text(element, "media");
  entry.is_inline = true;
  entry.size = css.size();
  // The size is in bytes, and a stylesheet of exactly the limit passes.
  if (css.size() > analyzer.max_inline_stylesheet_size) {
    entry.issues.push_back(
        make_warning("css.large_inline_stylesheet", {{"size", std::to_string(css.size())}}));
  }
  // The serialiser writes the parsed document's text, which is valid UTF-8.
  const base::Utf8View text = base::Utf8View::trusted(css);
  if (const std::size_t count = css_important_regex().count(text); count > 0) {
    const std::string value = std::to_string(count);
    entry.issues.push_back(make_warning("css.important_usage", {{"count", value}}));
    // This second copy goes to the record's own list only. The sink gets the finding once, from
    // the entry's issues when add_stylesheet hands them over.
    add_within(rooms.important_declarations, analysis.important_declarations,
               make_warning("css.important_usage", {{"count", value}}));
  }
  std::set<std::string> prefixes = distinct_matches(css_vendor_prefix_regex(), text);
  if (!prefixes.empty()) {
    entry.issues.push_back(make_warning("css.vendor_prefixes", {{"prefixes", joined(prefixes)}}));
    // Merging moves out the values that the page's set lacks and leaves the others behind, so the
    // local set must be read before this. If the page already has "-moz-", then "-moz-" and "-ms-"
    // here shrink to "-moz-".
    analysis.vendor_prefixes.merge(prefixes);
  }
  std::set<std::string> colors = distinct_matches(css_color_regex(), text);
  // The limit applies to the colors of this element alone, counted before the merge; the page's
  // total is not tested.
  if (colors.size() > analyzer.max_color_variations) {
    entry.issues.push_back(
        make_warning("css.color_variations", {{"count", std::to_string(colors.size())}}));
  }
  analysis.unique_colors.merge(colors);
  std::set<std::string> units = distinct_matches(css_unit_regex(), text);
  // Has to come before the merge, which would take away the values that are new to the page and so
  // lower the counts.
  check_units(units, entry);
  analysis.used_units.merge(units);
  add_stylesheet(std::move(entry), analysis, rooms, sink);
}

void check_style_attributes(const CssAnalyzer& analyzer, const PageStyles& page,
                            CssAnalysis& analysis, ListRooms& rooms, IssueSink& sink) {
  const std::uint64_t count = page.with_style_attribute.size();
  // The count is recorded for pages within the limit too, so it is set before the early return.
  analysis.inline_styles_count = count;
  if (count <= analyzer.max_style_attributes) return;
  // One extra inline entry stands for all the style attributes of the page together and carries
  // their only count warning.
  StylesheetInfo entry;
  entry.is_inline = true;
  entry.issues.push_back(make_warning(
      "css.excessive_style_attrs",
      {{"count", std::to_string(count)}, {"max", std::to_string(analyzer.max_style_attributes)}}));
  add_stylesheet(std::move(entry), analysis, rooms, sink);
}

// Gathers the media attributes as written, once per distinct text. An attribute that is present
// but empty is also added, so it makes the list non-empty.
void collect_media_queries(const PageStyles& page, CssAnalysis& analysis) {
  for (const std::vector<Element>* elements : {&page.stylesheet_links, &page.style_elements}) {
    for (const Element& element : *elements) {
      if (const std::optional<std::string_view> media = element.attr("media")) {
        analysis.media_queries.emplace(*media);
      }
    }
  }
}

// Colour issues for every element, then font-size issues. The selectors "[style*='color'],
// [style*='background']" and "[style*='font-size']" leave out only elements that fail these
// tests anyway, so every element with a style attribute is tested.
void find_accessibility_issues(const PageStyles& page, CssAnalysis& analysis, ListRooms& rooms,
                               IssueSink& sink) {
  const auto add = [&](WarningOutput issue) {
    // The sink is served before the issue is moved into the list, and gets it even when the list's
    // room is used up.
    sink.add(issue);
    add_within(rooms.accessibility_issues, analysis.accessibility_issues, std::move(issue));
  };
  for (const Element& element : page.with_style_attribute) {
    const std::string_view style = *element.attr("style");
    // Both tests look for substrings: "color: red" is an issue, while "background-color: red"
    // holds both words and is not.
    if (style.find("color") != std::string_view::npos &&
        style.find("background") == std::string_view::npos) {
      add(make_simple_warning("css.text_color_no_background"));
    }
  }
  for (const Element& element : page.with_style_attribute) {
    const std::string_view style = *element.attr("style");
    if (style.find("font-size: 10px") != std::string_view::npos ||
        style.find("font-size: 9px") != std::string_view::npos) {
      add(make_simple_warning("css.small_font_size"));
    }
  }
}

void find_performance_issues(const PageStyles& page, CssAnalysis& analysis) {
  // Both selectors are narrower than the one that filled stylesheet_links, so testing those links
  // finds all matches without another walk through the document.
  static const Selector& render_blocking =
      Selector::builtin("head > link[rel='stylesheet']:not([media])");
  static const Selector& print = Selector::builtin("link[rel='stylesheet'][media='print']");
  std::size_t blocking = 0;
  std::size_t print_sheets = 0;
  for (const Element& link : page.stylesheet_links) {
    if (render_blocking.matches(link)) ++blocking;
    if (print.matches(link)) ++print_sheets;
  }
  // Three such links make the finding, two do not. This step adds at most two entries however
  // large the page is, so its list needs no room; the caller hands them to the sink.
  if (blocking > kMaxRenderBlockingStylesheets) {
    analysis.performance_issues.push_back(
        make_warning("css.render_blocking", {{"count", std::to_string(blocking)}}));
  }
  if (print_sheets > kMaxPrintStylesheets) {
    analysis.performance_issues.push_back(make_simple_warning("css.multiple_print_stylesheets"));
  }
}

// Each line that opens a block names its selector by the text before the first "{"; a
// selector seen before on the page, in any style element, is a duplicate.
void check_duplicate_selectors(const std::vector<std::string>& style_texts, CssAnalysis& analysis,
                               ListRooms& rooms, IssueSink& sink) {
  // Each selector with the count of selectors seen when it was first seen.
  std::unordered_map<std::string_view, std::size_t> first_seen;
  for (const std::string& css : style_texts) {
    std::string_view rest = css;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      // Without a further newline this takes all that is left, and the next line empties the rest,
      // which ends the loop. A carriage return is cut only where a newline followed it, so "a {"
      // is the same line under either line ending.
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
      const std::size_t brace = line.find('{');
      if (brace == std::string_view::npos) continue;
      const std::string_view selector = base::trim_white_space(line.substr(0, brace));
      // A line that starts with its brace has no text to name a selector by, so it neither counts
      // nor repeats anything.
      if (selector.empty()) continue;
      // The keys are views into the style texts, which must stay unchanged during the walk. A
      // repeat does not overwrite the stored number, so a third copy points to the same first
      // occurrence as the second.
      const auto [seen, inserted] = first_seen.try_emplace(selector, first_seen.size() + 1);
      if (inserted) continue;
      WarningOutput issue = make_warning(
          "css.duplicate_selector",
          {{"selector", selector}, {"occurrence", "style tag " + std::to_string(seen->second)}});
      sink.add(issue);
      add_within(rooms.potential_duplicates, analysis.potential_duplicates, std::move(issue));
    }
  }
}

}  // namespace

std::optional<AnalyzerError> CssAnalyzer::check(const PageFacts& facts,
                                                const base::Url& /*page_url*/, IssueSink& sink) {
  // Replaces the record of an earlier page, so nothing carries over when the analyzer is used
  // again.
  CssAnalysis& record = analysis.emplace();
  const PageStyles page = gather_styles(facts);
  ListRooms rooms(facts.room(OutputSection::kCss));

  check_stylesheet_links(page, record, rooms, sink);

  // The CSS text of a style element is its content as written: the serialiser writes the text
  // below style raw.
  std::vector<std::string> style_texts;
  // The texts are kept past this loop because the duplicate search at the end compares selectors
  // across all style elements.
  style_texts.reserve(page.style_elements.size());
  for (const Element& element : page.style_elements) {
    check_style_element(*this, element, style_texts.emplace_back(element.inner_html()), record,
                        rooms, sink);
  }
  check_style_attributes(*this, page, record, rooms, sink);

  collect_media_queries(page, record);
  // Must follow the collection above, since before it the set is empty for every page.
  if (record.media_queries.empty()) sink.add(make_simple_warning("css.no_responsive_design"));
  if (check_accessibility) {
    find_accessibility_issues(page, record, rooms, sink);
  }
  if (check_performance) {
    find_performance_issues(page, record);
    hand(sink, record.performance_issues);
  }
  check_duplicate_selectors(style_texts, record, rooms, sink);
  // Read after the last step that uses a room; any earlier, the figures would leave out the
  // duplicate selectors.
  record.not_built = {rooms.stylesheets.not_built(), rooms.important_declarations.not_built(),
                      rooms.potential_duplicates.not_built(),
                      rooms.accessibility_issues.not_built()};
  return std::nullopt;
}

void CssAnalyzer::hand_over(SectionSink& sections) {
  // Moving the record out leaves the optional still holding a moved-from value, so the reset is
  // what makes a second call put nothing. Without an earlier check there is no record and nothing
  // is put either.
  if (analysis) sections.put(std::move(*analysis));
  analysis.reset();
}

}  // namespace tarvelin
