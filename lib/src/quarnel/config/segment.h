// A named URL rule of a crawl: the first segment whose pattern matches a page's URL names the
// page's segment.
#pragma once

#include <string>

namespace tarvelin {

struct Segment {
  std::string name;
  // A regular expression over page URLs; it is compiled by the crawl engine, not when added.
  std::string pattern;

  bool operator==(const Segment&) const = default;
};

}  // namespace tarvelin
