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

// The content roots of the body text and the one selector for all its exclusions.
struct BodyTextScope {
  std::vector<Element> roots;
  std::optional<Selector> excluded;
  std::optional<TextExtractionError> error;  // from a selector that does not parse
};

BodyTextScope body_text_scope(const Document& document,
                              const std::optional<std::vector<std::string>>& content_selectors,
                              const std::optional<std::vector<std::string>>& excluded_selectors) {
  BodyTextScope scope;
  SelectorListResult content;
  if (content_selectors) {
    content = parse_selector_list(*content_selectors);
    if (content.error) {
      scope.error = std::move(content.error);
      return scope;
    }
  }
  if (excluded_selectors) {
    SelectorListResult excluded = parse_selector_list(*excluded_selectors);
    if (excluded.error) {
      scope.error = std::move(excluded.error);
      return scope;
    }
    // Every element is tested: one selector for all the exclusions makes that one test.
    scope.excluded = Selector::any_of(excluded.selectors);
  }
  if (content_selectors) {
    for (const Selector& selector : content.selectors) {
      std::vector<Element> found = document.select(selector);
      scope.roots.insert(scope.roots.end(), found.begin(), found.end());
    }
  } else {
    static const Selector& body = Selector::builtin("body");
    scope.roots = document.select(body);
  }
  return scope;
}

// The words a text node adds to the body text, where ill-formed UTF-8 is replaced.
std::uint64_t text_node_words(std::string_view data) {
  std::uint64_t words = 0;
  if (for_each_word_checked(data, [&](std::string_view) { ++words; })) return words;
  return count_words(base::Utf8View::trusted(collapse_white_space(data)));
}

// Hands `visit` the data of each text node of the body text in order: those below each root
// (a root inside another is visited again), outside the excluded subtrees.
template <typename Visit>
void for_each_body_text_node(const BodyTextScope& scope, Visit&& visit) {
  for (const Element& root : scope.roots) {
    if (is_excluded(root, scope.excluded)) continue;
    walk_below(root, [&](const Node& node) {
      if (node.is_text()) {
        visit(node.data());
        return false;
      }
      const std::optional<Element> child = node.as_element();
      return child && !is_excluded(*child, scope.excluded);
    });
  }
}

}  // namespace

std::uint64_t count_words(std::string_view text) {
  std::uint64_t count = 0;
  if (!for_each_word_checked(text, [&](std::string_view) { ++count; })) return 0;
  return count;
}

std::uint64_t count_words(base::Utf8View text) {
  std::uint64_t count = 0;
  for_each_word(text, [&](std::string_view) { ++count; });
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
  BodyTextScope scope = body_text_scope(document, content_selectors, excluded_selectors);
  if (scope.error) {
    result.error = std::move(scope.error);
    return result;
  }
  CollapsedText text;
  for_each_body_text_node(scope, [&](std::string_view data) {
    text.separate();
    text.append(data);
  });
  result.text = text.take();
  return result;
}

std::optional<TextExtractionError> extract_keyword_text(KeywordText& text, const Document& document,
                                                        const AnalyzerSettings& settings) {
  BodyTextScope body =
      body_text_scope(document, settings.content_selectors, settings.exclude_selectors);
  if (body.error) {
    return TextExtractionError{"Failed to extract text for keyword analysis: " +
                               body.error->message};
  }
  // Text nodes meet in the body text with white space between them, which no word spans, so
  // its words are those of each node's text: counted there, the text is never built.
  std::uint64_t words = 0;
  for_each_body_text_node(body, [&](std::string_view data) { words += text_node_words(data); });
  text.total_word_count = words;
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
