#include "quarnel/audit/category_filter.h"

namespace tarvelin {
namespace {

bool in_set(const CategoryFilter::CategorySet& set, AnalyzerCategory category) noexcept {
  return category < kCategoryCount && set[category];
}

bool quick_enables(AnalyzerCategory category) noexcept {
  switch (category) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CategoryFilter::is_enabled(AnalyzerCategory category) const noexcept {
  if (in_set(disabled_set_, category)) return false;
  switch (profile_) {
    case AuditProfile::kFull:
      return true;
    case AuditProfile::kCritical:
      return category < 3;
    case AuditProfile::kCore:
      return category < 7;
    case AuditProfile::kStandard:
      return category < 10;
    case AuditProfile::kQuick:
      return quick_enables(category);
    case AuditProfile::kCustom:
      return in_set(enabled_set_, category);
  }
  return false;
}

bool CategoryFilter::links_enabled() const noexcept {
  return is_enabled(0) || is_enabled(9) || is_enabled(2);
}

std::vector<AnalyzerCategory> CategoryFilter::enabled_categories() const {
  std::vector<AnalyzerCategory> enabled;
  for (AnalyzerCategory category = 0; category < kCategoryCount; ++category) {
    if (is_enabled(category)) enabled.push_back(category);
  }
  return enabled;
}

}  // namespace tarvelin
