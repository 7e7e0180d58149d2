// A site's origin as the crawl's site-level steps name it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// "{scheme}://{host}" and ":{port}" when the URL names a port other than its scheme's default,
// for http and https URLs with a host; none for any other text. Host and scheme take the URL
// parser's lower-case form; user information, path, query and fragment are dropped, and there
// is no trailing "/".
std::optional<std::string> site_origin(std::string_view url);

}  // namespace tarvelin
