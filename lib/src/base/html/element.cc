/*
 * Gives elements their name, attributes, serialised text and selector queries, read from the
 * parser's tree through one node pointer. Attribute lookups and ranges follow the linked list that
 * starts at the node's first attribute. The serialising methods append to a local string and
 * differ in where they start and how the element's own text is escaped. Queries walk the subtree
 * below a node and put each element to the selector, with the root itself left out.
 */
#include "base/html/element.h"

#include "base/html/ascii_case.h"
#include "base/html/selector.h"
#include "base/html/serializer.h"
#include "base/html/tree_walk.h"

namespace tarvelin::base::html {
namespace {

// Whether `attr` is the attribute that `query` names: "name" or "prefix:name".
bool attribute_named(const myhtml_token_attr_t* attr, std::string_view query, bool html) {
  const std::string_view prefix = detail::attribute_prefix(attr);
  const std::string_view name = detail::attribute_name(attr);
  if (!prefix.empty()) {
    // For prefix "xlink" and name "href" the query must have 5 + 1 + 4 = 10 bytes with ':' at
    // index 5. Testing the length first keeps that index in range; a plain "href" fails here with
    // its 4 bytes.
    if (query.size() != prefix.size() + 1 + name.size() || query[prefix.size()] != ':') {
      return false;
    }
    // Both parts compare byte for byte, even when `html` is true.
    return query.substr(0, prefix.size()) == prefix && query.substr(prefix.size() + 1) == name;
  }
  return html ? detail::equals_ascii_ci(name, query) : name == query;
}

}  // namespace

std::string_view Element::name() const noexcept { return detail::element_name(node_); }

bool Element::is_html() const noexcept { return detail::is_html_namespace(node_); }

std::optional<std::string_view> Element::attr(std::string_view name) const noexcept {
  const bool html = is_html();
  // Linear in the number of attributes; the first match in list order wins.
  for (const myhtml_token_attr_t* a = detail::first_attribute(node_); a; a = a->next) {
    if (attribute_named(a, name, html)) return detail::attribute_value(a);
  }
  return std::nullopt;
}

AttributeRange Element::attributes() const noexcept {
  return AttributeRange(detail::first_attribute(node_));
}

Attribute AttributeRange::iterator::operator*() const noexcept {
  return Attribute{detail::attribute_prefix(attr_), detail::attribute_name(attr_),
                   detail::attribute_value(attr_)};
}

AttributeRange::iterator& AttributeRange::iterator::operator++() noexcept {
  // Reads through attr_, so the iterator must not be at the end. The null `next` of the last
  // attribute makes the result equal to end().
  attr_ = attr_->next;
  return *this;
}

std::string Element::inner_html() const {
  std::string out;
  detail::serialize_children(node_, detail::OwnText::by_parent, out);
  return out;
}

std::string Element::escaped_inner_html() const {
  std::string out;
  detail::serialize_children(node_, detail::OwnText::always_escape, out);
  return out;
}

std::string Element::outer_html() const {
  std::string out;
  detail::serialize_element(node_, out);
  return out;
}

std::vector<Element> Element::select(const Selector& selector) const {
  return select_below(node_, selector);
}

std::optional<Element> Element::select_first(const Selector& selector) const {
  return select_first_below(node_, selector);
}

std::vector<Element> Element::select_below(const myhtml_tree_node* root, const Selector& selector) {
  std::vector<Element> found;
  detail::for_each_element_below(root, [&](const detail::TreeNode* node) {
    Element element(node);
    if (selector.matches(element)) found.push_back(element);
    // True keeps the walk going to collect further matches; select_first_below returns false to
    // stop it at the first.
    return true;
  });
  return found;
}

std::optional<Element> Element::select_first_below(const myhtml_tree_node* root,
                                                   const Selector& selector) {
  std::optional<Element> found;
  detail::for_each_element_below(root, [&](const detail::TreeNode* node) {
    Element element(node);
    if (!selector.matches(element)) return true;
    found = element;
    return false;
  });
  return found;
}

bool Element::matches(const Selector& selector) const { return selector.matches(*this); }

}  // namespace tarvelin::base::html
