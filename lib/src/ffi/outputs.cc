// The report-output exports: thin wrappers that check their C arguments, translate the output
// code and call the output dispatcher. Each call opens its own database connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ffi/c_text.h"
#include "ffi/guard.h"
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
using tarvelin::ffi::guarded;
using tarvelin::output::OutputFormat;
using tarvelin::output::OutputOptions;

// The inclusive limit for the generate functions; the by-id exports use kHighestByIdCode instead.
// It must not drop below 10, the code that export_to_jsonl_summary passes, or that export would
// return false.
constexpr std::uint32_t kHighestCode = 10;
constexpr std::string_view kExportLogTarget = "tarvelin_lib::ffi::helpers";

// The C flags are ints, so any value but 0, negative ones included, switches the option on. The
// braces fill OutputOptions by position: the site summary comes second there although it is the
// last parameter here, so swapping the two would mix up the settings.
OutputOptions options_from_c(int include_ngrams, std::uint32_t min_severity,
                             int include_site_summary) {
  return OutputOptions{include_ngrams != 0, include_site_summary != 0,
                       tarvelin::output::min_severity_from_c(min_severity)};
}

// Checks the code before it is converted, with `highest` itself still allowed: code 10 passes with
// a limit of 10 and gives no format with a limit of 9.
std::optional<OutputFormat> format_in_range(std::uint32_t code, std::uint32_t highest) {
  if (code > highest) return std::nullopt;
  return tarvelin::output::format_from_c_code(code);
}

// The shared body of generate_output and its variant with options. A refused text, a code above
// the limit, a failed run and an exception all end in the same false, so a host cannot tell them
// apart from the result.
bool generate_for_session(const char* database_path, const char* session_id, std::uint32_t code,
                          const char* output_path, const OutputOptions& options) {
  return guarded(false, [&] {
    const auto db = from_c_text(database_path);
    const auto session = from_c_text(session_id);
    const auto out = from_c_text(output_path);
    // All three texts are checked before any is dereferenced, and before the dispatcher is called.
    if (!db || !session || !out) return false;
    const auto format = format_in_range(code, kHighestCode);
    if (!format) return false;
    // Only ok() survives; the error's message is dropped here, whereas export_by_id passes it to
    // the log and the host.
    return tarvelin::output::generate_report_outputs(*db, *session, *format, *out, options).ok();
  });
}

// The counterpart of generate_for_session for callers without a session id: generate_from_latest
// is given only the database path. Every fixed-format export below ends here too.
bool generate_for_latest(const char* database_path, std::uint32_t code, const char* output_path,
                         const OutputOptions& options) {
  return guarded(false, [&] {
    const auto db = from_c_text(database_path);
    const auto out = from_c_text(output_path);
    if (!db || !out) return false;
    const auto format = format_in_range(code, kHighestCode);
    if (!format) return false;
    return tarvelin::output::generate_from_latest(*db, *format, *out, options).ok();
  });
}

// The export of a stored crawl by its session id, for codes 0 to 9: the path written, or none
// after reporting why to the log and the host callback (a refused argument reports nothing).
std::optional<std::string> export_by_id(const char* database_path, const char* session_id,
                                        std::uint32_t code, const char* output_path) {
  // Nothing in this function catches exceptions, so both exports that call it wrap the call in
  // guarded(). A new caller at the C boundary has to do the same.
  const auto db = from_c_text(database_path);
  const auto session = from_c_text(session_id);
  const auto out = from_c_text(output_path);
  if (!db || !session || !out) return std::nullopt;
  // This limit, not kHighestCode, applies here: code 10 is refused although generate_output lets
  // it through.
  const auto format = format_in_range(code, tarvelin::output::kHighestByIdCode);
  if (!format) return std::nullopt;
  auto written =
      tarvelin::output::export_report_output(*db, *session, *format, *out, OutputOptions{});
  // The path is moved out of the result; error() is read only when this branch was not taken.
  if (written) return std::move(written).value();
  // One line is built and sent to both receivers, so the log and the host callback carry the same
  // wording.
  const std::string line = "Export error: " + written.error().message();
  tarvelin::log_record(tarvelin::LogLevel::kError, kExportLogTarget, line);
  tarvelin::log_sink(line);
  return std::nullopt;
}

}  // namespace

