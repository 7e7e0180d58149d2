// Which analyzer categories (ids 0 to 20) run under an audit profile.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "quarnel/audit/audit_profile.h"

namespace tarvelin {

// A category id. Links 0, 2, 9; metadata 1, 3, 4; content 5, 6, 7; performance 10;
// JavaScript 11; mobile 13; security 14; structured data 15; internationalisation 16; web
// vitals and field data 17; external links 18; URL 19; AI readiness 20; 8 and 12 gate nothing.
using AnalyzerCategory = std::uint8_t;

inline constexpr AnalyzerCategory kCategoryCount = 21;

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

  // The gate of a page's link step: category 0, 9 or 2.
  bool links_enabled() const noexcept;

  // The enabled ids, ascending.
  std::vector<AnalyzerCategory> enabled_categories() const;

 private:
  CategorySet enabled_set_;
  CategorySet disabled_set_;
  AuditProfile profile_;
};

}  // namespace tarvelin
