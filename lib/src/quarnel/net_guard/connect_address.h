// The last line of the guard: the address a guarded client's socket is about to connect to.
// Whatever the name lookup said, no connection reaches a blocked address.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarnel/net_guard/guard_error.h"

struct sockaddr;

namespace tarvelin::net_guard {

// kForbiddenAddress {host, address} for a blocked address, kUnresolvable {host} for an address
// that is neither IPv4 nor IPv6; nothing when the connection may go ahead. `host` is the URL's
// host as the error should name it.
GuardCheck check_connect_address(std::string_view host, const sockaddr* address,
                                 std::size_t length);

}  // namespace tarvelin::net_guard
