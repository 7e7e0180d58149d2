#include "quarnel/analyzers/accessibility_analyzer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/html/element.h"
#include "base/html/node.h"
#include "base/html/selector.h"
#include "base/unicode.h"
#include "quarnel/issues/severity.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {
constexpr IssueRule kAccessibilityAnalyzerIssues[] = {
    {"acc.missing_alt_text", Severity::kMedium, false},
    {"acc.empty_link", Severity::kMedium, false},
    {"acc.empty_button", Severity::kMedium, false},
    {"acc.missing_form_label", Severity::kMedium, false},
    {"acc.missing_lang", Severity::kMedium, false},
    {"acc.missing_html", Severity::kMedium, false},
    {"acc.heading_hierarchy", Severity::kMedium, false},
};
}  // namespace

constexpr CheckTable kAccessibilityAnalyzerTable = {
    "accessibility", {}, kAccessibilityAnalyzerIssues, {}};

namespace {

using base::html::Element;
using base::html::Selector;

struct Rule {
  std::string_view key;
  std::string_view guideline;
  std::string_view message;
};

constexpr Rule kMissingAlt{"acc.missing_alt_text", "WCAG 1.1.1", "Image missing alt text"};
constexpr Rule kEmptyLink{"acc.empty_link", "WCAG 2.4.4",
                          "Link contains no text or alternative text"};
constexpr Rule kEmptyButton{"acc.empty_button", "WCAG 4.1.2",
                            "Button contains no text or alternative text"};
constexpr Rule kMissingLabel{"acc.missing_form_label", "WCAG 3.3.2", "Form input missing label"};
constexpr Rule kMissingLang{"acc.missing_lang", "WCAG 3.1.1",
                            "html element missing lang attribute"};
constexpr Rule kMissingHtml{"acc.missing_html", "WCAG", "Missing html element"};
constexpr Rule kHeadingHierarchy{"acc.heading_hierarchy", "WCAG 1.3.1", ""};

constexpr double kPenaltyPerViolation = 5.0;

// A violation of a rule whose message is the rule's own.
AccessibilityViolation violation_of(const Rule& rule, std::string element) {
  return {ViolationText::fixed(rule.key),
          ViolationText::fixed(rule.guideline),
          nullptr,
          std::move(element),
          nullptr,
          ViolationText::fixed(rule.message)};
}

// Whether the text below the element holds more than white space; the walk stops going down
// once it has found some.
bool has_text(const Element& element) {
  struct TextFinder final : base::html::NodeVisitor {
    bool found = false;
    bool enter(const Element& /*element*/) override { return !found; }
    void leave(const Element& /*element*/) override {}
    void text(std::string_view data) override {
      found = found || !base::trim_white_space(data).empty();
    }
  } finder;
  element.walk_below(finder);
  return finder.found;
}

// A link or button is named by its text (white space does not count), an aria-label, or an
// image with alternative text inside it.
bool has_accessible_name(const Element& element) {
  static const Selector& image_with_alt = Selector::builtin("img[alt]");
  if (element.has_attr("aria-label") || has_text(element)) return true;
  return element.select_first(image_with_alt).has_value();
}

// The for values of the page's labels, gathered on the first input that needs them.
class Labels {
 public:
  explicit Labels(const PageFacts& facts) : facts_(facts) {}

  // Whether a label's for attribute names `id`, as the selector label[for='<id>'] would find
  // it. The id is compared as it is, not put into a selector: an id that could not stand
  // unescaped between its quotes (a quote, a backslash, a line break) finds no label, and no
  // id can change what is looked for.
  bool any_for(std::string_view id) {
    if (id.find_first_of("'\\\n\r\f") != std::string_view::npos) return false;
    if (!gathered_) {
      static const Selector& labels_with_for = Selector::builtin("label[for]");
      for (const Element& label : facts_.select(labels_with_for)) {
        for_values_.insert(*label.attr("for"));
      }
      gathered_ = true;
    }
    return for_values_.contains(id);
  }

