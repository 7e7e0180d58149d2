// The links a page task found, for the URL loop to admit, in the order they were found.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::crawler {

// The texts lie back to back in one buffer. A page may hold hundreds of thousands of links: as
// strings of their own they take some 80 bytes each, scattered over the heap the page's
// analysis used, where they keep memory resident that could otherwise go back to the system;
// here they take their length and eight bytes.
class FoundLinks {
 public:
  FoundLinks() = default;
  // The links of `links` in their order.
  FoundLinks(const std::vector<std::string>& links) {  // NOLINT: a list of links is one
    for (const std::string& link : links) push_back(link);
  }

  // Room for `count` links of `bytes` bytes in all.
  void reserve(std::size_t count, std::size_t bytes) {
    ends_.reserve(count);
    text_.reserve(bytes);
  }
  void push_back(std::string_view link) {
    text_ += link;
    ends_.push_back(text_.size());
  }

  // Drops every link and gives their memory back (assigning an empty list would keep the
  // buffer of the text).
  void release() noexcept {
    std::string().swap(text_);
    std::vector<std::size_t>().swap(ends_);
  }

  std::size_t size() const noexcept { return ends_.size(); }
  bool empty() const noexcept { return ends_.empty(); }
  std::string_view operator[](std::size_t index) const {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;  // where each link's text ends
};

}  // namespace tarvelin::crawler
