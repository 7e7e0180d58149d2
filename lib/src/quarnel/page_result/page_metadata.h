// The descriptive metadata of a page: its title, description, social tags and host, as the
// extraction finds them and the page result stores them.
#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// The twelve metadata fields of a page, each absent until extraction finds a value. They are
// twelve consecutive members of the page result's JSON, in this order.
struct PageMetadata {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::optional<std::string> hostname;
  std::optional<std::string> sitename;
  std::optional<std::string> date;
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::optional<std::string> og_image;
  std::optional<std::string> twitter_title;
  std::optional<std::string> twitter_description;
  std::optional<std::string> twitter_image;

  friend bool operator==(const PageMetadata&, const PageMetadata&) = default;
};

}  // namespace tarvelin
