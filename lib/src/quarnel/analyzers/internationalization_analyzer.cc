#include "quarnel/analyzers/internationalization_analyzer.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "base/html/selector.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {
constexpr Category kInternationalizationAnalyzerGates[] = {Category::kInternationalization};
constexpr IssueRule kInternationalizationAnalyzerIssues[] = {
    {"i18n.missing_charset", Severity::kLow},      {"i18n.non_standard_charset", Severity::kLow},
    {"i18n.untranslated_marker", Severity::kLow},  {"i18n.missing_timezone", Severity::kLow},
    {"i18n.missing_lang", Severity::kLow},         {"i18n.invalid_lang_code", Severity::kLow},
    {"i18n.mismatch_lang", Severity::kLow},        {"i18n.duplicate_hreflang", Severity::kLow},
    {"i18n.invalid_url_hreflang", Severity::kLow}, {"i18n.missing_x_default", Severity::kLow},
    {"i18n.rtl_no_support", Severity::kLow},       {"i18n.multiple_date_formats", Severity::kLow},
};
}  // namespace

constexpr CheckTable kInternationalizationAnalyzerTable = {"internationalisation",
                                                           kInternationalizationAnalyzerGates,
                                                           kInternationalizationAnalyzerIssues,
                                                           {}};

namespace {

using base::html::Element;
using base::html::Selector;

// Compared with the declared encoding after it is lower-cased.
constexpr std::array<std::string_view, 4> kStandardCharsets = {"utf-8", "utf-16", "iso-8859-1",
                                                               "windows-1252"};

constexpr std::array<std::string_view, 5> kRtlLanguageCodes = {"ar", "he", "fa", "ur", "yi"};

constexpr std::array<std::string_view, 7> kUntranslatedMarkers = {
    "TRANSLATE_ME", "TODO_TRANSLATE", "[[", "{{", "__", "%{", "${"};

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
void check_encoding(const std::optional<Element>& meta, std::vector<WarningOutput>& issues) {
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
void check_time_elements(const std::vector<Element>& times, std::vector<WarningOutput>& issues) {
  for (const Element& time : times) {
    const std::optional<std::string_view> datetime = time.attr("datetime");
    if (datetime && datetime->find_first_of("Z+-") == std::string_view::npos) {
      issues.push_back(make_warning("i18n.missing_timezone", {{"datetime", *datetime}}));
    }
  }
}

// The elements the steps examine, from one walk over the page.
struct Declarations {
  std::optional<Element> html_with_lang;
  std::optional<Element> content_language;
  std::vector<Element> alternates;
  std::optional<Element> encoding;
  bool rtl_markup = false;
  std::vector<Element> bodies;
  std::vector<Element> times;
};

Declarations gather_declarations(const PageFacts& facts) {
  struct Selectors {
    const Selector& html_with_lang;
    const Selector& content_language;
    const Selector& alternates;
    const Selector& encoding;
    const Selector& rtl_markup;
    const Selector& body;
    const Selector& time;
    Selector any;  // what any of the others matches
  };
  static const Selectors selectors = [] {
    const Selector& html_with_lang = Selector::builtin("html[lang]");
    const Selector& content_language = Selector::builtin(R"(meta[http-equiv="content-language"])");
    const Selector& alternates = Selector::builtin(R"(link[rel="alternate"][hreflang])");
    const Selector& encoding =
        Selector::builtin(R"(meta[charset], meta[http-equiv="Content-Type"])");
    const Selector& rtl_markup = Selector::builtin("[dir='rtl']");
    const Selector& body = Selector::builtin("body");
    const Selector& time = Selector::builtin("time");
    return Selectors{html_with_lang,
                     content_language,
                     alternates,
                     encoding,
                     rtl_markup,
                     body,
                     time,
                     Selector::any_of({html_with_lang, content_language, alternates, encoding,
                                       rtl_markup, body, time})};
  }();

  Declarations found;
  const auto first = [](std::optional<Element>& slot, const Selector& selector,
                        const Element& element) {
    if (!slot && selector.matches(element)) slot = element;
  };
  for (const Element& element : facts.select(selectors.any)) {
    first(found.html_with_lang, selectors.html_with_lang, element);
    first(found.content_language, selectors.content_language, element);
    if (selectors.alternates.matches(element)) found.alternates.push_back(element);
    first(found.encoding, selectors.encoding, element);
    found.rtl_markup = found.rtl_markup || selectors.rtl_markup.matches(element);
    if (selectors.body.matches(element)) found.bodies.push_back(element);
    if (selectors.time.matches(element)) found.times.push_back(element);
  }
  return found;
}

// One code point of valid UTF-8: its length in bytes and whether it is a decimal digit.
struct CodePoint {
  std::size_t size;
  bool digit;
};

CodePoint read_code_point(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {1, byte >= '0' && byte <= '9'};
  std::size_t next = pos;
  const char32_t c = base::next_code_point(text, next);
  return {next - pos, base::is_decimal_digit(c)};
}

bool is_date_separator(char c) { return c == '-' || c == '/' || c == '.'; }

// Up to `max` digits from `pos`; moves `pos` past them and gives how many there were.
std::size_t skip_digits(std::string_view text, std::size_t& pos, std::size_t max) {
  std::size_t count = 0;
  while (count < max && pos < text.size()) {
    const CodePoint point = read_code_point(text, pos);
    if (!point.digit) break;
    pos += point.size;
    ++count;
  }
  return count;
}

// What follows the first group of digits of a date: a separator, one or two digits (three
// would leave no separator after the first two), a separator and one to four digits. The end
// of that tail, or npos.
std::size_t date_tail_end(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || !is_date_separator(text[pos])) return std::string_view::npos;
  ++pos;
  const std::size_t middle = skip_digits(text, pos, 3);
  if (middle == 0 || middle == 3) return std::string_view::npos;
  if (pos >= text.size() || !is_date_separator(text[pos])) return std::string_view::npos;
  ++pos;
  return skip_digits(text, pos, 4) == 0 ? std::string_view::npos : pos;
}

}  // namespace

