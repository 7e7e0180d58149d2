/*
 * Builds the policy that counts redirects: with `max` 2, the third finds 3 URLs in `previous` and
 * fails.
 */
#include "quarnel/http/redirect_policy.h"

namespace tarvelin::http {

RedirectPolicy RedirectPolicy::limited(std::size_t max) {
  return RedirectPolicy([max](const base::Url&, std::span<const std::string> previous) {
    return previous.size() > max
               ? net_guard::GuardCheck(net_guard::GuardError::too_many_redirects())
               : net_guard::GuardCheck();
  });
}

}  // namespace tarvelin::http
