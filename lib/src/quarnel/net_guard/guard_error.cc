/*
 * Builds each refusal through a factory that pairs a kind with the text it concerns, and turns it
 * back into a sentence for display. Only forbidden_address stores an IP; the other kinds leave
 * ip() empty.
 */
#include "quarnel/net_guard/guard_error.h"

namespace tarvelin::net_guard {

GuardError GuardError::scheme(std::string scheme) {
  return GuardError(Kind::kScheme, std::move(scheme));
}

GuardError GuardError::forbidden_address(std::string host, IpAddress ip) {
  return GuardError(Kind::kForbiddenAddress, std::move(host), ip);
}

GuardError GuardError::unresolvable(std::string name) {
  return GuardError(Kind::kUnresolvable, std::move(name));
}

GuardError GuardError::invalid_url(std::string url) {
  return GuardError(Kind::kInvalidUrl, std::move(url));
}

GuardError GuardError::too_many_redirects() { return GuardError(Kind::kTooManyRedirects, {}); }

std::string GuardError::display_text() const {
  switch (kind_) {
    case Kind::kScheme:
      return "only http and https URLs can be crawled (got '" + subject_ + "')";
    case Kind::kForbiddenAddress:
      // The sentence names just the host; the refused address stays available through ip().
      return "'" + subject_ +
             "' points at a private or internal address, which the hosted connector does not "
             "crawl";
    case Kind::kUnresolvable:
      return "'" + subject_ + "' could not be resolved";
    case Kind::kInvalidUrl:
      return "'" + subject_ + "' is not a valid absolute URL";
    case Kind::kTooManyRedirects:
      return "too many redirects";
  }
  // Reached only if kind_ holds no listed enumerator. Without a default case, a compiler can warn
  // when a new kind is not handled.
  return {};
}

}  // namespace tarvelin::net_guard
