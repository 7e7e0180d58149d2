// The eleven output kinds of a stored crawl session, the options that travel with every export
// and the numbering by which the C interface names the kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quarnel/issues/severity.h"

namespace tarvelin::output {

enum class OutputFormat {
  kJson,
  kJsonl,
  kJsonlSummary,
  kXml,
  kCsv,
  kCsvFlat,
  kHtmlFolder,
  kJsonFiles,
  kSitemap,
  kTopicCluster,
  kBrokenLinks,
};

// The variant name printed in messages: "Json", "JsonlSummary", "HtmlFolder", ...
std::string_view format_variant_name(OutputFormat format) noexcept;

// The plain kind name: "json", "jsonl_summary", "html_folder", ...
std::string_view format_kind_name(OutputFormat format) noexcept;

// Read only by the two JSON Lines writers.
struct OutputOptions {
  bool include_ngrams = false;
  bool include_site_summary = false;
  std::optional<Severity> min_severity;  // absent: no filter
};

// The C interface's code table: 0 json, 1 jsonl, 2 xml, 3 csv, 4 csv-flat, 5 html-folder,
// 6 json-files, 7 sitemap, 8 topic-cluster, 9 broken-links, 10 jsonl-summary. None above 10.
std::optional<OutputFormat> format_from_c_code(std::uint32_t code) noexcept;

// The summary JSON Lines code, the one code that the by-id export and path resolution refuse.
inline constexpr std::uint32_t kHighestByIdCode = 9;

// The C interface's severity argument: 0 to 3 is that rank, anything else no filter.
std::optional<Severity> min_severity_from_c(std::uint32_t value) noexcept;

}  // namespace tarvelin::output
