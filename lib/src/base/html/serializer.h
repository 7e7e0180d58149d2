// Internal: HTML serialisation of myhtml subtrees (the HTML Standard's fragment serialisation
// algorithm), iterative so that depth never matters.
#pragma once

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
// Appends the serialisation of the element `node` itself and its subtree.
void serialize_element(const TreeNode* node, std::string& out);

}  // namespace tarvelin::base::html::detail
