// The URLs of a crawl waiting for dispatch: new ones go to the back and the URL loop takes
// from the back. Links found on pages enter only when they are not already waiting, so the
// stack holds each discovered URL once however many pages link to it: without that, every page
// of a site whose pages list many others (a documentation sidebar) would add its whole list
// again, and the stack would grow with every crawled page. Seeds (the start URL, the URLs of a
// sitemap) enter as they are given.
//
// A page of a million links puts a million URLs here, most of which a page limit never lets
// the crawl take, so each is held compactly: its text in large blocks of text kept as a stack
// themselves, its place in a list, and its number in an open-addressing table of the URLs
// waiting, some sixty bytes a URL in all where a string and a node of a hash set take twice that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::crawler {

class UrlStack {
  struct Entry {
    const char* text;
    std::size_t size;
  };

 public:
  // The URLs waiting, oldest first.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    std::string_view operator*() const noexcept { return {at_->text, at_->size}; }
    const_iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    friend class UrlStack;
    explicit const_iterator(std::deque<Entry>::const_iterator at) : at_(at) {}
    std::deque<Entry>::const_iterator at_;
  };

  UrlStack() = default;
  UrlStack(const UrlStack&) = delete;
  UrlStack& operator=(const UrlStack&) = delete;

  // Appends `url`, also when it is already waiting.
  void push_back(std::string_view url);
  // Appends `url` unless it is already waiting; true when appended.
  bool push_new(std::string_view url);
  // Removes the URL at the back and returns it. The stack must not be empty.
  std::string pop_back();
  // The URL at the back, valid until the stack changes. The stack must not be empty.
  std::string_view back() const noexcept { return text_of(entries_.back()); }
  void clear();

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  bool contains(std::string_view url) const { return find_slot(url).second != 0; }
  const_iterator begin() const noexcept { return const_iterator(entries_.begin()); }
  const_iterator end() const noexcept { return const_iterator(entries_.end()); }

 private:
  // Room for texts: URLs are written one after another and taken off the end again; a URL's
  // text lies in one block.
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  static std::string_view text_of(const Entry& entry) noexcept { return {entry.text, entry.size}; }
  // The table slot where `url` is or would go, and what it holds there: the number of the
  // entry plus one, or 0 for a free slot.
  std::pair<std::size_t, std::uint64_t> find_slot(std::string_view url) const;
  void insert_waiting(std::size_t entry);
  void erase_slot(std::size_t slot);
  void grow_table();
  const char* store_text(std::string_view url);

  std::vector<Block> blocks_;  // each holds a text or more; the last one is being filled
  Block spare_;                // an emptied block, kept for the next one needed
  std::deque<Entry> entries_;  // a deque: growing never copies the list
  // Each URL waiting once, as the number of its oldest entry plus one; linear probing, never
  // more than half full, so that every probe ends soon at a free slot.
  std::vector<std::uint64_t> table_;
  std::size_t waiting_ = 0;
};

}  // namespace tarvelin::crawler
