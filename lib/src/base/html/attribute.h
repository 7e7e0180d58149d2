// The attributes of an element, as the parser stored them.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

struct myhtml_token_attr;

namespace tarvelin::base::html {

// One attribute as parsed: HTML attribute names are in lower case; attributes of SVG and
// MathML elements keep their adjusted case ("viewBox"). `prefix` is "xlink", "xml" or "xmlns"
// for the namespaced attributes of foreign elements ("xlink:href"), otherwise empty.
struct Attribute {
  std::string_view prefix;
  std::string_view name;
  std::string_view value;
};

class AttributeRange {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Attribute;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Attribute;

    iterator() = default;
    Attribute operator*() const noexcept;
    iterator& operator++() noexcept;
    iterator operator++(int) noexcept {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.attr_ == b.attr_;
    }

   private:
    friend class AttributeRange;
    explicit iterator(const myhtml_token_attr* attr) noexcept : attr_(attr) {}
    const myhtml_token_attr* attr_ = nullptr;
  };

  iterator begin() const noexcept { return iterator(first_); }
  iterator end() const noexcept { return iterator(); }
  bool empty() const noexcept { return first_ == nullptr; }

 private:
  friend class Element;
  explicit AttributeRange(const myhtml_token_attr* first) noexcept : first_(first) {}
  const myhtml_token_attr* first_;
};

}  // namespace tarvelin::base::html
