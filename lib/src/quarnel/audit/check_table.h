// A check's own table: the issue keys it issues with their levels, the categories that gate it
// and the further catalogue keys it uses.
#pragma once

#include <span>
#include <string_view>

#include "quarnel/audit/category.h"
#include "quarnel/issues/severity.h"

namespace tarvelin {

// Each check defines one, constant-initialised beside its code. The severity map and the
// page-check registry are built from these tables.
struct CheckTable {
  std::string_view name;
  // The check runs when any of these is enabled; a check with none runs whatever the profile.
  std::span<const Category> gates;
  std::span<const IssueRule> issues;
  // Catalogue keys the check uses beyond its issue keys (its keyed log lines).
  std::span<const std::string_view> messages;
};

}  // namespace tarvelin
