/*
 * Checks the length of a redirect chain first, then applies the URL check to the next target.
 */
#include "quarnel/net_guard/redirect_policy.h"

#include "quarnel/net_guard/url_target.h"

namespace tarvelin::net_guard {

GuardCheck guarded_redirect_policy(const base::Url& next, std::span<const std::string> previous) {
  // The fifth redirect arrives with five previous URLs and passes this test; the sixth arrives
  // with six and is refused.
  if (previous.size() > kMaxGuardedRedirects) return GuardError::too_many_redirects();
  return check_url_target(next);
}

}  // namespace tarvelin::net_guard
