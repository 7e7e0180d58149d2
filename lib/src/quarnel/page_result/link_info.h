// One link of a page as the link checks record it.
#pragma once

#include <string>

namespace tarvelin {

struct LinkInfo {
  std::string url;          // resolved against the page URL; as written when it cannot be
  std::string anchor_text;  // the text of the element that carries the link, untrimmed
  bool is_internal = false;
  bool is_file = false;

  friend bool operator==(const LinkInfo&, const LinkInfo&) = default;
};

}  // namespace tarvelin