// The pattern \d{1,4}[-/.]\d{1,2}[-/.]\d{1,4} matched by hand, in one pass: a run of digits
// can only begin a date with its last four digits (the group before the first separator holds
// at most four), and whether the rest matches does not depend on where in the run the date
// begins.
std::vector<std::string_view> find_date_like_texts(std::string_view text) {
  std::vector<std::string_view> dates;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Most of a page's text is ASCII other than digits: passed over without decoding.
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80 && (byte < '0' || byte > '9')) {
      ++pos;
      continue;
    }
    const CodePoint point = read_code_point(text, pos);
    if (!point.digit) {
      pos += point.size;
      continue;
    }
    // The whole run, with the starts of its last four digits.
    std::array<std::size_t, 4> starts{};
    std::size_t count = 0;
    std::size_t end = pos;
    for (CodePoint digit = point; digit.digit;) {
      starts[count++ % 4] = end;
      end += digit.size;
      if (end == text.size()) break;
      digit = read_code_point(text, end);
    }
    const std::size_t tail_end = date_tail_end(text, end);
    if (tail_end == std::string_view::npos) {
      pos = end;
      continue;
    }
    const std::size_t start = count <= 4 ? pos : starts[count % 4];
    dates.push_back(text.substr(start, tail_end - start));
    pos = tail_end;
  }
  return dates;
}

std::string collect_selection_text(const std::vector<Element>& elements) {
  std::string text;
  for (const Element& element : elements) text += element.text();
  return text;
}

std::optional<AnalyzerError> InternationalizationAnalyzer::check(const PageFacts& facts,
                                                                 const base::Url& /*url*/,
                                                                 IssueSink& sink) {
  return forward(analyze_internationalization(facts), sink);
}

std::vector<WarningOutput> InternationalizationAnalyzer::analyze_internationalization(
    const PageFacts& facts) {
  const Declarations page = gather_declarations(facts);
  std::vector<WarningOutput> issues;
  check_document_language(page.html_with_lang, issues);
  check_content_language(page.content_language, issues);
  check_alternates(page.alternates, issues);
  check_encoding(page.encoding, issues);
  check_right_to_left(page.rtl_markup, issues);
  // The page text holds the text of scripts and styles inside the body too.
  const std::string page_text = collect_selection_text(page.bodies);
  check_dates(page_text, issues);
  check_markers(page_text, issues);
  check_time_elements(page.times, issues);
  return issues;
}

void InternationalizationAnalyzer::check_document_language(const std::optional<Element>& html,
                                                           std::vector<WarningOutput>& issues) {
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
    const std::optional<Element>& meta, std::vector<WarningOutput>& issues) const {
  if (!meta) return;
  const std::optional<std::string_view> content = meta->attr("content");
  if (content && html_lang != *content) {
    issues.push_back(make_simple_warning("i18n.mismatch_lang"));
  }
}

void InternationalizationAnalyzer::check_alternates(const std::vector<Element>& links,
                                                    std::vector<WarningOutput>& issues) {
  std::unordered_set<std::string> seen;
  for (const Element& link : links) {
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
void InternationalizationAnalyzer::check_right_to_left(bool rtl_markup,
                                                       std::vector<WarningOutput>& issues) {
  has_rtl_markup = rtl_markup;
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
  std::unordered_set<std::string_view> seen;
  for (std::string_view date : find_date_like_texts(page_text)) {
    if (seen.insert(date).second) date_matches.emplace_back(date);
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
