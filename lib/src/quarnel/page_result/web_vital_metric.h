// One estimated web-vitals metric of a page and its rating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// Ranked 0, 1, 2 in declaration order.
enum class VitalRating : std::uint8_t { kGood, kNeedsImprovement, kPoor };

// The JSON form: "Good", "NeedsImprovement", "Poor".
constexpr std::string_view vital_rating_name(VitalRating rating) noexcept {
  switch (rating) {
    case VitalRating::kGood:
      return "Good";
    case VitalRating::kNeedsImprovement:
      return "NeedsImprovement";
    case VitalRating::kPoor:
      return "Poor";
  }
  return "Poor";
}

struct WebVitalMetric {
  std::string name;  // display name, "Largest Contentful Paint"
  double value = 0.0;
  VitalRating rating = VitalRating::kGood;
  std::vector<WarningOutput> issues;  // in the order found; duplicates stay
  // Issues found past `issues` that were not built for want of room in the page's stored
  // result: the fitting counts them as left out. Never stored.
  std::size_t issues_not_built = 0;

  friend bool operator==(const WebVitalMetric&, const WebVitalMetric&) = default;
};

}  // namespace tarvelin
