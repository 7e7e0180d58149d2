// The text step of page analysis: body-text word count, heading and emphasis texts, and the
// element-text and attribute-cleaning helpers the other page checks share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/html/element.h"
#include "base/html/selector.h"
#include "base/utf8.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/utils/url_helpers.h"  // clean_attribute_value, which the checks read through here

namespace tarvelin {

struct AnalyzerSettings;

using TagTexts = std::map<std::string, std::vector<std::string>>;

// The page fields this step writes.
struct KeywordText {
  std::uint64_t total_word_count = 0;
  std::optional<TagTexts> headings;         // "h1" .. "h6"
  std::optional<TagTexts> additional_info;  // "blockquote", "pre", "code", "strong", "em", "mark"
};

struct TextExtractionError {
  std::string message;
};

// Fills `text` (left untouched on error). Error: "Failed to extract text for keyword analysis: ..."
std::optional<TextExtractionError> extract_keyword_text(KeywordText& text, const PageFacts& facts,
                                                        const AnalyzerSettings& settings);

struct BodyTextResult {
  std::string text;
  std::optional<TextExtractionError> error;
};

// The text of the content roots (default: body) without the excluded subtrees, white space
// collapsed to single blanks.
BodyTextResult extract_body_text(const base::html::Document& document,
                                 const std::optional<std::vector<std::string>>& content_selectors,
                                 const std::optional<std::vector<std::string>>& excluded_selectors);

struct SelectorListResult {
  std::vector<base::html::Selector> selectors;
  std::optional<TextExtractionError> error;  // "Invalid selector '<text>': <reason>"
};
SelectorListResult parse_selector_list(const std::vector<std::string>& texts);

// For each element matching `selector`, its text trimmed; empty texts left out.
std::vector<std::string> collect_tag_texts(const base::html::Document& document,
                                           const base::html::Selector& selector);

// All text nodes below the element concatenated, untrimmed (script and style text included).
std::string collect_element_text(const base::html::Element& element);

// A copy of the attribute's raw value; none when the element lacks the attribute.
std::optional<std::string> attribute_text(const base::html::Element& element,
                                          std::string_view name);

// The number of words ("\b[a-zA-Z]+\b", Unicode word boundaries) in `text`; 0 when it is not
// valid UTF-8.
std::uint64_t count_words(std::string_view text);
std::uint64_t count_words(base::Utf8View text);

}  // namespace tarvelin
