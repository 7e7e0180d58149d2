// The responsive-image check of one img or source element with a srcset: a variant small
// enough for phones, widths that grow by sensible factors, and a sizes attribute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// One image candidate of a srcset attribute.
struct SrcsetCandidate {
  std::string url;                     // as written, trailing commas removed
  std::optional<std::uint32_t> width;  // of a width descriptor ("600w"); none for any other

  friend bool operator==(const SrcsetCandidate&, const SrcsetCandidate&) = default;
};

// A candidate that has a width.
struct ImageVariant {
  std::string url;  // cleaned of backslashes and surrounding double quotes
  std::uint32_t width = 0;

  friend bool operator==(const ImageVariant&, const ImageVariant&) = default;
};

struct ResponsiveImage {
  std::string src;                     // the cleaned src attribute, empty without one
  std::vector<ImageVariant> variants;  // in srcset order
  std::optional<std::string> sizes;    // the sizes attribute as written
  std::vector<WarningOutput> issues;
  std::size_t candidate_count = 0;  // with or without a width
};

// The candidates of a srcset attribute in order. White space is Unicode's; a comma always ends
// a descriptor, parentheses included.
std::vector<SrcsetCandidate> parse_srcset(std::string_view srcset);

// The record of one element: "mobile.srcset_empty" when the srcset names no candidate; else,
// when some candidates have a width, "mobile.srcset_missing_small" when none is at most
// `small_width`, "mobile.srcset_scaling" at the first pair of neighbouring sorted widths whose
// ratio is below 1.2 or above 2.0, and "mobile.srcset_missing_sizes" without a sizes
// attribute for two or more variants.
ResponsiveImage check_responsive_image(std::string_view srcset, std::optional<std::string_view> src,
                                       std::optional<std::string_view> sizes,
                                       std::uint32_t small_width);

}  // namespace tarvelin