 private:
  const PageFacts& facts_;
  std::unordered_set<std::string_view> for_values_;  // views into the document
  bool gathered_ = false;
};

bool has_label(const Element& input, Labels& labels) {
  if (input.has_attr("aria-label") || input.has_attr("aria-labelledby")) return true;
  const std::optional<std::string_view> id = input.attr("id");
  return id && labels.any_for(*id);
}

// The elements each rule examines, in document order, from one walk over the page.
struct Candidates {
  std::vector<Element> images;
  std::vector<Element> links;
  std::vector<Element> buttons;
  std::vector<Element> inputs;
  std::vector<Element> headings;
};

Candidates gather_candidates(const PageFacts& facts) {
  static const Selector& any_candidate =
      Selector::builtin("img, a, button, input, h1, h2, h3, h4, h5, h6");
  // Hidden, submit, button and image inputs need no label.
  static const Selector& labelled_input = Selector::builtin(
      "input:not([type='hidden']):not([type='submit']):not([type='button']):not([type='image'])");
  Candidates found;
  for (const Element& element : facts.select(any_candidate)) {
    const std::string_view name = element.name();
    if (name == "img") {
      found.images.push_back(element);
    } else if (name == "a") {
      found.links.push_back(element);
    } else if (name == "button") {
      found.buttons.push_back(element);
    } else if (name == "input") {
      if (labelled_input.matches(element)) found.inputs.push_back(element);
    } else {
      found.headings.push_back(element);
    }
  }
  return found;
}

// The rule the html element breaks, if it breaks one.
const Rule* document_language_rule(const PageFacts& facts) {
  static const Selector& html = Selector::builtin("html");
  const std::optional<Element> root = facts.select_first(html);
  if (!root) return &kMissingHtml;
  if (!root->has_attr("lang")) return &kMissingLang;
  return nullptr;
}

// A heading more than one level below the heading before it skips a level; the first heading
// of the page and every step up are fine.
struct SkippedLevel {
  Element heading;
  std::uint8_t from;
  std::uint8_t to;
};

std::vector<SkippedLevel> skipped_heading_levels(const std::vector<Element>& headings) {
  std::vector<SkippedLevel> skipped;
  std::uint8_t previous = 0;
  for (const Element& heading : headings) {
    const auto level = static_cast<std::uint8_t>(heading.name()[1] - '0');
    if (previous != 0 && level > previous + 1) skipped.push_back({heading, previous, level});
    previous = level;
  }
  return skipped;
}

std::string heading_message(const SkippedLevel& skipped) {
  std::string message = "Skipped heading level: h";
  message.append(std::to_string(skipped.from)).append(" to h").append(std::to_string(skipped.to));
  return message;
}

AccessibilityViolation heading_violation(const SkippedLevel& skipped, std::string_view message) {
  AccessibilityViolation violation = violation_of(kHeadingHierarchy, skipped.heading.outer_html());
  violation.message = ViolationText(message);
  return violation;
}

}  // namespace

std::size_t analyze_accessibility(const PageFacts& facts,
                                  std::vector<AccessibilityViolation>& violations,
                                  IssueSink& issues, EntryRoom& room) {
  // The candidates of each rule are cut down to those that break it before any violation is
  // built, so that the list is sized once: a page of many links can break a rule many times.
  Candidates candidates = gather_candidates(facts);
  std::erase_if(candidates.images, [](const Element& image) { return image.has_attr("alt"); });
  std::erase_if(candidates.links, has_accessible_name);
  std::erase_if(candidates.buttons, has_accessible_name);
  Labels labels(facts);
  std::erase_if(candidates.inputs,
                [&labels](const Element& input) { return has_label(input, labels); });
  const Rule* language = document_language_rule(facts);
  const std::vector<SkippedLevel> skipped = skipped_heading_levels(candidates.headings);

  const std::size_t count = candidates.images.size() + candidates.links.size() +
                            candidates.buttons.size() + candidates.inputs.size() +
                            (language ? 1 : 0) + skipped.size();
  // No more violations than the room can hold, however many the page has.
  static const std::uint64_t smallest = stored_size(AccessibilityViolation());
  const std::uint64_t room_for = room.open() ? room.left() / smallest : 0;
  violations.reserve(violations.size() +
                     static_cast<std::size_t>(std::min<std::uint64_t>(count, room_for)));

  // The list answers for all of it, also for the violations it held before.
  for (const AccessibilityViolation& held : violations) {
    issues.add({std::string(held.message.view()), std::string(held.key.view()), std::nullopt,
                issue_severity(held.key.view())});
  }
  // Each violation is built while the room holds it, and only counted after; its issue goes to
  // the sink either way, built directly from the rule: the keys are not in the message catalogue.
  const auto add = [&](const Rule& rule, std::string_view message, auto make_violation) {
    issues.add(
        {std::string(message), std::string(rule.key), std::nullopt, issue_severity(rule.key)});
    if (!room.open()) {
      room.skip();
      return;
    }
    AccessibilityViolation violation = make_violation();
    if (room.take(stored_size(violation))) violations.push_back(std::move(violation));
  };
  const auto add_all = [&](const std::vector<Element>& elements, const Rule& rule) {
    for (const Element& element : elements) {
      add(rule, rule.message, [&] { return violation_of(rule, element.outer_html()); });
    }
  };
  add_all(candidates.images, kMissingAlt);
  add_all(candidates.links, kEmptyLink);
  add_all(candidates.buttons, kEmptyButton);
  add_all(candidates.inputs, kMissingLabel);
  if (language) {
    const std::string element = language == &kMissingLang ? "<html>" : "";
    add(*language, language->message, [&] { return violation_of(*language, element); });
  }
  for (const SkippedLevel& level : skipped) {
    const std::string message = heading_message(level);
    add(kHeadingHierarchy, message, [&] { return heading_violation(level, message); });
  }
  return count;
}

double accessibility_score(std::size_t violation_count) noexcept {
  return std::max(0.0, 100.0 - kPenaltyPerViolation * static_cast<double>(violation_count));
}

std::optional<AnalyzerError> AccessibilityAnalyzer::check(const PageFacts& facts,
                                                          const base::Url& /*page_url*/,
                                                          IssueSink& sink) {
  result = AccessibilityResult();
  EntryRoom room(facts.room(OutputSection::kAccessibility));
  result.score = accessibility_score(analyze_accessibility(facts, result.violations, sink, room));
  result.violations_not_built = room.not_built();
  return std::nullopt;
}

void AccessibilityAnalyzer::hand_over(SectionSink& sections) {
  sections.put(std::move(result));
  result = AccessibilityResult();
}

}  // namespace tarvelin
