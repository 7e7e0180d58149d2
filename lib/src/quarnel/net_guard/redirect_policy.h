// The guard's redirect rule: at most five redirects, each target passing the URL check.
#pragma once

#include <span>
#include <string>

#include "base/url.h"
#include "quarnel/net_guard/guard_error.h"

namespace tarvelin::net_guard {

inline constexpr std::size_t kMaxGuardedRedirects = 5;

// `previous` holds the URLs already requested in this chain, the first request included.
// Nothing means follow.
GuardCheck guarded_redirect_policy(const base::Url& next, std::span<const std::string> previous);

}  // namespace tarvelin::net_guard
