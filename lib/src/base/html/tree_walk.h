// Internal: reading myhtml's tree nodes and walking subtrees in document order without
// recursion. Only the .cc files of base/html include this header (it pulls in myhtml's).
#pragma once

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <string_view>

namespace tarvelin::base::html::detail {

using TreeNode = myhtml_tree_node_t;

inline bool is_text_node(const TreeNode* node) noexcept { return node->tag_id == MyHTML_TAG__TEXT; }
inline bool is_comment_node(const TreeNode* node) noexcept {
  return node->tag_id == MyHTML_TAG__COMMENT;
}
inline bool is_doctype_node(const TreeNode* node) noexcept {
  return node->tag_id == MyHTML_TAG__DOCTYPE;
}
inline bool is_document_node(const TreeNode* node) noexcept {
  return node->tag_id == MyHTML_TAG__UNDEF;
}
inline bool is_element_node(const TreeNode* node) noexcept {
  return !is_text_node(node) && !is_comment_node(node) && !is_doctype_node(node) &&
         !is_document_node(node);
}
inline bool is_html_namespace(const TreeNode* node) noexcept {
  return node->ns == MyHTML_NAMESPACE_HTML;
}

// The character data of a text or comment node.
inline std::string_view node_data(const TreeNode* node) noexcept {
  if (node->token == nullptr || node->token->str.data == nullptr) return {};
  return {node->token->str.data, node->token->str.length};
}

// The local name of an element as the tree stores it.
inline std::string_view element_name(const TreeNode* node) noexcept {
  std::size_t length = 0;
  const char* name = myhtml_tag_name_by_id(node->tree, node->tag_id, &length);
  return name ? std::string_view(name, length) : std::string_view();
}

inline const myhtml_token_attr_t* first_attribute(const TreeNode* node) noexcept {
  return node->token ? node->token->attr_first : nullptr;
}

inline std::string_view attribute_name(const myhtml_token_attr_t* attr) noexcept {
  return attr->key.data ? std::string_view(attr->key.data, attr->key.length) : std::string_view();
}
inline std::string_view attribute_value(const myhtml_token_attr_t* attr) noexcept {
  return attr->value.data ? std::string_view(attr->value.data, attr->value.length)
                          : std::string_view();
}
// "xlink", "xml" or "xmlns" for the namespaced attributes of foreign content, else empty.
inline std::string_view attribute_prefix(const myhtml_token_attr_t* attr) noexcept {
  switch (attr->ns) {
    case MyHTML_NAMESPACE_XLINK:
      return "xlink";
    case MyHTML_NAMESPACE_XML:
      return "xml";
    case MyHTML_NAMESPACE_XMLNS:
      return attribute_name(attr) == "xmlns" ? std::string_view() : std::string_view("xmlns");
    default:
      return {};
  }
}

// The node after `node` in document order inside the subtree of `root` (root excluded), or
// null at the end of that subtree. With `skip_children` the walk does not enter `node`.
inline const TreeNode* next_in_subtree(const TreeNode* node, const TreeNode* root,
                                       bool skip_children = false) noexcept {
  if (!skip_children && node->child) return node->child;
  while (node != root) {
    if (node->next) return node->next;
    node = node->parent;
  }
  return nullptr;
}

// Calls visit(element) for each element below `root` in document order while it returns true.
template <typename Visit>
void for_each_element_below(const TreeNode* root, Visit&& visit) {
  for (const TreeNode* node = root->child; node != nullptr; node = next_in_subtree(node, root)) {
    if (is_element_node(node) && !visit(node)) return;
  }
}

}  // namespace tarvelin::base::html::detail
