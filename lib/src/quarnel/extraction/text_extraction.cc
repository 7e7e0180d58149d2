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

// The tags whose texts a page's keyword fields list, in the order of their slots.
constexpr std::array<const char*, 6> kHeadingTags = {"h1", "h2", "h3", "h4", "h5", "h6"};
constexpr std::array<const char*, 6> kAdditionalTags = {"blockquote", "pre", "code",
                                                        "strong",     "em",  "mark"};

// Where an element's text goes among the keyword fields, by its name: a slot of the headings or
// of the additional texts, or none. Type selectors compare lower-case names with an element's
// local name, which is lower case on HTML elements and compared exactly on others, so comparing
// the names exactly finds what the tags' selectors select.
struct KeywordTag {
  bool heading = false;
  int slot = -1;  // none: -1
};

KeywordTag keyword_tag(std::string_view name) noexcept {
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    return {true, name[1] - '1'};
  }
  for (std::size_t i = 0; i < kAdditionalTags.size(); ++i) {
    if (name == kAdditionalTags[i]) return {false, static_cast<int>(i)};
  }
  return {};
}

// The texts of each tag's elements in document order, as collect_tag_texts gives them, gathered
// element by element during a walk of the document.
class TagTextCollector {
 public:
  void visit(const Element& element, int slot) {
    const std::string text = collect_element_text(element);
    const std::string_view trimmed = base::trim_white_space(text);
    if (!trimmed.empty()) found_[static_cast<std::size_t>(slot)].emplace_back(trimmed);
  }

  void store(const std::array<const char*, 6>& tags, TagTexts& texts) {
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (!found_[i].empty()) texts[tags[i]] = std::move(found_[i]);
    }
  }

 private:
  std::array<std::vector<std::string>, 6> found_;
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

// The elements a selector selects, met one by one by a walk of the whole document: the walk
// visits elements in the order of the facts' query, so each element tests only the next one.
class SelectedInOrder {
 public:
  SelectedInOrder(const PageFacts& facts, const Selector& selector)
      : elements_(facts.select(selector)) {}

  // Whether the selector selects `element`; each element of the document asked in order.
  bool take(const Element& element) noexcept {
    if (next_ == elements_.size() || elements_[next_] != element) return false;
    ++next_;
    return true;
  }

 private:
  std::vector<Element> elements_;
  std::size_t next_ = 0;
};

// What marks the body text's roots and exclusions during a walk of the whole document.
class BodyMarks {
 public:
  BodyMarks(const PageFacts& facts, const BodySelectors& selectors) {
    if (selectors.excluded) excluded_.emplace(facts, *selectors.excluded);
    if (selectors.content) {
      content_.emplace();
      for (const Selector& selector : *selectors.content) content_->emplace_back(facts, selector);
    }
  }

  bool excluded(const Element& element) noexcept { return excluded_ && excluded_->take(element); }

  // How many times an element is a root of the body text: once for each content selector that
  // selects it.
  std::uint32_t root_count(const Element& element, std::string_view name) noexcept {
    if (!content_) return name == "body" ? 1 : 0;
    std::uint32_t count = 0;
    for (SelectedInOrder& roots : *content_) {
      if (roots.take(element)) ++count;
    }
    return count;
  }

 private:
  std::optional<SelectedInOrder> excluded_;
  std::optional<std::vector<SelectedInOrder>> content_;
};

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
std::optional<TextExtractionError> extract_keyword_text(KeywordText& text, const PageFacts& facts,
                                                        const AnalyzerSettings& settings) {
  const BodySelectors selectors =
      body_selectors(settings.content_selectors, settings.exclude_selectors);
  if (selectors.error) {
    return TextExtractionError{"Failed to extract text for keyword analysis: " +
                               selectors.error->message};
  }
  BodyMarks marks(facts, selectors);
  TagTextCollector headings;
  TagTextCollector additional;
  std::uint64_t words = 0;
  std::uint32_t roots = 0;  // the roots that count the text at this point of the walk
  std::vector<std::uint32_t> outer_roots;
  walk_elements_and_text(
      facts.document().root(),
      [&](const Element& element) {
        const std::string_view name = element.name();
        if (const KeywordTag tag = keyword_tag(name); tag.slot >= 0) {
          if (tag.heading && text.headings) headings.visit(element, tag.slot);
          if (!tag.heading && text.additional_info) additional.visit(element, tag.slot);
        }
        outer_roots.push_back(roots);
        // Both marks are taken from every element, so each stays at the walk's element.
        const bool excluded = marks.excluded(element);
        const std::uint32_t count = marks.root_count(element, name);
        roots = excluded ? 0 : roots + count;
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
  if (text.headings) headings.store(kHeadingTags, *text.headings);
  if (text.additional_info) additional.store(kAdditionalTags, *text.additional_info);
  return std::nullopt;
}

}  // namespace tarvelin
