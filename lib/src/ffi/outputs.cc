// The report-output exports: thin wrappers that check their C arguments, translate the output
// code and call the output dispatcher. Each call opens its own database connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ffi/c_text.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/log/log_level.h"
#include "quarnel/log/log_sink.h"
#include "quarnel/output/output_format.h"
#include "quarnel/output/output_paths.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/storage/database.h"
#include "tarvelin_lib.h"

namespace {

using tarvelin::ffi::from_c_text;
using tarvelin::output::OutputFormat;
using tarvelin::output::OutputOptions;

constexpr std::uint32_t kHighestCode = 10;
constexpr std::string_view kExportLogTarget = "tarvelin_lib::ffi::helpers";

OutputOptions options_from_c(int include_ngrams, std::uint32_t min_severity,
                             int include_site_summary) {
  return OutputOptions{include_ngrams != 0, include_site_summary != 0,
                       tarvelin::output::min_severity_from_c(min_severity)};
}

std::optional<OutputFormat> format_in_range(std::uint32_t code, std::uint32_t highest) {
  if (code > highest) return std::nullopt;
  return tarvelin::output::format_from_c_code(code);
}

bool generate_for_session(const char* database_path, const char* session_id, std::uint32_t code,
                          const char* output_path, const OutputOptions& options) {
  const auto db = from_c_text(database_path);
  const auto session = from_c_text(session_id);
  const auto out = from_c_text(output_path);
  if (!db || !session || !out) return false;
  const auto format = format_in_range(code, kHighestCode);
  if (!format) return false;
  return tarvelin::output::generate_report_outputs(*db, *session, *format, *out, options).ok();
}

bool generate_for_latest(const char* database_path, std::uint32_t code, const char* output_path,
                         const OutputOptions& options) {
  const auto db = from_c_text(database_path);
  const auto out = from_c_text(output_path);
  if (!db || !out) return false;
  const auto format = format_in_range(code, kHighestCode);
  if (!format) return false;
  return tarvelin::output::generate_from_latest(*db, *format, *out, options).ok();
}

}  // namespace

extern "C" {

bool generate_output(const char* database_path, const char* session_id, uint32_t code,
                     const char* output_path) {
  try {
    return generate_for_session(database_path, session_id, code, output_path, OutputOptions{});
  } catch (...) {
    return false;
  }
}

bool generate_output_with_options(const char* database_path, const char* session_id, uint32_t code,
                                  const char* output_path, int include_ngrams,
                                  uint32_t min_severity, int include_site_summary) {
  try {
    return generate_for_session(database_path, session_id, code, output_path,
                                options_from_c(include_ngrams, min_severity, include_site_summary));
  } catch (...) {
    return false;
  }
}

bool generate_output_from_latest(const char* database_path, uint32_t code,
                                 const char* output_path) {
  try {
    return generate_for_latest(database_path, code, output_path, OutputOptions{});
  } catch (...) {
    return false;
  }
}

bool generate_output_from_latest_with_options(const char* database_path, uint32_t code,
                                              const char* output_path, int include_ngrams,
                                              uint32_t min_severity, int include_site_summary) {
  try {
    return generate_for_latest(database_path, code, output_path,
                               options_from_c(include_ngrams, min_severity, include_site_summary));
  } catch (...) {
    return false;
  }
}

#define TARVELIN_EXPORT_TO(name, code)                                               \
  bool name(const char* database_path, const char* output_path) {                    \
    try {                                                                            \
      return generate_for_latest(database_path, code, output_path, OutputOptions{}); \
    } catch (...) {                                                                  \
      return false;                                                                  \
    }                                                                                \
  }

TARVELIN_EXPORT_TO(export_to_json, 0)
TARVELIN_EXPORT_TO(export_to_jsonl, 1)
TARVELIN_EXPORT_TO(export_to_xml, 2)
TARVELIN_EXPORT_TO(export_to_csv, 3)
TARVELIN_EXPORT_TO(export_to_csv_flat, 4)
TARVELIN_EXPORT_TO(export_to_html_folder, 5)
TARVELIN_EXPORT_TO(export_to_json_files, 6)
TARVELIN_EXPORT_TO(export_to_sitemap, 7)
TARVELIN_EXPORT_TO(export_to_topic_cluster, 8)
TARVELIN_EXPORT_TO(export_to_broken_links, 9)
TARVELIN_EXPORT_TO(export_to_jsonl_summary, 10)

#undef TARVELIN_EXPORT_TO

bool export_crawl_by_id_ffi(const char* database_path, const char* session_id, uint32_t code,
                            const char* output_path) {
  try {
    const auto db = from_c_text(database_path);
    const auto session = from_c_text(session_id);
    const auto out = from_c_text(output_path);
    if (!db || !session || !out) return false;
    const auto format = format_in_range(code, tarvelin::output::kHighestByIdCode);
    if (!format) return false;
    const auto status =
        tarvelin::output::generate_report_outputs(*db, *session, *format, *out, OutputOptions{});
    if (status) return true;
    const std::string line = "Export error: " + status.message();
    tarvelin::log_record(tarvelin::LogLevel::kError, kExportLogTarget, line);
    tarvelin::log_sink(line);
    return false;
  } catch (...) {
    return false;
  }
}

char* resolve_export_path_ffi(const char* database_path, const char* session_id, uint32_t code,
                              const char* output_path) {
  try {
    const auto db = from_c_text(database_path);
    const auto session = from_c_text(session_id);
    const auto out = from_c_text(output_path);
    if (!db || !session || !out) return nullptr;
    const auto format = format_in_range(code, tarvelin::output::kHighestByIdCode);
    if (!format) return nullptr;
    auto database = tarvelin::storage::open_crawl_database(*db);
    if (!database) return nullptr;
    auto path = tarvelin::output::resolve_output_path(*database, *session, *format, *out);
    if (!path) return nullptr;
    return tarvelin::ffi::to_c_text(*path);
  } catch (...) {
    return nullptr;
  }
}

int32_t generate_output_to_fd(void) { return 0; }

}  // extern "C"
