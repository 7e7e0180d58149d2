// The accessibility section of a page: its violations and a score from 0 to 100.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

// A position in the page source.
struct ViolationLocation {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string xpath;

  friend bool operator==(const ViolationLocation&, const ViolationLocation&) = default;
};

struct AccessibilityViolation {
  std::string key;        // an acc.* issue key
  std::string guideline;  // the WCAG success criterion, "WCAG 1.1.1"
  std::optional<std::string> link;
  std::string element;  // the offending element as HTML, or a fixed text
  std::optional<ViolationLocation> location;
  std::string message;

  friend bool operator==(const AccessibilityViolation&, const AccessibilityViolation&) = default;
};

struct AccessibilityResult {
  std::vector<AccessibilityViolation> violations;  // in the order of detection
  double score = 100.0;

  friend bool operator==(const AccessibilityResult&, const AccessibilityResult&) = default;
};

}  // namespace tarvelin
