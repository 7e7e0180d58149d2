// The CSS section of a page: its stylesheets and what their markup shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// A linked stylesheet, a style element, or the entry that stands for the style attributes.
struct StylesheetInfo {
  std::optional<std::string> url;  // linked stylesheets only
  std::optional<std::string> media_query;
  bool is_inline = false;             // written as "inline"
  std::optional<std::uint64_t> size;  // style elements only: bytes of content
  std::vector<WarningOutput> issues;

  friend bool operator==(const StylesheetInfo&, const StylesheetInfo&) = default;
};

struct CssAnalysis {
  std::vector<StylesheetInfo> stylesheets;
  std::uint64_t inline_styles_count = 0;
  std::set<std::string> unique_colors;
  std::set<std::string> used_units;
  std::set<std::string> vendor_prefixes;
  std::set<std::string> media_queries;
  std::vector<WarningOutput> important_declarations;
  std::vector<WarningOutput> potential_duplicates;
  std::vector<WarningOutput> accessibility_issues;
  std::vector<WarningOutput> performance_issues;
  // Entries of the lists that take one per element or rule, found but not built for want of
  // room in the page's stored result; fitting counts them with those it leaves out. Not stored.
  struct NotBuilt {
    std::size_t stylesheets = 0;
    std::size_t important_declarations = 0;
    std::size_t potential_duplicates = 0;
    std::size_t accessibility_issues = 0;

    friend bool operator==(const NotBuilt&, const NotBuilt&) = default;
  } not_built;

  friend bool operator==(const CssAnalysis&, const CssAnalysis&) = default;
};

}  // namespace tarvelin