extern "C" {

// Uses the default options; generate_output_with_options takes the same route with the host's own
// values.
bool generate_output(const char* database_path, const char* session_id, uint32_t code,
                     const char* output_path) {
  return generate_for_session(database_path, session_id, code, output_path, OutputOptions{});
}

bool generate_output_with_options(const char* database_path, const char* session_id, uint32_t code,
                                  const char* output_path, int include_ngrams,
                                  uint32_t min_severity, int include_site_summary) {
  // The options are a temporary passed by reference. That holds because generate_for_session runs
  // its body before it returns and keeps nothing.
  return generate_for_session(database_path, session_id, code, output_path,
                              options_from_c(include_ngrams, min_severity, include_site_summary));
}

bool generate_output_from_latest(const char* database_path, uint32_t code,
                                 const char* output_path) {
  return generate_for_latest(database_path, code, output_path, OutputOptions{});
}

bool generate_output_from_latest_with_options(const char* database_path, uint32_t code,
                                              const char* output_path, int include_ngrams,
                                              uint32_t min_severity, int include_site_summary) {
  return generate_for_latest(database_path, code, output_path,
                             options_from_c(include_ngrams, min_severity, include_site_summary));
}

// This export and the ten after it each fix one output code, from 0 here to 10 for the JSONL
// summary, and use the latest crawl with default options. The numbers go through format_in_range
// like a host's own code, so they must stay in step with format_from_c_code.
bool export_to_json(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 0, output_path, OutputOptions{});
}

bool export_to_jsonl(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 1, output_path, OutputOptions{});
}

bool export_to_xml(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 2, output_path, OutputOptions{});
}

bool export_to_csv(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 3, output_path, OutputOptions{});
}

bool export_to_csv_flat(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 4, output_path, OutputOptions{});
}

bool export_to_html_folder(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 5, output_path, OutputOptions{});
}

bool export_to_json_files(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 6, output_path, OutputOptions{});
}

bool export_to_sitemap(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 7, output_path, OutputOptions{});
}

bool export_to_topic_cluster(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 8, output_path, OutputOptions{});
}

bool export_to_broken_links(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 9, output_path, OutputOptions{});
}

// Code 10 lies above the by-id range, so this format is reached through the generate functions
// only.
bool export_to_jsonl_summary(const char* database_path, const char* output_path) {
  return generate_for_latest(database_path, 10, output_path, OutputOptions{});
}

// Reduces the written path to a yes or no; export_crawl_by_id_path_ffi runs the same export and
// hands the path over.
bool export_crawl_by_id_ffi(const char* database_path, const char* session_id, uint32_t code,
                            const char* output_path) {
  return guarded(false, [&] {
    return export_by_id(database_path, session_id, code, output_path).has_value();
  });
}

char* export_crawl_by_id_path_ffi(const char* database_path, const char* session_id, uint32_t code,
                                  const char* output_path) {
  // The result type is spelled out because a bare nullptr would deduce std::nullptr_t, which
  // cannot hold the returned text.
  return guarded<char*>(nullptr, [&]() -> char* {
    const std::optional<std::string> written =
        export_by_id(database_path, session_id, code, output_path);
    return written ? tarvelin::ffi::to_c_text(*written) : nullptr;
  });
}

// Works out an output path by calling resolve_output_path alone, without calling an exporter. It
// applies the same argument checks and code limit as export_by_id, but a failure gives NULL with
// no log line or callback from here.
char* resolve_export_path_ffi(const char* database_path, const char* session_id, uint32_t code,
                              const char* output_path) {
  return guarded<char*>(nullptr, [&]() -> char* {
    const auto db = from_c_text(database_path);
    const auto session = from_c_text(session_id);
    const auto out = from_c_text(output_path);
    if (!db || !session || !out) return nullptr;
    const auto format = format_in_range(code, tarvelin::output::kHighestByIdCode);
    if (!format) return nullptr;
    // resolve_output_path takes an open database rather than a path, so the connection is opened
    // here. It is a local of the lambda and must stay alive until the path has been resolved.
    auto database = tarvelin::storage::open_crawl_database(*db);
    if (!database) return nullptr;
    auto path = tarvelin::output::resolve_output_path(*database, *session, *format, *out);
    if (!path) return nullptr;
    return tarvelin::ffi::to_c_text(*path);
  });
}

int32_t generate_output_to_fd(void) { return 0; }

}  // extern "C"
