#include "quarnel/analyzers/responsive_image.h"

#include <algorithm>
#include <utility>

#include "base/number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {

// Neighbouring widths should grow by a factor from 1.2 to 2.0, compared in single precision.
constexpr float kMinWidthRatio = 1.2f;
constexpr float kMaxWidthRatio = 2.0f;

// One character of the text: its code point and the offset just after it.
struct Character {
  char32_t code_point;
  std::size_t next;
};

Character character_at(std::string_view text, std::size_t pos) {
  const char32_t code_point = base::next_code_point(text, pos);
  return {code_point, pos};
}

// The offset of the first character at or after `pos` that is not white space or a comma.
std::size_t skip_separators(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const Character c = character_at(text, pos);
    if (c.code_point != ',' && !base::is_white_space(c.code_point)) break;
    pos = c.next;
  }
  return pos;
}

// The offset of the first white-space character at or after `pos`, or the end.
std::size_t find_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const Character c = character_at(text, pos);
    if (base::is_white_space(c.code_point)) break;
    pos = c.next;
  }
  return pos;
}

std::optional<std::uint32_t> descriptor_width(std::string_view descriptor) {
  descriptor = base::trim_white_space(descriptor);
  if (descriptor.empty() || descriptor.back() != 'w') return std::nullopt;
  descriptor.remove_suffix(1);
  return base::parse_strict_u32(base::trim_white_space(descriptor));
}

}  // namespace

std::vector<SrcsetCandidate> parse_srcset(std::string_view srcset) {
  std::vector<SrcsetCandidate> candidates;
  std::size_t pos = 0;
  for (;;) {
    pos = skip_separators(srcset, pos);
    if (pos == srcset.size()) return candidates;
    const std::size_t url_end = find_white_space(srcset, pos);
    std::string_view url = srcset.substr(pos, url_end - pos);
    pos = url_end;
    if (url.ends_with(',')) {
      while (url.ends_with(',')) url.remove_suffix(1);
      candidates.push_back({std::string(url), std::nullopt});
      continue;
    }
    const std::size_t comma = std::min(srcset.find(',', pos), srcset.size());
    candidates.push_back({std::string(url), descriptor_width(srcset.substr(pos, comma - pos))});
    pos = comma;
  }
}

ResponsiveImage check_responsive_image(std::string_view srcset, std::optional<std::string_view> src,
                                       std::optional<std::string_view> sizes,
                                       std::uint32_t small_width) {
  ResponsiveImage image;
  image.src = clean_attribute_value(src.value_or(""));
  if (sizes) image.sizes = std::string(*sizes);
  const std::vector<SrcsetCandidate> candidates = parse_srcset(srcset);
  image.candidate_count = candidates.size();
  if (candidates.empty()) {
    image.issues.push_back(make_simple_warning("mobile.srcset_empty"));
    return image;
  }
  for (const SrcsetCandidate& candidate : candidates) {
    if (candidate.width)
      image.variants.push_back({clean_attribute_value(candidate.url), *candidate.width});
  }
  if (image.variants.empty()) return image;

  const MessageParam src_param{"src", image.src};
  std::vector<std::uint32_t> widths;
  for (const ImageVariant& variant : image.variants) widths.push_back(variant.width);
  std::sort(widths.begin(), widths.end());
  if (widths.front() > small_width) {
    image.issues.push_back(make_warning("mobile.srcset_missing_small", {src_param}));
  }
  for (std::size_t i = 1; i < widths.size(); ++i) {
    // Two widths of 0 give no number and pass; 0 before a larger width gives infinity.
    const float ratio = static_cast<float>(widths[i]) / static_cast<float>(widths[i - 1]);
    if (ratio < kMinWidthRatio || ratio > kMaxWidthRatio) {
      image.issues.push_back(make_warning("mobile.srcset_scaling", {src_param}));
      break;
    }
  }
  if (!sizes && image.variants.size() >= 2) {
    image.issues.push_back(make_warning("mobile.srcset_missing_sizes", {src_param}));
  }
  return image;
}

}  // namespace tarvelin
