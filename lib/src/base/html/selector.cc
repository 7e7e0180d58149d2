#include "base/html/selector.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "base/html/ascii_case.h"
#include "base/html/element.h"
#include "base/html/selector_model.h"
#include "base/html/selector_parser.h"
#include "base/html/tree_walk.h"
#include "base/utf8.h"

namespace tarvelin::base::html {
namespace {

using detail::AttributeOperator;
using detail::AttributeTest;
using detail::Combinator;
using detail::ComplexSelector;
using detail::Compound;
using detail::TreeNode;

const TreeNode* parent_element(const TreeNode* node) noexcept {
  const TreeNode* parent = node->parent;
  return parent != nullptr && detail::is_element_node(parent) ? parent : nullptr;
}

// The attribute that a selector without a namespace names: prefixed attributes never match.
const myhtml_token_attr_t* find_attribute(const TreeNode* node, std::string_view name,
                                          std::string_view lower_name, bool html) noexcept {
  for (const myhtml_token_attr_t* attr = detail::first_attribute(node); attr; attr = attr->next) {
    // Names of another length, most of them, are passed over before the prefix is looked at.
    const std::string_view stored = detail::attribute_name(attr);
    if (stored.size() != name.size()) continue;
    if (!detail::attribute_prefix(attr).empty()) continue;
    if (html ? detail::equals_ascii_ci(stored, lower_name) : stored == name) return attr;
  }
  return nullptr;
}

bool starts_with(std::string_view text, std::string_view prefix, bool case_insensitive) noexcept {
  if (text.size() < prefix.size()) return false;
  const std::string_view head = text.substr(0, prefix.size());
  return case_insensitive ? detail::equals_ascii_ci(head, prefix) : head == prefix;
}

bool contains(std::string_view text, std::string_view part, bool case_insensitive) noexcept {
  if (!case_insensitive) return text.find(part) != std::string_view::npos;
  if (part.size() > text.size()) return false;
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (detail::equals_ascii_ci(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

bool attribute_matches(const TreeNode* node, const AttributeTest& test, bool html) noexcept {
  const myhtml_token_attr_t* attr = find_attribute(node, test.name, test.lower_name, html);
  if (attr == nullptr) return false;
  const std::string_view value = detail::attribute_value(attr);
  const bool case_insensitive = html && test.value_case_insensitive;
  switch (test.op) {
    case AttributeOperator::exists:
      return true;
    case AttributeOperator::equals:
      return case_insensitive ? detail::equals_ascii_ci(value, test.value) : value == test.value;
    case AttributeOperator::prefix:
      return !test.value.empty() && starts_with(value, test.value, case_insensitive);
    case AttributeOperator::substring:
      return !test.value.empty() && contains(value, test.value, case_insensitive);
  }
  return false;
}

bool is_class_separator(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// A byte test per character: a search for any of the separators would search the set of
// separators for every byte of the attribute.
bool has_class(std::string_view classes, std::string_view wanted) noexcept {
  std::size_t pos = 0;
  while (pos < classes.size()) {
    while (pos < classes.size() && is_class_separator(classes[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < classes.size() && !is_class_separator(classes[pos])) ++pos;
    if (pos > start && classes.substr(start, pos - start) == wanted) return true;
  }
  return false;
}

// Ids below MyHTML_TAG_LAST_ENTRY are myhtml's built-in tags, each with one fixed name; a tree
// gives every other name an id of its own above them. So a built-in id decides without the
// name being looked up.
bool has_tag(const TreeNode* node, std::string_view name, std::size_t builtin_id) noexcept {
  if (node->tag_id < MyHTML_TAG_LAST_ENTRY) return node->tag_id == builtin_id;
  return detail::element_name(node) == name;
}

bool has_type(const Compound& compound, const TreeNode* node, bool html) noexcept {
  if (compound.type_name.empty()) return true;
  return html ? has_tag(node, compound.type_lower, compound.type_lower_id)
              : has_tag(node, compound.type_name, compound.type_id);
}

bool compound_matches(const Compound& compound, const TreeNode* node) noexcept {
  const bool html = detail::is_html_namespace(node);
  if (!has_type(compound, node, html)) return false;
  if (!compound.ids.empty()) {
    const myhtml_token_attr_t* id = find_attribute(node, "id", "id", html);
    if (id == nullptr) return false;
    for (const std::string& wanted : compound.ids) {
      if (detail::attribute_value(id) != wanted) return false;
    }
  }
  if (!compound.classes.empty()) {
    const myhtml_token_attr_t* classes = find_attribute(node, "class", "class", html);
    if (classes == nullptr) return false;
    for (const std::string& wanted : compound.classes) {
      if (!has_class(detail::attribute_value(classes), wanted)) return false;
    }
  }
  for (const AttributeTest& test : compound.attributes) {
    if (!attribute_matches(node, test, html)) return false;
  }
  for (const std::vector<Compound>& negation : compound.negations) {
    for (const Compound& inner : negation) {
      if (compound_matches(inner, node)) return false;
    }
  }
  return true;
}

// Right to left. A descendant combinator takes the nearest ancestor that matches its left
// compound and remembers it; when a child combinator further left then fails, the search
// resumes above the most recently remembered ancestor. Running out of ancestors ends the whole
// match, since resuming higher up can only leave fewer of them; so only the latest resume
// point is ever needed.
bool complex_matches(const ComplexSelector& complex, const TreeNode* element) noexcept {
  std::size_t index = complex.compounds.size() - 1;
  if (!compound_matches(complex.compounds[index], element)) return false;
  const TreeNode* current = element;
  const TreeNode* resume_ancestor = nullptr;
  std::size_t resume_index = 0;  // the compound matched at resume_ancestor
  while (index > 0) {
    const Compound& left = complex.compounds[index - 1];
    if (complex.combinators[index - 1] == Combinator::descendant) {
      const TreeNode* ancestor = parent_element(current);
      while (ancestor != nullptr && !compound_matches(left, ancestor)) {
        ancestor = parent_element(ancestor);
      }
      if (ancestor == nullptr) return false;
      resume_ancestor = ancestor;
      resume_index = index - 1;
      current = ancestor;
      --index;
      continue;
    }
    const TreeNode* parent = parent_element(current);
    if (parent == nullptr) return false;
    if (compound_matches(left, parent)) {
      current = parent;
      --index;
      continue;
    }
    if (resume_ancestor == nullptr) return false;
    index = resume_index + 1;
    current = resume_ancestor;
    resume_ancestor = nullptr;
  }
  return true;
}

// Whether the list matches `node`; `bits` gives the node's attribute_bits() when the list needs
// them.
template <typename Bits>
bool list_matches(const detail::SelectorList& list, const TreeNode* node, Bits bits) noexcept {
  if (node->tag_id < MyHTML_TAG_LAST_ENTRY) {
    const detail::SubjectIndex& subjects = list.subjects;
    for (std::size_t i = subjects.typed_starts[node->tag_id];
         i < subjects.typed_starts[node->tag_id + 1]; ++i) {
      if (complex_matches(list.alternatives[subjects.typed[i]], node)) return true;
    }
    if (subjects.untyped.empty()) return false;
    const std::uint64_t present = bits();
    for (std::size_t i = 0; i < subjects.untyped.size(); ++i) {
      if ((subjects.untyped_required[i] & ~present) != 0) continue;
      if (complex_matches(list.alternatives[subjects.untyped[i]], node)) return true;
    }
    return false;
  }
  for (const ComplexSelector& complex : list.alternatives) {
    if (complex_matches(complex, node)) return true;
  }
  return false;
}

}  // namespace

std::uint64_t detail::attribute_bits(const myhtml_tree_node* node) noexcept {
  std::uint64_t bits = 0;
  for (const myhtml_token_attr_t* attr = detail::first_attribute(node); attr; attr = attr->next) {
    if (detail::attribute_prefix(attr).empty()) {
      bits |= detail::attribute_name_bit(detail::attribute_name(attr));
    }
  }
  return bits;
}

Selector::Selector(std::string text, std::shared_ptr<const detail::SelectorList> list) noexcept
    : text_(std::move(text)), list_(std::move(list)) {}

std::optional<Selector> Selector::parse(std::string_view text, std::string* error) {
  std::string valid = is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
  std::string reason;
  std::optional<detail::SelectorList> list = detail::parse_selector_list(valid, reason);
  if (!list) {
    if (error) *error = "Invalid selector '" + valid + "': " + reason;
    return std::nullopt;
  }
  return Selector(std::move(valid), std::make_shared<const detail::SelectorList>(std::move(*list)));
}

const Selector& Selector::builtin(std::string_view text) {
  std::string error;
  std::optional<Selector> selector = parse(text, &error);
  if (!selector) throw std::logic_error("built-in selector: " + error);
  // Never destroyed: other threads may still be matching while the process exits.
  return *new Selector(std::move(*selector));
}

Selector Selector::any_of(const std::vector<Selector>& selectors) {
  detail::SelectorList list;
  std::string text;
  for (const Selector& selector : selectors) {
    if (!text.empty()) text += ", ";
    text += selector.text_;
    const std::vector<ComplexSelector>& alternatives = selector.list_->alternatives;
    list.alternatives.insert(list.alternatives.end(), alternatives.begin(), alternatives.end());
  }
  list.subjects = detail::index_subjects(list);
  return Selector(std::move(text), std::make_shared<const detail::SelectorList>(std::move(list)));
}

bool Selector::matches(const Element& element) const noexcept {
  return matches_node(element.node_);
}

bool Selector::matches_node(const myhtml_tree_node* node) const noexcept {
  return list_matches(*list_, node, [node] { return detail::attribute_bits(node); });
}

bool Selector::matches_node(const myhtml_tree_node* node, std::uint64_t bits) const noexcept {
  return list_matches(*list_, node, [bits] { return bits; });
}

}  // namespace tarvelin::base::html
