// Which analyzer categories (ids 0 to 20) run under an audit profile.
#pragma once

#include <bitset>
#include <span>
#include <vector>

#include "quarnel/audit/audit_profile.h"
#include "quarnel/audit/category.h"

namespace tarvelin {

// A plain, read-only value. A disabled id always fails; otherwise full enables every id,
// critical ids below 3, core below 7, standard below 10, quick {0, 1, 3, 4, 6, 7, 8}, and
// custom the ids of the enabled set. The library builds its filters from a profile alone, with
// both sets empty, so custom enables nothing.
class CategoryFilter {
 public:
  using CategorySet = std::bitset<kCategoryCount>;

  explicit CategoryFilter(AuditProfile profile) noexcept : profile_(profile) {}
  CategoryFilter(AuditProfile profile, CategorySet enabled_set, CategorySet disabled_set) noexcept
      : enabled_set_(enabled_set), disabled_set_(disabled_set), profile_(profile) {}
  static CategoryFilter create(AuditProfile profile) noexcept { return CategoryFilter(profile); }

  AuditProfile profile() const noexcept { return profile_; }

  bool is_enabled(AnalyzerCategory category) const noexcept;
  bool is_enabled(Category category) const noexcept { return is_enabled(category_id(category)); }

  // Whether any of the categories is enabled, asked in the order given.
  bool any_enabled(std::span<const Category> categories) const noexcept;

  // The enabled ids, ascending.
  std::vector<AnalyzerCategory> enabled_categories() const;

 private:
  CategorySet enabled_set_;
  CategorySet disabled_set_;
  AuditProfile profile_;
};

}  // namespace tarvelin
