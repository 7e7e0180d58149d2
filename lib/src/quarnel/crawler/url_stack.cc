#include "quarnel/crawler/url_stack.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace tarvelin::crawler {
namespace {

// Large enough that a block holds thousands of URLs, small enough that the one kept empty
// costs little.
constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kFirstTableSlots = 64;

std::size_t hash_of(std::string_view url) noexcept { return std::hash<std::string_view>()(url); }

}  // namespace

std::pair<std::size_t, std::uint64_t> UrlStack::find_slot(std::string_view url) const {
  if (table_.empty()) return {0, 0};
  const std::size_t mask = table_.size() - 1;
  for (std::size_t slot = hash_of(url) & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = table_[slot];
    if (held == 0 || text_of(entries_[held - 1]) == url) return {slot, held};
  }
}

void UrlStack::grow_table() {
  std::vector<std::uint64_t> old = std::exchange(
      table_, std::vector<std::uint64_t>(std::max(kFirstTableSlots, 2 * table_.size()), 0));
  const std::size_t mask = table_.size() - 1;
  for (const std::uint64_t held : old) {
    if (held == 0) continue;
    std::size_t slot = hash_of(text_of(entries_[held - 1])) & mask;
    while (table_[slot] != 0) slot = (slot + 1) & mask;
    table_[slot] = held;
  }
}

void UrlStack::insert_waiting(std::size_t entry) {
  if (2 * (waiting_ + 1) > table_.size()) grow_table();
  const auto [slot, held] = find_slot(text_of(entries_[entry]));
  if (held != 0) return;  // an older copy waits already and stays the one the table names
  table_[slot] = entry + 1;
  ++waiting_;
}

// Linear probing without markers for removed slots: the entries after the freed slot that
// could no longer be found move back into it.
void UrlStack::erase_slot(std::size_t slot) {
  const std::size_t mask = table_.size() - 1;
  table_[slot] = 0;
  --waiting_;
  for (std::size_t next = (slot + 1) & mask; table_[next] != 0; next = (next + 1) & mask) {
    const std::size_t home = hash_of(text_of(entries_[table_[next] - 1])) & mask;
    // Moves back when its home does not lie in the cyclic range (slot, next].
    const bool home_after_slot =
        slot <= next ? (home > slot && home <= next) : (home > slot || home <= next);
    if (home_after_slot) continue;
    table_[slot] = std::exchange(table_[next], 0);
    slot = next;
  }
}

const char* UrlStack::store_text(std::string_view url) {
  // An empty text needs no room, and no block holds only empty texts.
  if (url.empty()) return nullptr;
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < url.size()) {
    Block block = std::exchange(spare_, Block());
    if (block.capacity < url.size()) {
      block.capacity = std::max(kBlockBytes, url.size());
      block.bytes = std::make_unique<char[]>(block.capacity);
    }
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  char* text = block.bytes.get() + block.used;
  std::memcpy(text, url.data(), url.size());
  block.used += url.size();
  return text;
}

void UrlStack::push_back(std::string_view url) {
  entries_.push_back(Entry{store_text(url), url.size()});
  insert_waiting(entries_.size() - 1);
}

bool UrlStack::push_new(std::string_view url) {
  if (contains(url)) return false;
  push_back(url);
  return true;
}

std::string UrlStack::pop_back() {
  const std::size_t entry = entries_.size() - 1;
  std::string url(text_of(entries_[entry]));
  // Only the copy the table names takes the URL out of it; an older copy still waits.
  if (const auto [slot, held] = find_slot(url); held == entry + 1) erase_slot(slot);
  entries_.pop_back();
  // The text was the last one written, at the end of the last block. A block it leaves empty
  // is kept for the next one needed, so that taking and adding URLs at a block's edge does not
  // allocate and free a block each time.
  if (!url.empty()) {
    Block& last = blocks_.back();
    last.used -= url.size();
    if (last.used == 0) {
      if (last.capacity == kBlockBytes) spare_ = std::move(last);
      blocks_.pop_back();
    }
  }
  return url;
}

void UrlStack::clear() {
  entries_.clear();
  blocks_.clear();
  spare_ = Block();
  table_.clear();
  waiting_ = 0;
}

}  // namespace tarvelin::crawler
