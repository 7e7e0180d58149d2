// The analyzer categories: the ids an audit profile enables and the checks ask for.
#pragma once

#include <cstdint>

namespace tarvelin {

// A category id, 0 to 20. Profiles and the stored settings name categories by these numbers.
using AnalyzerCategory = std::uint8_t;

inline constexpr AnalyzerCategory kCategoryCount = 21;

// The categories by name, with their ids. Where several ids gate the same check (the link step,
// the metadata and the content analyzers), the check runs when any of them is enabled; the
// numbered names tell those ids apart. Two ids gate nothing.
enum class Category : AnalyzerCategory {
  kLinks = 0,
  kMetadata = 1,
  kLinks2 = 2,
  kMetadata2 = 3,
  kMetadata3 = 4,
  kContent = 5,
  kContent2 = 6,
  kContent3 = 7,
  kReserved8 = 8,
  kLinks3 = 9,
  kPerformance = 10,
  kJavaScript = 11,
  kReserved12 = 12,
  kMobile = 13,
  kSecurity = 14,
  kStructuredData = 15,
  kInternationalization = 16,
  kWebVitals = 17,
  kExternalLinks = 18,
  kUrl = 19,
  kAiReadiness = 20,
};

constexpr AnalyzerCategory category_id(Category category) noexcept {
  return static_cast<AnalyzerCategory>(category);
}

}  // namespace tarvelin
