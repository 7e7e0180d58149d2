/*
 * Translates output kinds to their names, and the C interface's numbers to kinds and severities,
 * by table lookup. The name table follows the enum's order while the code table has its own, so a
 * new kind needs an entry in both, at different positions if need be.
 */
#include "quarnel/output/output_format.h"

#include <array>

namespace tarvelin::output {

namespace {

struct FormatNames {
  std::string_view variant;
  std::string_view kind;
};

// Indexed by the enum's value.
constexpr std::array<FormatNames, 11> kNames = {{
    {"Json", "json"},
    {"Jsonl", "jsonl"},
    {"JsonlSummary", "jsonl_summary"},
    {"Xml", "xml"},
    {"Csv", "csv"},
    {"CsvFlat", "csv_flat"},
    {"HtmlFolder", "html_folder"},
    {"JsonFiles", "json_files"},
    {"Sitemap", "sitemap"},
    {"TopicCluster", "topic_cluster"},
    {"BrokenLinks", "broken_links"},
}};

// Indexed by the C code.
constexpr std::array<OutputFormat, 11> kCCodes = {
    OutputFormat::kJson,        OutputFormat::kJsonl,        OutputFormat::kXml,
    OutputFormat::kCsv,         OutputFormat::kCsvFlat,      OutputFormat::kHtmlFolder,
    OutputFormat::kJsonFiles,   OutputFormat::kSitemap,      OutputFormat::kTopicCluster,
    OutputFormat::kBrokenLinks, OutputFormat::kJsonlSummary,
};

}  // namespace

std::string_view format_variant_name(OutputFormat format) noexcept {
  return kNames[static_cast<std::size_t>(format)].variant;
}

std::string_view format_kind_name(OutputFormat format) noexcept {
  return kNames[static_cast<std::size_t>(format)].kind;
}

// Code 2 gives kXml although the enum's value 2 is kJsonlSummary, so a code must never be cast to
// the enum directly.
std::optional<OutputFormat> format_from_c_code(std::uint32_t code) noexcept {
  if (code >= kCCodes.size()) return std::nullopt;
  return kCCodes[code];
}

// The range is checked before the cast, so a number above the highest rank gives no value.
std::optional<Severity> min_severity_from_c(std::uint32_t value) noexcept {
  if (value > static_cast<std::uint32_t>(Severity::kCritical)) return std::nullopt;
  return static_cast<Severity>(value);
}

}  // namespace tarvelin::output
