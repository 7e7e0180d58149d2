// The library version: returned by get_version and stored with every crawl.
#pragma once

namespace tarvelin {

inline constexpr char kLibraryVersion[] = "26.11.18";

}  // namespace tarvelin
