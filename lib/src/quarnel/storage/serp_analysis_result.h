// A stored search-snippet check of a page: a row of `serp_analysis`, which the library only
// reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/storage/database_error.h"
#include "quarnel/storage/sqlite_row.h"

namespace tarvelin::storage {

enum class SerpIssue {
  kTitleMissing,
  kTitleTooShort,
  kTitleTruncated,
  kDescriptionMissing,
  kDescriptionTooShort,
  kDescriptionTruncated,
  kOgTagsMissing,
  kTwitterCardMissing,
};

// The JSON name of an issue ("TitleMissing", ...).
std::string_view serp_issue_name(SerpIssue issue) noexcept;
std::optional<SerpIssue> serp_issue_from_name(std::string_view name) noexcept;

struct SerpAnalysisResult {
  std::string url;
  std::optional<std::string> title;
  std::int64_t title_length = 0;
  float title_pixel_width = 0;
  bool title_truncated = false;
  std::optional<std::string> meta_description;
  std::int64_t description_length = 0;
  float description_pixel_width = 0;
  bool description_truncated = false;
  std::optional<std::string> og_title;
  std::optional<std::string> og_description;
  std::optional<std::string> twitter_title;
  std::optional<std::string> twitter_description;
  std::vector<SerpIssue> issues;
  std::string timestamp;

  // Reads the columns url, title, title_length, title_pixel_width, title_truncated,
  // meta_description, description_length, description_pixel_width, description_truncated,
  // og_title, og_description, twitter_title, twitter_description, issues, timestamp. An
  // `issues` text that is not a JSON array of issue names reads as no issues, with a warning
  // line on standard error; every other column follows the usual rules.
  static DbResult<SerpAnalysisResult> from_row(const SqliteRow& row);
};

}  // namespace tarvelin::storage
