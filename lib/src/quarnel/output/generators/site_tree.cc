/*
 * Builds a tree from the path segments of a session's page URLs and prints it as indented JSON.
 * Each parsed URL is walked down from the root, creating nodes on the way, and its text is stored
 * on the last node. Sizes are filled in only after every page is inserted, and the writer prints
 * them, so the order insert, count, write must hold. Both tree walks use an explicit stack of
 * frames, each holding a node and the index of its next child.
 */
#include "quarnel/output/generators/site_tree.h"

#include <utility>

#include "base/json/json_text_writer.h"
#include "base/url.h"

namespace tarvelin::output {
namespace {

// Paths nest as deep as a URL has segments, so the tree is walked without recursion.
void write_tree(JsonTextWriter& writer, const SiteTreeNode& root) {
  struct Frame {
    const SiteTreeNode* node;
    std::size_t next_child;
  };
  std::vector<Frame> stack;
  auto open = [&](const SiteTreeNode& node) {
    writer.begin_object();
    writer.member("name");
    writer.string_value(node.name);
    writer.member("path");
    writer.string_value(node.path);
    // A leaf gets no "children" member at all; close() repeats the same test so that the array is
    // ended only where it was begun.
    if (!node.children.empty()) {
      writer.member("children");
      writer.begin_array();
    }
    stack.push_back({&node, 0});
  };
  // Members after the children.
  auto close = [&](const SiteTreeNode& node) {
    if (!node.children.empty()) writer.end_array();
    if (node.url) {
      writer.member("url");
      writer.string_value(*node.url);
    }
    writer.member("size");
    writer.uint_value(node.size);
    writer.end_object();
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child < top.node->children.size()) {
      // The index is advanced before open() pushes a frame. That push may move the stack's storage
      // and leave `top` dangling, so the loop continues without touching it again.
      open(top.node->children[top.next_child++]);
      continue;
    }
    // Refers to the tree node, not to the frame, and so stays valid after the pop.
    const SiteTreeNode& done = *top.node;
    stack.pop_back();
    close(done);
  }
}

}  // namespace

SiteTreeNode SiteTreeNode::root() {
  // Built from string objects: assigning the literals trips a false -Wrestrict in g++ 12.
  SiteTreeNode node;
  node.name = std::string("root");
  node.path = std::string(1, '/');
  return node;
}

// The index maps a name to its position in `children`, which stays right because nodes are only
// appended. The returned reference holds until another child is added to this same node.
SiteTreeNode& SiteTreeNode::child(std::string_view name) {
  // children.size() is the position a new node is about to take; for a known name try_emplace
  // changes nothing and returns the existing slot.
  const auto [slot, added] = child_index_.try_emplace(std::string(name), children.size());
  if (added) {
    SiteTreeNode node;
    node.name = std::string(name);
    node.path = path;
    // The root's path already ends in '/', so "blog" below it becomes "/blog" and "a" below that
    // "/blog/a". An empty segment below "/blog" gives "/blog/".
    if (!path.ends_with('/')) node.path += '/';
    node.path += name;
    children.push_back(std::move(node));
  }
  return children[slot->second];
}

void insert_tree_node(SiteTreeNode& node, std::span<const std::string_view> segments,
                      const std::string& url) {
  SiteTreeNode* at = &node;
  // Each step adds only to the children of the node it stands on, never to a list holding that
  // node, so `at` stays valid. With no segments the URL lands on the starting node.
  for (const std::string_view segment : segments) at = &at->child(segment);
  at->url = url;
}

std::uint64_t count_tree_pages(SiteTreeNode& node) {
  // Post-order without recursion: a node's size is summed once all its children have theirs.
  struct Frame {
    SiteTreeNode* node;
    std::size_t next_child;
  };
  std::vector<Frame> stack{{&node, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next_child < top.node->children.size()) {
      stack.push_back({&top.node->children[top.next_child++], 0});
      continue;
    }
    SiteTreeNode& done = *top.node;
    stack.pop_back();
    // Assigned, not added to, so a repeated count gives the same result. A node with a URL and two
    // leaf pages below it gets 1 + 1 + 1 = 3.
    done.size = done.url ? 1 : 0;
    for (const SiteTreeNode& child : done.children) done.size += child.size;
  }
  return node.size;
}

OutputStatus build_site_tree(const SessionPages& pages, std::string& out) {
  SiteTreeNode root = SiteTreeNode::root();
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    const std::optional<base::Url> url = base::Url::parse(entry.page.url);
    // A URL that does not parse is passed over, and the callback still reports success so that the
    // remaining pages are read.
    if (url) insert_tree_node(root, url->path_segments(), entry.page.url);
    return OutputStatus::success();
  });
  if (!status) return status;
  count_tree_pages(root);
  JsonTextWriter writer(JsonLayout::kIndented);
  write_tree(writer, root);
  out = std::move(writer).text();
  return OutputStatus::success();
}

}  // namespace tarvelin::output
