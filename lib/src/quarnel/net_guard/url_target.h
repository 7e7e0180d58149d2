// The guard's URL check: only http and https, a host must be present, and a host written as
// an IP address must not be a blocked one. Host names pass here; their addresses are checked
// when a guarded client connects.
#pragma once

#include <string_view>

#include "base/url.h"
#include "quarnel/net_guard/guard_error.h"

namespace tarvelin::net_guard {

// Ports, paths and credentials are not examined.
GuardCheck check_url_target(const base::Url& url);

// Parses `text` as an absolute URL (kInvalidUrl holding the text as given when it does not
// parse), then check_url_target.
GuardCheck guard_url(std::string_view text);

}  // namespace tarvelin::net_guard
