#include "quarnel/keywords/keyword_analyzer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/html/element.h"
#include "quarnel/keywords/vocabulary.h"

namespace tarvelin::keywords {
namespace {

using base::html::Element;

// The elements whose text is not visible: "script, style, code, pre, noscript, template, svg,
// iframe". Element names are lower case on HTML elements, where type selectors ignore case,
// and type selectors compare exactly elsewhere, so the names compare exactly here.
bool hides_text(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 8> kHidden = {
      "script", "style", "code", "pre", "noscript", "template", "svg", "iframe"};
  return std::find(kHidden.begin(), kHidden.end(), name) != kHidden.end();
}

// 1 to 6 for h1 to h6, else 0.
int heading_level(std::string_view name) noexcept {
  if (name.size() != 2 || name[0] != 'h' || name[1] < '1' || name[1] > '6') return 0;
  return name[1] - '0';
}

// One walk over the document collects the words of every heading and of the first body. A
// text node counts for an element when no hiding element lies between them (the element
// included), so the walk counts the hiding elements open around it: a text node counts for an
// element when as many are open as when the element was entered.
class KeywordWalk final : public base::html::NodeVisitor {
 public:
  explicit KeywordWalk(TextProcessor& processor) : processor_(processor) {}

  bool enter(const Element& element) override {
    const std::string_view name = element.name();
    Role role = Role::kNone;
    if (hides_text(name)) {
      role = Role::kHides;
      ++hiding_;
    } else if (const int level = heading_level(name)) {
      role = Role::kHeading;
      open_headings_.push_back(headings_.size());
      headings_.push_back({level, hiding_, {}});
    } else if (body_ == BodyState::kBefore && name == "body") {
      role = Role::kBody;
      body_ = BodyState::kInside;
      body_hiding_ = hiding_;
    }
    roles_.push_back(role);
    return true;
  }

  void leave(const Element&) override {
    switch (roles_.back()) {
      case Role::kHides:
        --hiding_;
        break;
      case Role::kHeading:
        open_headings_.pop_back();
        break;
      case Role::kBody:
        body_ = BodyState::kAfter;
        break;
      case Role::kNone:
        break;
    }
    roles_.pop_back();
  }

  void text(std::string_view data) override {
    const bool body = body_ == BodyState::kInside && hiding_ == body_hiding_;
    counting_.clear();
    for (const std::size_t heading : open_headings_) {
      if (headings_[heading].hiding == hiding_) counting_.push_back(heading);
    }
    if (!body && counting_.empty()) return;
    processor_.for_each_token(data, [&](std::string_view word) {
      const std::uint32_t id = vocabulary_.intern(word);
      if (body) body_words_.push_back(id);
      for (const std::size_t heading : counting_) headings_[heading].words.push_back(id);
    });
  }

  KeywordSignals finish() const {
    KeywordSignals record;
    const Vocabulary::Order order = vocabulary_.order();
    std::vector<std::uint32_t> heading_counts(vocabulary_.size(), 0);
    std::vector<std::uint32_t> sequence;
    for (int level = 1; level <= 6; ++level) {
      for (const Heading& heading : headings_) {
        if (heading.level != level) continue;
        for (const std::uint32_t id : heading.words) ++heading_counts[id];
        sequence.insert(sequence.end(), heading.words.begin(), heading.words.end());
      }
    }
    sequence.insert(sequence.end(), body_words_.begin(), body_words_.end());
    count_ngrams(vocabulary_, order, sequence, record);

    // A word's first occurrence in the body weighs the most.
    constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::vector<std::size_t> first_index(vocabulary_.size(), kAbsent);
    for (std::size_t i = body_words_.size(); i-- > 0;) first_index[body_words_[i]] = i;
    const double words = static_cast<double>(std::max<std::size_t>(body_words_.size(), 1));
    for (const std::uint32_t id : order.ids) {
      const std::string_view word = vocabulary_.word(id);
      if (heading_counts[id] != 0) record.heading_counts.append(word, heading_counts[id]);
      if (first_index[id] != kAbsent) {
        record.early_position_weight.append(
            word, 1.0 - 0.9 * static_cast<double>(first_index[id]) / words);
      }
    }
    return record;
  }

 private:
  enum class Role : std::uint8_t { kNone, kHides, kHeading, kBody };
  enum class BodyState : std::uint8_t { kBefore, kInside, kAfter };
  struct Heading {
    int level;
    std::uint32_t hiding;  // hiding elements open when the heading was entered
    std::vector<std::uint32_t> words;
  };

  TextProcessor& processor_;
  Vocabulary vocabulary_;
  std::vector<Role> roles_;  // one per element entered and not yet left
  std::uint32_t hiding_ = 0;
  std::vector<Heading> headings_;  // in document order
  std::vector<std::size_t> open_headings_;
  std::vector<std::size_t> counting_;  // the open headings that the current text node counts for
  BodyState body_ = BodyState::kBefore;
  std::uint32_t body_hiding_ = 0;
  std::vector<std::uint32_t> body_words_;
};

}  // namespace

KeywordSignals analyze_page_keywords(TextProcessor& processor,
                                     const base::html::Document& document) {
  KeywordWalk walk(processor);
  document.root().walk_below(walk);
  return walk.finish();
}

}  // namespace tarvelin::keywords
