// Walking the nodes of a parsed page in document order, for the extraction steps that visit
// every element once instead of running one query per element kind.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "base/html/element.h"
#include "base/html/node.h"

namespace tarvelin {

// Visits the nodes below `root` (not `root` itself) in document order; `enter(node)` returns
// whether to go into the node's children, and `leave(node)` is called after the children of
// every node that `enter` returned true for (at once when it has none), for visits that keep a
// scope per element. Iterative, so deep documents cannot exhaust the stack.
template <typename Enter, typename Leave>
void walk_below(const base::html::Node& root, Enter&& enter, Leave&& leave) {
  std::optional<base::html::Node> current = root.first_child();
  while (current) {
    if (enter(std::as_const(*current))) {
      if (std::optional<base::html::Node> child = current->first_child()) {
        current = child;
        continue;
      }
      leave(std::as_const(*current));
    }
    while (!current->next_sibling()) {
      current = current->parent();
      if (*current == root) return;
      leave(std::as_const(*current));
    }
    current = current->next_sibling();
  }
}

// The same walk for visits that need no leave.
template <typename Visit>
void walk_below(const base::html::Node& root, Visit&& visit) {
  walk_below(root, visit, [](const base::html::Node&) {});
}

// Visits the elements and text nodes below `root` in document order through
// Node::walk_below: enter(element) returns whether to go into the element's children,
// leave(element) follows the children of each element entered, text(data) gets each text
// node's data. Comments and doctypes are passed over.
template <typename Enter, typename Leave, typename Text>
void walk_elements_and_text(const base::html::Node& root, Enter&& enter, Leave&& leave,
                            Text&& text) {
  struct Visitor final : base::html::NodeVisitor {
    Visitor(Enter& enter, Leave& leave, Text& text)
        : on_enter(enter), on_leave(leave), on_text(text) {}
    bool enter(const base::html::Element& element) override { return on_enter(element); }
    void leave(const base::html::Element& element) override { on_leave(element); }
    void text(std::string_view data) override { on_text(data); }
    Enter& on_enter;
    Leave& on_leave;
    Text& on_text;
  };
  Visitor visitor(enter, leave, text);
  root.walk_below(visitor);
}

}  // namespace tarvelin
