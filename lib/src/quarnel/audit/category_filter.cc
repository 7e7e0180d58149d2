/*
 * Decides which analyzer categories run. The disabled set overrides the profile, which then
 * enables everything, a range of ids, a fixed list or the custom set. The other queries go through
 * is_enabled, so they follow the same rule.
 */
#include "quarnel/audit/category_filter.h"

namespace tarvelin {
namespace {

bool in_set(const CategoryFilter::CategorySet& set, AnalyzerCategory category) noexcept {
  // The bound is tested before indexing; an id of 21 or more is in no set.
  return category < kCategoryCount && set[category];
}

bool quick_enables(AnalyzerCategory category) noexcept {
  switch (static_cast<Category>(category)) {
    case Category::kLinks:
    case Category::kMetadata:
    case Category::kMetadata2:
    case Category::kMetadata3:
    case Category::kContent2:
    case Category::kContent3:
    case Category::kReserved8:
      return true;
    // Ids 2 and 5 end here although their neighbours are enabled.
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
      // This and the next two profiles are id ranges, 0 to 2, 0 to 6 and 0 to 9, so renumbering
      // categories changes what they enable.
      return category <= category_id(Category::kLinks2);
    case AuditProfile::kCore:
      return category <= category_id(Category::kContent2);
    case AuditProfile::kStandard:
      return category <= category_id(Category::kLinks3);
    case AuditProfile::kQuick:
      return quick_enables(category);
    case AuditProfile::kCustom:
      return in_set(enabled_set_, category);
  }
  return false;
}

bool CategoryFilter::any_enabled(std::span<const Category> categories) const noexcept {
  // An empty list gives false.
  for (Category category : categories) {
    if (is_enabled(category)) return true;
  }
  return false;
}

std::vector<AnalyzerCategory> CategoryFilter::enabled_categories() const {
  std::vector<AnalyzerCategory> enabled;
  for (AnalyzerCategory category = 0; category < kCategoryCount; ++category) {
    if (is_enabled(category)) enabled.push_back(category);
  }
  return enabled;
}

}  // namespace tarvelin
