// Internal: HTML serialisation of myhtml subtrees (the HTML Standard's fragment serialisation
// algorithm), iterative so that depth never matters.
#pragma once

#include <cstddef>
#include <string>

#include "base/html/tree_walk.h"

namespace tarvelin::base::html::detail {

// How the direct text children of the serialised node are written.
enum class OwnText {
  by_parent,      // raw below script, style and the other raw-text elements, else escaped
  always_escape,  // escaped whatever the node is
};

// Appends the serialisation of the children of `node`.
void serialize_children(const TreeNode* node, OwnText own_text, std::string& out);
// The length in bytes of what serialize_children would append.
std::size_t serialized_children_size(const TreeNode* node, OwnText own_text);
// Appends the serialisation of the element `node` itself and its subtree.
void serialize_element(const TreeNode* node, std::string& out);

}  // namespace tarvelin::base::html::detail
