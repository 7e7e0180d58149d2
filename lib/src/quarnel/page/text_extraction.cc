#include "quarnel/page/text_extraction.h"

#include <array>
#include <tuple>
#include <type_traits>

#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/page/extraction_white_space.h"
#include "quarnel/page/node_walk.h"
#include "quarnel/page/text_extraction_words.h"
#include "quarnel/providers/analyzer_settings.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Element;
using base::html::Node;
using base::html::Selector;

bool is_excluded(const Element& element, const std::optional<Selector>& excluded) {
  return excluded && element.matches(*excluded);
}

struct TagSelector {
  const char* tag;
  const Selector& selector;
};

// The texts of each tag's elements, as collect_tag_texts gives them, from one walk over the
// document instead of one query per tag. `any_tag` lists every tag's selector, so most elements
// are passed over after one test.
void collect_tag_map(TagTexts& texts, const Document& document, const Selector& any_tag,
                     const auto& tags) {
  std::array<std::vector<std::string>, std::tuple_size_v<std::decay_t<decltype(tags)>>> found;
  walk_below(document.root(), [&](const Node& node) {
    const std::optional<Element> element = node.as_element();
    if (!element) return false;
    if (!element->matches(any_tag)) return true;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (!element->matches(tags[i].selector)) continue;
      const std::string text = collect_element_text(*element);
      const std::string_view trimmed = base::trim_white_space(text);
      if (!trimmed.empty()) found[i].emplace_back(trimmed);
    }
    return true;
  });
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (!found[i].empty()) texts[tags[i].tag] = std::move(found[i]);
  }
}

}  // namespace

std::uint64_t count_words(std::string_view text) {
  if (!base::is_valid_utf8(text)) return 0;
  WordScanner words(text);
  std::uint64_t count = 0;
  while (words.next()) ++count;
  return count;
}

SelectorListResult parse_selector_list(const std::vector<std::string>& texts) {
  SelectorListResult result;
  result.selectors.reserve(texts.size());
  for (const std::string& text : texts) {
    std::string reason;
    std::optional<Selector> selector = Selector::parse(text, &reason);
    if (!selector) {
      result.selectors.clear();
      result.error = TextExtractionError{"Invalid selector '" + text + "': " + reason};
      return result;
    }
    result.selectors.push_back(std::move(*selector));
  }
  return result;
}

void collect_text_nodes(const Element& element, std::string& output,
                        const std::vector<Selector>* exclusions) {
  // Every element is tested: one selector for all the exclusions makes that one test.
  const std::optional<Selector> excluded =
      exclusions ? std::optional<Selector>(Selector::any_of(*exclusions)) : std::nullopt;
  if (is_excluded(element, excluded)) return;
  walk_below(element, [&](const Node& node) {
    if (node.is_text()) {
      append_text_piece(node.data(), output);
      return false;
    }
    const std::optional<Element> child = node.as_element();
    return child && !is_excluded(*child, excluded);
  });
}

std::string collect_element_text(const Element& element) { return element.text(); }

std::vector<std::string> collect_tag_texts(const Document& document, const Selector& selector) {
  std::vector<std::string> texts;
  for (const Element& element : document.select(selector)) {
    const std::string text = collect_element_text(element);
    const std::string_view trimmed = base::trim_white_space(text);
    if (!trimmed.empty()) texts.emplace_back(trimmed);
  }
  return texts;
}

std::string clean_attribute_value(std::string_view value) {
  std::string cleaned;
  cleaned.reserve(value.size());
  for (char c : value) {
    if (c != '\\') cleaned.push_back(c);
  }
  const std::size_t first = cleaned.find_first_not_of('"');
  if (first == std::string::npos) return {};
  const std::size_t last = cleaned.find_last_not_of('"');
  return cleaned.substr(first, last - first + 1);
}

BodyTextResult extract_body_text(
    const Document& document, const std::optional<std::vector<std::string>>& content_selectors,
    const std::optional<std::vector<std::string>>& excluded_selectors) {
  BodyTextResult result;
  SelectorListResult content;
  if (content_selectors) {
    content = parse_selector_list(*content_selectors);
    if (content.error) {
      result.error = std::move(content.error);
      return result;
    }
  }
  SelectorListResult excluded;
  if (excluded_selectors) {
    excluded = parse_selector_list(*excluded_selectors);
    if (excluded.error) {
      result.error = std::move(excluded.error);
      return result;
    }
  }
  std::vector<Element> roots;
  if (content_selectors) {
    for (const Selector& selector : content.selectors) {
      std::vector<Element> found = document.select(selector);
      roots.insert(roots.end(), found.begin(), found.end());
    }
  } else {
    static const Selector& body = Selector::builtin("body");
    roots = document.select(body);
  }
  std::string output;
  const std::vector<Selector>* exclusions = excluded_selectors ? &excluded.selectors : nullptr;
  for (const Element& root : roots) collect_text_nodes(root, output, exclusions);
  result.text = collapse_white_space(output);
  return result;
}

std::optional<TextExtractionError> extract_keyword_text(KeywordText& text, const Document& document,
                                                        const AnalyzerSettings& settings) {
  BodyTextResult body =
      extract_body_text(document, settings.content_selectors, settings.exclude_selectors);
  if (body.error) {
    return TextExtractionError{"Failed to extract text for keyword analysis: " +
                               body.error->message};
  }
  text.total_word_count = count_words(body.text);
  static const std::array<TagSelector, 6> kHeadings = {{
      {"h1", Selector::builtin("h1")},
      {"h2", Selector::builtin("h2")},
      {"h3", Selector::builtin("h3")},
      {"h4", Selector::builtin("h4")},
      {"h5", Selector::builtin("h5")},
      {"h6", Selector::builtin("h6")},
  }};
  static const std::array<TagSelector, 6> kAdditional = {{
      {"blockquote", Selector::builtin("blockquote")},
      {"pre", Selector::builtin("pre")},
      {"code", Selector::builtin("code")},
      {"strong", Selector::builtin("strong")},
      {"em", Selector::builtin("em")},
      {"mark", Selector::builtin("mark")},
  }};
  static const Selector& any_heading = Selector::builtin("h1, h2, h3, h4, h5, h6");
  static const Selector& any_additional =
      Selector::builtin("blockquote, pre, code, strong, em, mark");
  if (text.headings) collect_tag_map(*text.headings, document, any_heading, kHeadings);
  if (text.additional_info) {
    collect_tag_map(*text.additional_info, document, any_additional, kAdditional);
  }
  return std::nullopt;
}

}  // namespace tarvelin
