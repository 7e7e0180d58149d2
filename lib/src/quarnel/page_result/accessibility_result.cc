/*
 * Implements the text type of violations, which either views text that outlives it or owns a heap
 * copy, and the by-value comparison of violations. The top bit of the stored size tells the two
 * apart, so copying, moving and destroying all go by it.
 */
#include "quarnel/page_result/accessibility_result.h"

#include <cstring>
#include <memory>
#include <utility>

namespace tarvelin {

ViolationText::ViolationText(std::string_view text) {
  char* own = new char[text.size()];
  if (!text.empty()) std::memcpy(own, text.data(), text.size());
  data_ = own;
  // Even an empty text gets a block and the mark, so the destructor frees it.
  size_ = text.size() | kOwned;
}

ViolationText ViolationText::fixed(std::string_view text) noexcept {
  ViolationText fixed;
  fixed.data_ = text.data();
  fixed.size_ = text.size();
  return fixed;
}

ViolationText::ViolationText(const ViolationText& other) {
  if (other.owned()) {
    *this = ViolationText(other.view());
  } else {
    data_ = other.data_;
    size_ = other.size_;
  }
}

ViolationText::ViolationText(ViolationText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// The parameter is already a copy or a moved value; after the swap its destructor frees the old
// block, which also makes self-assignment harmless.
ViolationText& ViolationText::operator=(ViolationText other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

ViolationText::~ViolationText() {
  if (owned()) delete[] data_;
}

namespace {

// Both null, or both set to equal values.
template <typename T>
bool same_value(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  return a && b ? *a == *b : a == b;
}

}  // namespace

bool operator==(const AccessibilityViolation& a, const AccessibilityViolation& b) {
  return a.key == b.key && a.guideline == b.guideline && same_value(a.link, b.link) &&
         a.element == b.element && same_value(a.location, b.location) && a.message == b.message;
}

}  // namespace tarvelin
