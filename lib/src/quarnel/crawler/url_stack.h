// The URLs of a crawl waiting for dispatch: new ones go to the back and the URL loop takes
// from the back. Links found on pages enter only when they are not already waiting, so the
// stack holds each discovered URL once however many pages link to it: without that, every page
// of a site whose pages list many others (a documentation sidebar) would add its whole list
// again, and the stack would grow with every crawled page. Seeds (the start URL, the URLs of a
// sitemap) enter as they are given.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tarvelin::crawler {

class UrlStack {
 public:
  using const_iterator = std::deque<std::string>::const_iterator;

  UrlStack() = default;
  UrlStack(const UrlStack&) = delete;
  UrlStack& operator=(const UrlStack&) = delete;

  // Appends `url`, also when it is already waiting.
  void push_back(std::string url);
  // Appends `url` unless it is already waiting; true when appended.
  bool push_new(std::string url);
  // Removes the URL at the back and returns it. The stack must not be empty.
  std::string pop_back();
  const std::string& back() const { return urls_.back(); }
  void clear();

  std::size_t size() const noexcept { return urls_.size(); }
  bool empty() const noexcept { return urls_.empty(); }
  bool contains(std::string_view url) const { return waiting_.contains(url); }
  const_iterator begin() const noexcept { return urls_.begin(); }
  const_iterator end() const noexcept { return urls_.end(); }

 private:
  // A deque never moves its elements when it grows or shrinks at its ends, so the set can
  // refer to the texts it holds instead of keeping copies. It refers to the oldest copy of a
  // URL that stands more than once, which is taken last.
  std::deque<std::string> urls_;
  std::unordered_set<std::string_view> waiting_;
};

}  // namespace tarvelin::crawler
