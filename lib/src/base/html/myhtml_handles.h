// Internal: owning handles for myhtml's parser and tree objects.
#pragma once

#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <memory>

namespace tarvelin::base::html::detail {

struct MyhtmlDeleter {
  void operator()(myhtml_t* myhtml) const noexcept { myhtml_destroy(myhtml); }
};
struct MyhtmlTreeDeleter {
  void operator()(myhtml_tree_t* tree) const noexcept { myhtml_tree_destroy(tree); }
};

using MyhtmlTreePtr = std::unique_ptr<myhtml_tree_t, MyhtmlTreeDeleter>;

}  // namespace tarvelin::base::html::detail
