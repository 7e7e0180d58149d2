#include "quarnel/extraction/text_extraction.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/extraction/extraction_white_space.h"
#include "quarnel/extraction/node_walk.h"
#include "quarnel/extraction/text_extraction_words.h"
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

// The tags whose texts a page's keyword fields list, and one selector for any of them, so most
// elements are passed over after one test.
template <std::size_t kTags>
struct TagGroup {
  std::array<TagSelector, kTags> tags;
  const Selector& any_tag;
};

const TagGroup<6>& heading_tags() {
  static const TagGroup<6> group = {{{
                                        {"h1", Selector::builtin("h1")},
                                        {"h2", Selector::builtin("h2")},
                                        {"h3", Selector::builtin("h3")},
                                        {"h4", Selector::builtin("h4")},
                                        {"h5", Selector::builtin("h5")},
                                        {"h6", Selector::builtin("h6")},
                                    }},
                                    Selector::builtin("h1, h2, h3, h4, h5, h6")};
  return group;
}

const TagGroup<6>& additional_tags() {
  static const TagGroup<6> group = {{{
                                        {"blockquote", Selector::builtin("blockquote")},
                                        {"pre", Selector::builtin("pre")},
                                        {"code", Selector::builtin("code")},
                                        {"strong", Selector::builtin("strong")},
                                        {"em", Selector::builtin("em")},
                                        {"mark", Selector::builtin("mark")},
                                    }},
                                    Selector::builtin("blockquote, pre, code, strong, em, mark")};
  return group;
}

// The texts of each tag's elements in document order, as collect_tag_texts gives them, gathered
// element by element during a walk of the document.
template <std::size_t kTags>
class TagTextCollector {
 public:
  explicit TagTextCollector(const TagGroup<kTags>& group) noexcept : group_(group) {}

  void visit(const Element& element) {
    if (!element.matches(group_.any_tag)) return;
    // Each tag's selector names one tag, and an element has one name.
    for (std::size_t i = 0; i < kTags; ++i) {
      if (!element.matches(group_.tags[i].selector)) continue;
      const std::string text = collect_element_text(element);
      const std::string_view trimmed = base::trim_white_space(text);
      if (!trimmed.empty()) found_[i].emplace_back(trimmed);
      return;
    }
  }

  void store(TagTexts& texts) {
    for (std::size_t i = 0; i < kTags; ++i) {
      if (!found_[i].empty()) texts[group_.tags[i].tag] = std::move(found_[i]);
    }
  }

 private:
  const TagGroup<kTags>& group_;
  std::array<std::vector<std::string>, kTags> found_;
};

// The selectors that delimit the body text: its content roots (each list entry selects roots
// of its own; the body without any) and one selector for all its exclusions.
struct BodySelectors {
  std::optional<std::vector<Selector>> content;
  std::optional<Selector> excluded;
  std::optional<TextExtractionError> error;  // from a selector that does not parse
};

BodySelectors body_selectors(const std::optional<std::vector<std::string>>& content_selectors,
                             const std::optional<std::vector<std::string>>& excluded_selectors) {
  BodySelectors selectors;
  if (content_selectors) {
    SelectorListResult content = parse_selector_list(*content_selectors);
    if (content.error) {
      selectors.error = std::move(content.error);
      return selectors;
    }
    selectors.content = std::move(content.selectors);
  }
  if (excluded_selectors) {
    SelectorListResult excluded = parse_selector_list(*excluded_selectors);
    if (excluded.error) {
      selectors.error = std::move(excluded.error);
      return selectors;
    }
    // Every element is tested: one selector for all the exclusions makes that one test.
    selectors.excluded = Selector::any_of(excluded.selectors);
  }
  return selectors;
}

const Selector& default_content_root() {
  static const Selector& body = Selector::builtin("body");
  return body;
}

// How many times an element is a root of the body text: once for each content selector that
// selects it.
std::uint32_t root_count(const BodySelectors& selectors, const Element& element) {
  if (!selectors.content) return element.matches(default_content_root()) ? 1 : 0;
  std::uint32_t count = 0;
  for (const Selector& selector : *selectors.content) {
    if (element.matches(selector)) ++count;
  }
  return count;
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
void for_each_body_text_node(const Document& document, const BodySelectors& selectors,
                             Visit&& visit) {
  std::vector<Element> roots;
  if (selectors.content) {
    for (const Selector& selector : *selectors.content) {
      std::vector<Element> found = document.select(selector);
      roots.insert(roots.end(), found.begin(), found.end());
    }
  } else {
    roots = document.select(default_content_root());
  }
  for (const Element& root : roots) {
    if (is_excluded(root, selectors.excluded)) continue;
    walk_below(root, [&](const Node& node) {
      if (node.is_text()) {
        visit(node.data());
        return false;
      }
      const std::optional<Element> child = node.as_element();
      return child && !is_excluded(*child, selectors.excluded);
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

std::optional<std::string> attribute_text(const base::html::Element& element,
                                          std::string_view name) {
  const std::optional<std::string_view> value = element.attr(name);
  if (!value) return std::nullopt;
  return std::string(*value);
}

BodyTextResult extract_body_text(
    const Document& document, const std::optional<std::vector<std::string>>& content_selectors,
    const std::optional<std::vector<std::string>>& excluded_selectors) {
  BodyTextResult result;
  BodySelectors selectors = body_selectors(content_selectors, excluded_selectors);
  if (selectors.error) {
    result.error = std::move(selectors.error);
    return result;
  }
  CollapsedText text;
  for_each_body_text_node(document, selectors, [&](std::string_view data) {
    text.separate();
    text.append(data);
  });
  result.text = text.take();
  return result;
}

// One walk over the document gathers the heading and emphasis texts and counts the body text's
// words. Text nodes meet in the body text with white space between them, which no word spans,
// so its words are those of each node's text, counted once for every root above the node that
// no excluded element separates from it; the text itself is never built.
std::optional<TextExtractionError> extract_keyword_text(KeywordText& text, const Document& document,
                                                        const AnalyzerSettings& settings) {
  const BodySelectors selectors =
      body_selectors(settings.content_selectors, settings.exclude_selectors);
  if (selectors.error) {
    return TextExtractionError{"Failed to extract text for keyword analysis: " +
                               selectors.error->message};
  }
  // One test passes over the elements of neither group.
  static const Selector& any_keyword_tag =
      Selector::builtin("h1, h2, h3, h4, h5, h6, blockquote, pre, code, strong, em, mark");
  const bool collect_tags = text.headings || text.additional_info;
  TagTextCollector headings(heading_tags());
  TagTextCollector additional(additional_tags());
  std::uint64_t words = 0;
  std::uint32_t roots = 0;  // the roots that count the text at this point of the walk
  std::vector<std::uint32_t> outer_roots;
  walk_elements_and_text(
      document.root(),
      [&](const Element& element) {
        if (collect_tags && element.matches(any_keyword_tag)) {
          if (text.headings) headings.visit(element);
          if (text.additional_info) additional.visit(element);
        }
        outer_roots.push_back(roots);
        roots =
            is_excluded(element, selectors.excluded) ? 0 : roots + root_count(selectors, element);
        return true;
      },
      [&](const Element&) {
        roots = outer_roots.back();
        outer_roots.pop_back();
      },
      [&](std::string_view data) {
        if (roots > 0) words += roots * text_node_words(data);
      });
  text.total_word_count = words;
  if (text.headings) headings.store(*text.headings);
  if (text.additional_info) additional.store(*text.additional_info);
  return std::nullopt;
}

}  // namespace tarvelin
