// Handles to the nodes of a parsed HTML document and the navigation between them.
//
// A Node or Element is a small copyable handle into its Document's tree. It stays valid as long
// as that Document lives (moving the Document keeps it valid) and must not be used after.
// Every walk over a subtree is iterative, so arbitrarily deep trees cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

struct myhtml_tree_node;

namespace tarvelin::base::html {

class Element;

enum class NodeKind {
  document,
  element,
  text,
  comment,
  doctype,
};

class NodeRange;

// Called back by Node::walk_below for the elements, text nodes and comments below a node.
class NodeVisitor {
 public:
  // Whether to go into the element's children.
  virtual bool enter(const Element& element) = 0;
  // After the children of each element that enter() went into (at once when it has none).
  virtual void leave(const Element& element) = 0;
  virtual void text(std::string_view data) = 0;
  // For each comment, for visits that count every node.
  virtual void comment() {}

 protected:
  ~NodeVisitor() = default;
};

class Node {
 public:
  NodeKind kind() const noexcept;
  bool is_element() const noexcept { return kind() == NodeKind::element; }
  bool is_text() const noexcept { return kind() == NodeKind::text; }
  // The character data of a text or comment node; empty for every other node.
  std::string_view data() const noexcept;
  std::optional<Element> as_element() const noexcept;

  std::optional<Node> parent() const noexcept;
  // The nearest ancestor that is an element; none under the document node.
  std::optional<Element> parent_element() const noexcept;
  std::optional<Node> first_child() const noexcept;
  std::optional<Node> last_child() const noexcept;
  std::optional<Node> next_sibling() const noexcept;
  std::optional<Node> previous_sibling() const noexcept;
  // The child nodes in document order: elements, text, comments.
  NodeRange children() const noexcept;

  // The contents of all text nodes below this node in document order, concatenated without
  // separators and untrimmed; text inside script and style counts, comments do not.
  std::string text() const;

  // Visits the elements, text nodes and comments below this node (not the node itself) in
  // document order; doctypes are passed over. One call per node instead of the several
  // navigation calls of a walk written with the methods above.
  void walk_below(NodeVisitor& visitor) const;

  friend bool operator==(const Node& a, const Node& b) noexcept { return a.node_ == b.node_; }

 protected:
  explicit Node(const myhtml_tree_node* node) noexcept : node_(node) {}
  const myhtml_tree_node* node_;

  friend class Document;
  friend class ElementIndex;
  friend class NodeRange;
  friend class Selector;
  friend struct NodeHash;
};

// Hashes a node by identity, for sets and maps of the nodes of one document.
struct NodeHash {
  std::size_t operator()(const Node& node) const noexcept {
    return std::hash<const void*>()(node.node_);
  }
};

class NodeRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Node;

    iterator() = default;
    Node operator*() const noexcept { return Node(node_); }
    iterator& operator++() noexcept;
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.node_ == b.node_;
    }

   private:
    friend class NodeRange;
    explicit iterator(const myhtml_tree_node* node) noexcept : node_(node) {}
    const myhtml_tree_node* node_ = nullptr;
  };

  iterator begin() const noexcept { return iterator(first_); }
  iterator end() const noexcept { return iterator(); }
  bool empty() const noexcept { return first_ == nullptr; }

 private:
  friend class Node;
  explicit NodeRange(const myhtml_tree_node* first) noexcept : first_(first) {}
  const myhtml_tree_node* first_;
};

}  // namespace tarvelin::base::html
