// Building the entries of one list of a page's result within the room its section has.
//
// A check that makes an entry per element of a page (a violation per image, a record per
// script) builds each such list within the room its section of the page's stored result has
// when the check begins, and only counts the entries past it: built first and fitted after, the
// entries of a large page take many times its size in memory. The room only shrinks before the
// list is fitted, and fitting keeps a list's entries up to the first that does not fit; so the
// entries built are all that fitting can keep, and fitting them, with the count of those not
// built, gives exactly what fitting every entry would have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarvelin {

class EntryRoom {
 public:
  // No bound: every entry is built.
  EntryRoom() noexcept = default;
  explicit EntryRoom(std::uint64_t room) noexcept : left_(room) {}

  // Whether entries are still built: once one did not fit, none after it is.
  bool open() const noexcept { return open_; }
  // Takes `bytes`, an entry's stored size with all its copies, while the list is open and they
  // fit; otherwise closes the list and counts the entry as not built.
  bool take(std::uint64_t bytes) noexcept {
    if (open_ && bytes <= left_) {
      left_ -= bytes;
      return true;
    }
    open_ = false;
    ++not_built_;
    return false;
  }
  // Takes the stored size `cost()` gives of an entry while the list is open, and counts the
  // entry as not built without calling `cost` once it is closed; whether the entry is kept.
  template <typename Cost>
  bool keep(Cost&& cost) {
    if (!open_) {
      ++not_built_;
      return false;
    }
    return take(cost());
  }
  // Counts `count` entries as not built without looking at them, for a list that is closed.
  void skip(std::size_t count = 1) noexcept { not_built_ += count; }
  // The entries not built.
  std::size_t not_built() const noexcept { return not_built_; }
  // The bytes still free while the list is open.
  std::uint64_t left() const noexcept { return left_; }

 private:
  std::uint64_t left_ = std::numeric_limits<std::uint64_t>::max();
  std::size_t not_built_ = 0;
  bool open_ = true;
};

}  // namespace tarvelin
