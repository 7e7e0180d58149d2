// An element of a parsed HTML document: name, attributes, serialisation and selector queries
// over its descendants.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/attribute.h"
#include "base/html/node.h"

namespace tarvelin::base::html {

class Selector;

class Element : public Node {
 public:
  // The local name: lower case for HTML elements ("div", "astro-island"), the adjusted case
  // for SVG and MathML ("foreignObject").
  std::string_view name() const noexcept;
  // True for elements in the HTML namespace, false inside <svg> and <math>.
  bool is_html() const noexcept;

  // The value of the attribute with that name (a prefixed one as "xlink:href"); names compare
  // ASCII-case-insensitively on HTML elements, exactly on others. An attribute without a value
  // has the empty value.
  std::optional<std::string_view> attr(std::string_view name) const noexcept;
  bool has_attr(std::string_view name) const noexcept { return attr(name).has_value(); }
  // All attributes in the order of the markup (duplicates were dropped by the parser).
  AttributeRange attributes() const noexcept;

  // The HTML serialisation of the children, as a browser's innerHTML: text below script,
  // style, xmp, iframe, noembed, noframes and plaintext is written raw, other text escapes
  // "&", "<", ">" and U+00A0.
  std::string inner_html() const;
  // The children serialised with their own text always escaped ("&amp;", "&lt;", "&gt;",
  // "&nbsp;"), also when this element is a script or style element: the form in which inline
  // scripts are judged. Text deeper down follows the rule of inner_html().
  std::string escaped_inner_html() const;
  // The element itself and its children, as a browser's outerHTML.
  std::string outer_html() const;

  // The descendants (not this element) that match, in document order. Ancestors of this
  // element still count for combinators: "body p" finds the p elements under a div in body.
  std::vector<Element> select(const Selector& selector) const;
  std::optional<Element> select_first(const Selector& selector) const;
  bool matches(const Selector& selector) const;

 private:
  explicit Element(const myhtml_tree_node* node) noexcept : Node(node) {}
  // The queries over the subtree of any node, shared with Document.
  static std::vector<Element> select_below(const myhtml_tree_node* root, const Selector& selector);
  static std::optional<Element> select_first_below(const myhtml_tree_node* root,
                                                   const Selector& selector);
  friend class Node;
  friend class ElementIndex;
  friend class Document;
  friend class Selector;
};

}  // namespace tarvelin::base::html
