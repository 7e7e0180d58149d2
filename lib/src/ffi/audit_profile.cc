// The audit-profile export: how many analyzer categories a profile enables.
#include <cstdint>
#include <optional>

#include "ffi/guard.h"
#include "quarnel/audit/audit_profile.h"
#include "quarnel/audit/category_filter.h"
#include "tarvelin_lib.h"

extern "C" {

int32_t get_enabled_category_count(uint32_t profile_code) {
  return tarvelin::ffi::guarded<int32_t>(-1, [&]() -> int32_t {
    const std::optional<tarvelin::AuditProfile> profile =
        tarvelin::audit_profile_from_code(profile_code);
    // Custom is refused too: its categories come from an explicit set, not from the code.
    if (!profile || *profile == tarvelin::AuditProfile::kCustom) return -1;
    const tarvelin::CategoryFilter filter(*profile);
    return static_cast<int32_t>(filter.enabled_categories().size());
  });
}

}  // extern "C"
