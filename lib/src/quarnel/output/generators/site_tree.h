// "tree_graph.json" of the HTML folder's visualizations: the session's pages as a tree of URL
// path segments under a root named "root".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarnel/output/output_status.h"
#include "quarnel/output/session_pages.h"

namespace tarvelin::output {

struct SiteTreeNode {
  std::string name;
  std::string path;
  std::vector<SiteTreeNode> children;  // in order of first insertion
  std::optional<std::string> url;      // the last page whose path ends here
  std::uint64_t size = 0;              // nodes of this subtree that carry a URL

  // The root: name "root", path "/".
  static SiteTreeNode root();
  // The child named `name` (exact text), created at the end of the children when missing.
  SiteTreeNode& child(std::string_view name);

 private:
  std::unordered_map<std::string, std::size_t> child_index_;
};

// Walks down from `node` along `segments`, creating missing nodes, and sets the URL of the
// node reached (replacing an earlier one).
void insert_tree_node(SiteTreeNode& node, std::span<const std::string_view> segments,
                      const std::string& url);

// Sets the size of every node of the subtree and returns the node's own.
std::uint64_t count_tree_pages(SiteTreeNode& node);

// The file's pretty-printed text in `out`: every page whose URL parses, placed by the segments
// of its path (empty ones kept; the query and fragment play no part). Only reading the session
// can fail.
OutputStatus build_site_tree(const SessionPages& pages, std::string& out);

}  // namespace tarvelin::output
