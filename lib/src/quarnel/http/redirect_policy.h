// Which redirects an HTTP client follows.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "base/url.h"
#include "quarnel/net_guard/guard_error.h"

namespace tarvelin::http {

class RedirectPolicy {
 public:
  // `previous` holds the URLs already requested in the chain, the first one included; nothing
  // follows the redirect, an error stops the chain with it.
  using Check = std::function<net_guard::GuardCheck(const base::Url& next,
                                                    std::span<const std::string> previous)>;

  // Every 3xx answer is handed back as it is.
  static RedirectPolicy none() { return RedirectPolicy({}); }
  // Follows at most `max` redirects of a chain; the next one fails with "too many redirects".
  static RedirectPolicy limited(std::size_t max);
  static RedirectPolicy custom(Check check) { return RedirectPolicy(std::move(check)); }

  bool follows() const noexcept { return static_cast<bool>(check_); }
  net_guard::GuardCheck check(const base::Url& next, std::span<const std::string> previous) const {
    return check_(next, previous);
  }

 private:
  explicit RedirectPolicy(Check check) : check_(std::move(check)) {}
  Check check_;
};

}  // namespace tarvelin::http
