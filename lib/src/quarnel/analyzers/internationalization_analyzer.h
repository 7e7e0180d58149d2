// The internationalisation checks of a page: the document language and its format, a
// contradicting content-language meta tag, hreflang alternates (duplicates, unusable URLs, a
// missing x-default), the character-encoding declaration, right-to-left languages without
// right-to-left markup, mixed date notations, leftover translation markers and time elements
// without a time zone.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The internationalisation check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kInternationalizationAnalyzerTable;

// Lives for one page; what the run found stays in its state. Every issue key begins with
// "i18n.".
class InternationalizationAnalyzer final : public Analyzer {
 public:
  std::optional<std::string> html_lang;   // the html element's lang, as written
  std::set<std::string> languages;        // the document language and every hreflang value
  std::vector<std::string> date_matches;  // distinct date-like texts, in order of first match
  bool has_rtl_markup = false;            // some element carries dir=rtl

  // Never gives an error.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& url,
                                     IssueSink& sink) override;

  // The issues of the language, content-language, alternate-link, encoding, right-to-left,
  // date, marker and time-element steps, in that order. The page URL is not read.
  std::vector<WarningOutput> analyze_internationalization(const PageFacts& facts);

 private:
  void check_document_language(const std::optional<base::html::Element>& html,
                               std::vector<WarningOutput>& issues);
  void check_content_language(const std::optional<base::html::Element>& meta,
                              std::vector<WarningOutput>& issues) const;
  void check_alternates(const std::vector<base::html::Element>& links,
                        std::vector<WarningOutput>& issues);
  void check_right_to_left(bool rtl_markup, std::vector<WarningOutput>& issues);
  void check_dates(std::string_view page_text, std::vector<WarningOutput>& issues);
};

// The date-like texts of `text` (valid UTF-8): the leftmost non-overlapping matches of
// \d{1,4}[-/.]\d{1,2}[-/.]\d{1,4}, where \d is any Unicode decimal digit. No anchors and no
// word boundaries, so version numbers and addresses count too.
std::vector<std::string_view> find_date_like_texts(std::string_view text);

// The contents of all text nodes below each element, in document order, joined without
// separators.
std::string collect_selection_text(const std::vector<base::html::Element>& elements);

}  // namespace tarvelin
