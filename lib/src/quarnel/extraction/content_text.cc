#include "quarnel/extraction/content_text.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

#include "base/contains.h"
#include "base/html/selector.h"
#include "quarnel/extraction/extraction_white_space.h"

namespace tarvelin {
namespace {

using base::html::Document;
using base::html::Element;
using base::html::Node;
using base::html::Selector;

const Selector& main_content_selector() {
  static const Selector& selector = Selector::builtin(
      "p, h1, h2, h3, h4, h5, h6, li, td, th, figcaption, article, section, main, .content, "
      ".main-content");
  return selector;
}

// What an element is to the two texts, by its name. Type selectors compare lower-case names
// with an element's local name, which is lower case on HTML elements and compared exactly on
// others, so comparing the names exactly tests what the selectors of the texts test.
constexpr unsigned kContentTag = 1;   // a type of the content selector
constexpr unsigned kExcludedTag = 2;  // no main text: script, style, code, pre, noscript, template
constexpr unsigned kBlockTag = 4;     // a paragraph of its own
constexpr unsigned kNonTextTag = 8;   // no paragraph text: script, style, noscript, template

unsigned tag_roles(std::string_view name) noexcept {
  switch (name.size()) {
    case 1:
      return name == "p" ? kContentTag | kBlockTag : 0;
    case 2:
      if (name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return kContentTag | kBlockTag;
      if (name == "li" || name == "td") return kContentTag | kBlockTag;
      if (name == "th") return kContentTag;
      if (name == "dd" || name == "dt") return kBlockTag;
      return 0;
    case 3:
      return name == "pre" ? kExcludedTag | kBlockTag : 0;
    case 4:
      if (name == "code") return kExcludedTag;
      return name == "main" ? kContentTag : 0;
    case 5:
      return name == "style" ? kExcludedTag | kNonTextTag : 0;
    case 6:
      return name == "script" ? kExcludedTag | kNonTextTag : 0;
    case 7:
      return name == "article" || name == "section" ? kContentTag : 0;
    case 8:
      return name == "noscript" || name == "template" ? kExcludedTag | kNonTextTag : 0;
    case 10:
      if (name == "figcaption") return kContentTag | kBlockTag;
      return name == "blockquote" ? kBlockTag : 0;
    default:
      return 0;
  }
}

// Whether `element` matches the content selector's class alternatives, which only an element
// whose class names hold "content" can.
bool may_be_content_container(const Element& element) {
  const std::optional<std::string_view> classes = element.attr("class");
  return classes && base::contains(*classes, "content") && element.matches(main_content_selector());
}

// What one extraction may still spend; every visited node and every collected byte costs.
struct Budget {
  std::size_t left;

  bool spend(std::size_t cost) {
    if (cost > left) {
      left = 0;
      return false;
    }
    left -= cost;
    return true;
  }
};

// Appends the text nodes below `root` and white space after every element left, skipping
// excluded subtrees (which add no white space either), the main text of one content element as
// a walk of its own collects it. Returns false once the budget is spent.
bool collect_main_text(const Element& root, CollapsedText& output, Budget& budget) {
  if (!budget.spend(1)) return false;
  if (tag_roles(root.name()) & kExcludedTag) return true;
  std::optional<Node> current = root.first_child();
  while (current) {
    if (!budget.spend(1)) return false;
    bool descend = false;
    if (current->is_text()) {
      const std::string_view text = current->data();
      if (!budget.spend(text.size())) return false;
      output.append(text);
    } else if (const std::optional<Element> child = current->as_element()) {
      if (!(tag_roles(child->name()) & kExcludedTag)) {
        descend = child->first_child().has_value();
        if (!descend) output.separate();
      }
    }
    if (descend) {
      current = current->first_child();
      continue;
    }
    // Climb out of every element whose children are done, closing each with a blank.
    while (!current->next_sibling()) {
      current = current->parent();
      if (*current == root) {
        output.separate();
        return true;
      }
      output.separate();
    }
    current = current->next_sibling();
  }
  output.separate();
  return true;
}

// The main text collected content element by content element, as the budget bounds it.
std::string main_text_by_roots(const std::vector<Element>& roots, std::size_t budget) {
  CollapsedText output;
  Budget left{budget};
  for (const Element& root : roots) {
    if (!collect_main_text(root, output, left)) break;
  }
  return output.take();
}

// One walk gathers both texts. The main text of a content element is gathered in a text of its
// own while the walk is inside it (a text node goes to every open content element that no
// excluded element separates it from), and the walk counts what collecting each content
// element on its own would spend; within the budget the texts joined in document order are the
// main text, and beyond it the budget's cut is made by collecting them one by one after all.
// A text node goes to a paragraph when the innermost open block or non-text element is a block.
class ContentTextWalk final : public base::html::NodeVisitor {
 public:
  explicit ContentTextWalk(const ContentTextParts& parts) : parts_(parts) {}

  bool enter(const Element& element) override {
    const unsigned roles = tag_roles(element.name());
    std::uint8_t frame = 0;
    if (parts_.main_text) {
      cost_ += visible_;
      const bool root = (roles & kContentTag) || may_be_content_container(element);
      if (root) {
        ++cost_;
        any_root_ = true;
      }
      if (roles & kExcludedTag) {
        outer_visible_.push_back({visible_, visible_texts_});
        visible_ = 0;
        visible_texts_ = 0;
        frame |= kFrameExcluded;
      } else if (root) {
        ++visible_;
        frame |= kFrameRoot | open_root_text();
      }
    }
    if (parts_.paragraphs && (roles & (kBlockTag | kNonTextTag))) {
      const bool is_block = (roles & kBlockTag) != 0;
      scopes_.push_back({paragraphs_.size(), is_block, {}});
      if (is_block) paragraphs_.emplace_back();
      frame |= kFrameScope;
    }
    frames_.push_back(frame);
    return true;
  }

  void leave(const Element&) override {
    const std::uint8_t frame = frames_.back();
    frames_.pop_back();
    if (frame & kFrameExcluded) {
      visible_ = outer_visible_.back().roots;
      visible_texts_ = outer_visible_.back().texts;
      outer_visible_.pop_back();
    } else if (collecting()) {
      for (std::size_t i = texts_.size() - visible_texts_; i < texts_.size(); ++i) {
        texts_[i]->separate();
      }
    }
    if (frame & kFrameRoot) --visible_;
    if (frame & kFrameSegment) {
      nested_[open_segments_.back()].end = main_text_.text().size();
      open_segments_.pop_back();
    }
    if (frame & kFrameText) {
      texts_.pop_back();
      --visible_texts_;
      if (texts_.empty()) add_nested_texts();
    }
    if (frame & kFrameScope) {
      Scope& scope = scopes_.back();
      if (scope.is_block) paragraphs_[scope.paragraph] = scope.text.take();
      scopes_.pop_back();
    }
  }

  void text(std::string_view data) override {
    cost_ += visible_ * (1 + data.size());
    const bool to_main = collecting() && visible_texts_ > 0;
    const bool to_paragraph = !scopes_.empty() && scopes_.back().is_block;
    if (!to_main && !to_paragraph) return;
    const CollapsedPiece piece = scratch_.collapse(data);
    if (to_main) {
      for (std::size_t i = texts_.size() - visible_texts_; i < texts_.size(); ++i) {
        texts_[i]->append(piece);
      }
    }
    if (to_paragraph) {
      scopes_.back().text.separate();
      scopes_.back().text.append(piece);
    }
  }

  void comment() override { cost_ += visible_; }

  bool any_root() const noexcept { return any_root_; }
  bool within_budget() const noexcept { return cost_ <= parts_.main_text_budget; }

  // The texts of the content elements joined; only within the budget.
  std::string take_main_text() { return main_text_.take(); }

  std::vector<std::string> take_paragraphs() {
    std::erase_if(paragraphs_, [](const std::string& paragraph) { return paragraph.empty(); });
    return std::move(paragraphs_);
  }

 private:
  enum Frame : std::uint8_t {
    kFrameRoot = 1,
    kFrameExcluded = 2,
    kFrameScope = 4,
    kFrameText = 8,      // the root's text is gathered in a text of its own
    kFrameSegment = 16,  // the root's text is a stretch of the main text
  };

  // A content element inside the outermost open one. When no excluded element lies between
  // them, all its text goes to the main text too, so its text is that stretch of the main
  // text; otherwise it is gathered on its own.
  struct NestedRoot {
    bool segment = false;
    std::size_t start = 0;  // the stretch of the main text, when a segment
    std::size_t end = 0;
    CollapsedText text;  // the text, when no segment
  };

  // Where the text of a content element just entered goes: the outermost open one writes the
  // main text itself; one inside it that sees all the text the outermost sees marks its stretch
  // of it; any other one has a text of its own. Gives the frame marks for leaving it.
  std::uint8_t open_root_text() {
    if (texts_.empty()) {
      texts_.push_back(&main_text_);
      ++visible_texts_;
      return kFrameText;
    }
    NestedRoot& nested = nested_.emplace_back();
    if (visible_texts_ == texts_.size()) {
      nested.segment = true;
      nested.start = main_text_.text().size();
      open_segments_.push_back(nested_.size() - 1);
      return kFrameSegment;
    }
    texts_.push_back(&nested.text);
    ++visible_texts_;
    return kFrameText;
  }

  // An open block or non-text element. Text belongs to the innermost one, and is a paragraph's
  // text only when that one is a block.
  struct Scope {
    std::size_t paragraph;  // the block's slot in the paragraph list; unused for non-text
    bool is_block;
    CollapsedText text;
  };

  // Adds the texts of the content elements inside the outermost one, once it closes, and
  // gives their memory back.
  void add_nested_texts() {
    if (collecting()) {
      // Room for all of them first: a stretch of the main text is read while it grows.
      std::size_t bytes = main_text_.text().size();
      for (const NestedRoot& nested : nested_) {
        bytes += 1 + (nested.segment ? nested.end - nested.start : nested.text.text().size());
      }
      main_text_.reserve(bytes);
      for (const NestedRoot& nested : nested_) {
        std::string_view text = nested.text.text();
        if (nested.segment) {
          // The stretch starts with the blank that the main text put before it, if any.
          text =
              std::string_view(main_text_.text()).substr(nested.start, nested.end - nested.start);
          if (text.starts_with(' ')) text.remove_prefix(1);
        }
        // Each content element's text ends with a blank, as if more text followed.
        main_text_.append(CollapsedPiece{text, false, false});
        main_text_.separate();
      }
    }
    nested_.clear();
  }

  // Past the budget the texts are collected again one by one: gathering them stops.
  bool collecting() const noexcept { return parts_.main_text && within_budget(); }

  const ContentTextParts& parts_;
  std::vector<std::uint8_t> frames_;  // one per element entered and not yet left

  std::uint64_t cost_ = 0;  // what collecting each content element on its own spends
  bool any_root_ = false;
  // The main text so far: the texts of the content elements closed before the outermost open
  // one, and that one's text so far.
  CollapsedText main_text_;
  // The content elements inside the outermost open one, in document order; a deque, so the
  // open ones' texts stay in place as more are added.
  std::deque<NestedRoot> nested_;
  std::vector<std::size_t> open_segments_;  // the open ones of them whose text is a stretch
  std::vector<CollapsedText*> texts_;       // the texts the open content elements gather
  // How many of the innermost open content elements see the walk's text, those opened since
  // the innermost open excluded element, and how many of the innermost texts.
  std::size_t visible_ = 0;
  std::size_t visible_texts_ = 0;
  struct Visible {
    std::size_t roots;
    std::size_t texts;
  };
  std::vector<Visible> outer_visible_;  // both outside each open excluded element

  std::vector<std::string> paragraphs_;
  std::vector<Scope> scopes_;

  CollapsedText scratch_;  // the current text node, collapsed
};

}  // namespace

ContentText extract_content_text(const Document& document, const std::optional<Element>& body,
                                 const ContentTextParts& parts) {
  ContentTextWalk walk(parts);
  document.root().walk_below(walk);
  ContentText text;
  if (parts.main_text) {
    if (!walk.any_root()) {
      if (body) text.main_text = main_text_by_roots({*body}, parts.main_text_budget);
    } else if (walk.within_budget()) {
      text.main_text = walk.take_main_text();
    } else {
      text.main_text =
          main_text_by_roots(document.select(main_content_selector()), parts.main_text_budget);
    }
  }
  if (parts.paragraphs) text.paragraphs = walk.take_paragraphs();
  return text;
}

}  // namespace tarvelin
