// The accessibility section of a page: its violations and a score from 0 to 100.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// A position in the page source.
struct ViolationLocation {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string xpath;

  friend bool operator==(const ViolationLocation&, const ViolationLocation&) = default;
};

// A text of a violation: a view of text that lives as long as the program (a check's fixed
// rule table), or a copy of its own. Sixteen bytes and no heap block for the fixed texts: a
// page of many links can hold hundreds of thousands of violations that repeat a few texts.
class ViolationText {
 public:
  ViolationText() noexcept = default;
  // A copy of `text`.
  ViolationText(std::string_view text);
  ViolationText(const std::string& text) : ViolationText(std::string_view(text)) {}
  ViolationText(const char* text) : ViolationText(std::string_view(text)) {}
  // A view of `text`, which must outlive every copy of the result.
  static ViolationText fixed(std::string_view text) noexcept;

  ViolationText(const ViolationText& other);
  ViolationText(ViolationText&& other) noexcept;
  ViolationText& operator=(ViolationText other) noexcept;
  ~ViolationText();

  std::string_view view() const noexcept { return {data_, size_ & ~kOwned}; }
  operator std::string_view() const noexcept { return view(); }

  friend bool operator==(const ViolationText& a, const ViolationText& b) noexcept {
    return a.view() == b.view();
  }

 private:
  // The top bit of the size marks a copy of its own; no text comes near that length.
  static constexpr std::size_t kOwned = ~(~std::size_t{0} >> 1);

  bool owned() const noexcept { return (size_ & kOwned) != 0; }

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// One finding. No check sets `link` or `location`: each is a pointer, null when absent, so that
// the many violations of a large page do not carry an empty text's and a position's room.
struct AccessibilityViolation {
  ViolationText key;        // an acc.* issue key
  ViolationText guideline;  // the WCAG success criterion, "WCAG 1.1.1"
  std::shared_ptr<const std::string> link;
  std::string element;  // the offending element as HTML, or a fixed text
  std::shared_ptr<const ViolationLocation> location;
  ViolationText message;

  // Links and locations compare by value: two apart but equal are the same.
  friend bool operator==(const AccessibilityViolation& a, const AccessibilityViolation& b);
};

struct AccessibilityResult {
  std::vector<AccessibilityViolation> violations;  // in the order of detection
  double score = 100.0;
  // Violations the check found but did not build, for want of room in the page's stored
  // result; fitting counts them with those it leaves out. Not stored.
  std::size_t violations_not_built = 0;

  friend bool operator==(const AccessibilityResult&, const AccessibilityResult&) = default;
};

}  // namespace tarvelin
