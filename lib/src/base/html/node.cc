/*
 * Classifies tree nodes, steps between them and gathers text, all over the parser's own links.
 * Single steps turn a null link into an empty optional. The two deep traversals, text() and
 * walk_below(), loop instead of recursing, so nesting depth does not use up the call stack. The
 * visitor's return value from enter() steers walk_below(), and each element it enters is later
 * left exactly once.
 */
#include "base/html/node.h"

#include "base/html/element.h"
#include "base/html/tree_walk.h"

namespace tarvelin::base::html {

NodeKind Node::kind() const noexcept {
  if (detail::is_text_node(node_)) return NodeKind::text;
  if (detail::is_comment_node(node_)) return NodeKind::comment;
  if (detail::is_doctype_node(node_)) return NodeKind::doctype;
  if (detail::is_document_node(node_)) return NodeKind::document;
  // Whatever none of the tests above recognises counts as an element, so a new kind of node needs
  // its test before this line.
  return NodeKind::element;
}

std::string_view Node::data() const noexcept {
  if (!detail::is_text_node(node_) && !detail::is_comment_node(node_)) return {};
  return detail::node_data(node_);
}

std::optional<Element> Node::as_element() const noexcept {
  if (!is_element()) return std::nullopt;
  return Element(node_);
}

std::optional<Node> Node::parent() const noexcept {
  if (node_->parent == nullptr) return std::nullopt;
  return Node(node_->parent);
}

std::optional<Element> Node::parent_element() const noexcept {
  const detail::TreeNode* parent = node_->parent;
  // The <html> element has the document node as its parent, so it gets no value here although
  // parent() gives one.
  if (parent == nullptr || !detail::is_element_node(parent)) return std::nullopt;
  return Element(parent);
}

std::optional<Node> Node::first_child() const noexcept {
  if (node_->child == nullptr) return std::nullopt;
  return Node(node_->child);
}

std::optional<Node> Node::last_child() const noexcept {
  if (node_->last_child == nullptr) return std::nullopt;
  return Node(node_->last_child);
}

std::optional<Node> Node::next_sibling() const noexcept {
  if (node_->next == nullptr) return std::nullopt;
  return Node(node_->next);
}

std::optional<Node> Node::previous_sibling() const noexcept {
  if (node_->prev == nullptr) return std::nullopt;
  return Node(node_->prev);
}

NodeRange Node::children() const noexcept { return NodeRange(node_->child); }

NodeRange::iterator& NodeRange::iterator::operator++() noexcept {
  // Must not be called at the end of the range, where node_ is null.
  node_ = node_->next;
  return *this;
}

std::string Node::text() const {
  if (detail::is_text_node(node_)) return std::string(detail::node_data(node_));
  std::string out;
  for (const detail::TreeNode* node = node_->child; node != nullptr;
       node = detail::next_in_subtree(node, node_)) {
    // Comments add nothing, and runs are joined without a separator: <p>a<b>b</b></p> gives "ab".
    if (detail::is_text_node(node)) out.append(detail::node_data(node));
  }
  return out;
}

void Node::walk_below(NodeVisitor& visitor) const {
  const detail::TreeNode* const root = node_;
  const detail::TreeNode* node = root->child;
  while (node != nullptr) {
    if (detail::is_text_node(node)) {
      visitor.text(detail::node_data(node));
    } else if (detail::is_comment_node(node)) {
      visitor.comment();
    } else if (detail::is_element_node(node)) {
      const Element element(node);
      // When enter() refuses, the children are skipped and leave() is not called for this element.
      if (visitor.enter(element)) {
        if (node->child != nullptr) {
          node = node->child;
          continue;
        }
        // An entered element without children is left at once, because the climb below only leaves
        // parents.
        visitor.leave(element);
      }
    }
    // Climb out of every element whose children are done; only entered ones have any here.
    while (node->next == nullptr) {
      node = node->parent;
      // Tested before leave(), so the root is never reported. With <div><p>x</p></div> below it,
      // the calls are enter div, enter p, text, leave p, leave div, and then the climb reaches the
      // root and ends the walk.
      if (node == root) return;
      visitor.leave(Element(node));
    }
    node = node->next;
  }
}

}  // namespace tarvelin::base::html
