// A read-mostly map from texts to values, kept in the byte order of its texts: all texts in one
// block and one array of entries, so a map of many short texts costs two allocations rather
// than two per entry, and copies and walks stay cheap.
//
// It is filled in order (append) or from a list, and then read: iterated in text order or
// searched. Iteration yields pairs of a view of the text and the value; the views are valid
// while the map lives unchanged.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/default_init_allocator.h"
#include "base/packed_bytes.h"

namespace tarvelin::base {

template <typename Value>
class TextMap {
  struct Entry {
    std::size_t offset;
    std::size_t size;
    Value value;
  };

 public:
  using value_type = std::pair<std::string_view, Value>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TextMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    const_iterator() = default;
    value_type operator*() const noexcept { return map_->at(index_); }
    value_type operator[](difference_type n) const noexcept { return map_->at(index_ + n); }
    const_iterator& operator++() noexcept {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator old = *this;
      ++index_;
      return old;
    }
    const_iterator& operator--() noexcept {
      --index_;
      return *this;
    }
    const_iterator operator--(int) noexcept {
      const_iterator old = *this;
      --index_;
      return old;
    }
    const_iterator& operator+=(difference_type n) noexcept {
      index_ += n;
      return *this;
    }
    const_iterator& operator-=(difference_type n) noexcept {
      index_ -= n;
      return *this;
    }
    friend const_iterator operator+(const_iterator it, difference_type n) noexcept {
      return it += n;
    }
    friend const_iterator operator+(difference_type n, const_iterator it) noexcept {
      return it += n;
    }
    friend const_iterator operator-(const_iterator it, difference_type n) noexcept {
      return it -= n;
    }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) noexcept {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) noexcept {
      return a.index_ <=> b.index_;
    }

   private:
    friend class TextMap;
    const_iterator(const TextMap* map, std::size_t index) noexcept : map_(map), index_(index) {}
    const TextMap* map_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;

  TextMap() = default;

  // From entries in any order; of entries with equal texts the first is kept.
  TextMap(std::initializer_list<value_type> entries) {
    std::vector<value_type> sorted(entries);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i == 0 || sorted[i].first != sorted[i - 1].first)
        append(sorted[i].first, sorted[i].second);
    }
  }

  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, entries_.size()); }

  // The value of `text`, or null when the map does not hold it.
  const Value* find(std::string_view text) const noexcept {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), text,
        [&](const Entry& entry, std::string_view wanted) { return text_of(entry) < wanted; });
    if (found == entries_.end() || text_of(*found) != text) return nullptr;
    return &found->value;
  }

  void reserve(std::size_t entries, std::size_t text_bytes) {
    entries_.reserve(entries);
    texts_.reserve(text_bytes);
  }

  // Adds an entry whose text sorts after every text the map holds.
  void append(std::string_view text, Value value) {
    append_joined(std::span<const std::string_view>(&text, 1), ' ', std::move(value));
  }

  // The same for the text made of `pieces` with `separator` between them.
  void append_joined(std::span<const std::string_view> pieces, char separator, Value value) {
    // The text grows once and the pieces are copied in: maps of many short n-grams are built
    // piece by piece, and a string's append per piece costs more than the copy.
    const std::size_t offset = texts_.size();
    std::size_t size = pieces.empty() ? 0 : pieces.size() - 1;
    for (const std::string_view piece : pieces) size += piece.size();
    texts_.resize(offset + size);
    char* out = texts_.data() + offset;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) *out++ = separator;
      copy_bytes(out, pieces[i].data(), pieces[i].size());
      out += pieces[i].size();
    }
    entries_.push_back({offset, size, std::move(value)});
    assert(entries_.size() == 1 ||
           text_of(entries_[entries_.size() - 2]) < text_of(entries_.back()));
  }

  void clear() noexcept {
    entries_.clear();
    texts_.clear();
  }

  friend bool operator==(const TextMap& a, const TextMap& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  std::string_view text_of(const Entry& entry) const noexcept {
    return std::string_view(texts_.data() + entry.offset, entry.size);
  }
  value_type at(std::size_t index) const noexcept {
    const Entry& entry = entries_[index];
    return {text_of(entry), entry.value};
  }

  // Growing the block leaves the new bytes unset: append writes every one.
  std::vector<char, DefaultInitAllocator<char>> texts_;
  std::vector<Entry> entries_;
};

}  // namespace tarvelin::base
