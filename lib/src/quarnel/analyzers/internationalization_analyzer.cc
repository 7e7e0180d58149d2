#include "quarnel/analyzers/internationalization_analyzer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "base/html/selector.h"
#include "base/regex.h"
#include "base/unicode.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

using base::html::Element;
using base::html::Selector;

// Compared with the declared encoding after it is lower-cased.
constexpr std::array<std::string_view, 4> kStandardCharsets = {"utf-8", "utf-16", "iso-8859-1",
                                                               "windows-1252"};

constexpr std::array<std::string_view, 5> kRtlLanguageCodes = {"ar", "he", "fa", "ur", "yi"};

constexpr std::array<std::string_view, 7> kUntranslatedMarkers = {
    "TRANSLATE_ME", "TODO_TRANSLATE", "[[", "{{", "__", "%{", "${"};

// No anchors and no word boundaries: version numbers and addresses match too.
constexpr std::string_view kDatePattern = R"(\d{1,4}[-/\.]\d{1,2}[-/\.]\d{1,4})";

constexpr std::string_view kXDefault = "x-default";

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

bool is_ascii_lower_pair(std::string_view part) {
  return part.size() == 2 &&
         std::all_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool is_ascii_upper(std::string_view part) {
  return std::all_of(part.begin(), part.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A two-letter lower-case language, then, when the second part has two bytes, a two-letter
// upper-case region. Longer second parts (scripts, numeric regions) and later parts pass.
bool is_valid_lang_code(std::string_view code) {
  const std::size_t first_hyphen = code.find('-');
  if (!is_ascii_lower_pair(code.substr(0, first_hyphen))) return false;
  if (first_hyphen == std::string_view::npos) return true;
  const std::string_view rest = code.substr(first_hyphen + 1);
  const std::string_view second = rest.substr(0, rest.find('-'));
  return second.size() != 2 || is_ascii_upper(second);
}

// The text before the first hyphen.
std::string_view primary_language(std::string_view code) { return code.substr(0, code.find('-')); }

// The encoding a meta charset or a Content-Type meta tag declares, lower-cased: for the latter
// the text after the first "charset=" of its content, up to a second one or the end.
std::optional<std::string> declared_encoding(const Element& meta) {
  if (const std::optional<std::string_view> charset = meta.attr("charset")) {
    return base::to_lower(*charset);
  }
  const std::optional<std::string_view> content = meta.attr("content");
  if (!content) return std::nullopt;
  const std::string lowered = base::to_lower(*content);
  constexpr std::string_view kCharset = "charset=";
  const std::size_t start = lowered.find(kCharset);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t from = start + kCharset.size();
  return lowered.substr(from, lowered.find(kCharset, from) - from);
}

// Only the first declaration counts, whichever of the two kinds it is.
void check_encoding(const base::html::Document& document, std::vector<WarningOutput>& issues) {
  static const Selector& encoding =
      Selector::builtin(R"(meta[charset], meta[http-equiv="Content-Type"])");
  const std::optional<Element> meta = document.select_first(encoding);
  if (!meta) {
    issues.push_back(make_simple_warning("i18n.missing_charset"));
    return;
  }
  const std::optional<std::string> charset = declared_encoding(*meta);
  if (charset && !contains(kStandardCharsets, *charset)) {
    issues.push_back(make_warning("i18n.non_standard_charset", {{"charset", *charset}}));
  }
}

void check_markers(std::string_view page_text, std::vector<WarningOutput>& issues) {
  for (std::string_view marker : kUntranslatedMarkers) {
    if (page_text.find(marker) != std::string_view::npos) {
      issues.push_back(make_warning("i18n.untranslated_marker", {{"marker", marker}}));
    }
  }
}

// Any "Z", "+" or "-" passes, so a plain date passes too.
void check_time_elements(const base::html::Document& document, std::vector<WarningOutput>& issues) {
  static const Selector& times = Selector::builtin("time");
  for (const Element& time : document.select(times)) {
    const std::optional<std::string_view> datetime = time.attr("datetime");
    if (datetime && datetime->find_first_of("Z+-") == std::string_view::npos) {
      issues.push_back(make_warning("i18n.missing_timezone", {{"datetime", *datetime}}));
    }
  }
}

}  // namespace

std::string collect_selection_text(const std::vector<Element>& elements) {
  std::string text;
  for (const Element& element : elements) text += element.text();
  return text;
}

AnalyzerResult InternationalizationAnalyzer::analyze(const base::html::Document& document,
                                                     const base::Url& /*url*/) {
  return analyze_internationalization(document);
}

std::vector<WarningOutput> InternationalizationAnalyzer::analyze_internationalization(
    const base::html::Document& document) {
  std::vector<WarningOutput> issues;
  check_document_language(document, issues);
  check_content_language(document, issues);
  check_alternates(document, issues);
  check_encoding(document, issues);
  check_right_to_left(document, issues);
  // The page text holds the text of scripts and styles inside the body too.
  static const Selector& body = Selector::builtin("body");
  const std::string page_text = collect_selection_text(document.select(body));
  check_dates(page_text, issues);
  check_markers(page_text, issues);
  check_time_elements(document, issues);
  return issues;
}

void InternationalizationAnalyzer::check_document_language(const base::html::Document& document,
                                                           std::vector<WarningOutput>& issues) {
  static const Selector& html_with_lang = Selector::builtin("html[lang]");
  const std::optional<Element> html = document.select_first(html_with_lang);
  if (!html) {
    issues.push_back(make_simple_warning("i18n.missing_lang"));
    return;
  }
  const std::string_view lang = *html->attr("lang");
  html_lang = std::string(lang);
  languages.insert(*html_lang);
  if (!is_valid_lang_code(lang)) {
    issues.push_back(make_warning("i18n.invalid_lang_code", {{"code", lang}}));
  }
}

void InternationalizationAnalyzer::check_content_language(
    const base::html::Document& document, std::vector<WarningOutput>& issues) const {
  static const Selector& content_language =
      Selector::builtin(R"(meta[http-equiv="content-language"])");
  const std::optional<Element> meta = document.select_first(content_language);
  if (!meta) return;
  const std::optional<std::string_view> content = meta->attr("content");
  if (content && html_lang != *content) {
    issues.push_back(make_simple_warning("i18n.mismatch_lang"));
  }
}

void InternationalizationAnalyzer::check_alternates(const base::html::Document& document,
                                                    std::vector<WarningOutput>& issues) {
  static const Selector& alternates = Selector::builtin(R"(link[rel="alternate"][hreflang])");
  std::unordered_set<std::string> seen;
  for (const Element& link : document.select(alternates)) {
    std::string hreflang(*link.attr("hreflang"));
    if (seen.contains(hreflang)) {
      issues.push_back(make_warning("i18n.duplicate_hreflang", {{"lang", hreflang}}));
      continue;
    }
    seen.insert(hreflang);
    const std::string href = clean_attribute_value(link.attr("href").value_or(""));
    if (!base::Url::parse(href)) {
      issues.push_back(make_warning("i18n.invalid_url_hreflang", {{"url", href}}));
    }
    languages.insert(std::move(hreflang));
  }
  const bool has_x_default = seen.contains(std::string(kXDefault));
  if (seen.size() - (has_x_default ? 1 : 0) >= 2 && !has_x_default) {
    issues.push_back(make_simple_warning("i18n.missing_x_default"));
  }
}

// An alternate link to a right-to-left version of the page counts as well.
void InternationalizationAnalyzer::check_right_to_left(const base::html::Document& document,
                                                       std::vector<WarningOutput>& issues) {
  static const Selector& rtl_markup = Selector::builtin("[dir='rtl']");
  has_rtl_markup = document.select_first(rtl_markup).has_value();
  if (has_rtl_markup) return;
  if (std::any_of(languages.begin(), languages.end(), [](const std::string& language) {
        return contains(kRtlLanguageCodes, primary_language(language));
      })) {
    issues.push_back(make_simple_warning("i18n.rtl_no_support"));
  }
}

// Two distinct date-like texts are enough, whether or not their notations differ.
void InternationalizationAnalyzer::check_dates(std::string_view page_text,
                                               std::vector<WarningOutput>& issues) {
  static const base::Regex& date_pattern = base::Regex::builtin(kDatePattern);
  std::unordered_set<std::string_view> seen;
  for (const base::Match& match : date_pattern.find_all(page_text)) {
    if (seen.insert(match.text).second) date_matches.emplace_back(match.text);
  }
  if (date_matches.size() < 2) return;
  std::string formats;
  for (const std::string& date : date_matches) {
    if (!formats.empty()) formats += ", ";
    formats += date;
  }
  issues.push_back(make_warning("i18n.multiple_date_formats", {{"formats", formats}}));
}

}  // namespace tarvelin
