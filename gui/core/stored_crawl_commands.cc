// The console's commands on stored crawls, "list crawls" and "export", and the operations on
// the crawl database that the window and the question path use. Every one reaches the database
// through the library, looked up when it runs.
#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/command_processor.h"
#include "core/crawl_list.h"
#include "core/output_folder.h"
#include "core/output_type.h"
#include "core/program_files.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kCheckMark = "  \u2713 ";
}  // namespace

std::string CommandProcessor::GetDatabasePath() const {
  return CrawlDatabasePath(effective_config_.output_dir);
}

std::string CommandProcessor::ListCrawlsJson() const {
  return ListCrawlsText(library_, GetDatabasePath()).value_or("[]");
}

std::string CommandProcessor::FindLatestCrawlSessionId() const {
  const std::optional<std::vector<CrawlListEntry>> crawls = ParseCrawlList(ListCrawlsJson());
  if (!crawls) return {};
  const CrawlListEntry* latest = LatestCrawlWithPages(*crawls);
  return latest == nullptr ? std::string() : latest->crawl_session_id;
}

std::optional<std::vector<CrawlListEntry>> CommandProcessor::ReadCrawlList(
    std::string_view failure) {
  const std::string path = GetDatabasePath();
  const std::string& folder = effective_config_.output_dir;
  // No list function, or no folder yet (a crawl creates it): no crawl is stored.
  if (path.empty() || OutputFolderMissing(folder) ||
      library_.lookup("list_all_crawls_ffi") == nullptr ||
      library_.lookup("free_string") == nullptr) {
    return std::vector<CrawlListEntry>();
  }
  const std::optional<std::string> text = ListCrawlsText(library_, path);
  if (!text) {
    PrintColored("Error: ", kErrorColor);
    Print(failure);
    Print(DatabaseProblem(folder, path)
              .value_or("The crawl database " + path + " may not exist or may be inaccessible.") +
          "\n\n");
    return std::nullopt;
  }
  std::string error;
  std::optional<std::vector<CrawlListEntry>> crawls = ParseCrawlList(*text, &error);
  if (!crawls) {
    PrintColored("Error: ", kErrorColor);
    Print(failure);
    Print("Failed to parse JSON response: " + error + "\n\n");
  }
  return crawls;
}

std::optional<std::string> CommandProcessor::CrawlForCommand(std::string_view failure) {
  const std::optional<std::vector<CrawlListEntry>> crawls = ReadCrawlList(failure);
  if (!crawls) return std::nullopt;
  if (!active_crawl_session_id_.empty()) {
    if (FindCrawl(*crawls, active_crawl_session_id_) != nullptr) return active_crawl_session_id_;
    PrintColored("Error: ", kErrorColor);
    Print(failure);
    Print("This analysis session's crawl " + active_crawl_session_id_ +
          " is not in the crawl database " + GetDatabasePath() + ".\n");
    Print("Use ");
    PrintColored("list crawls", kCommandColor);
    Print(" to see the stored crawls and name one by its session ID.\n\n");
    return std::nullopt;
  }
  const CrawlListEntry* latest = LatestCrawlWithPages(*crawls);
  return latest == nullptr ? std::string() : latest->crawl_session_id;
}

// The HTML templates folder is a process-wide setting of the library: each export that renders
// templates installs the folder of its own configuration, or the built-in templates.
bool CommandProcessor::ApplyTemplatesFolder() {
  auto set_folder =
      lookup_as<decltype(::set_html_templates_dir)>(library_, "set_html_templates_dir");
  if (set_folder == nullptr) return true;
  const std::string& folder = effective_config_.html_templates_dir;
  if (set_folder(folder.c_str())) return true;
  PrintColored("Error: ", kErrorColor);
  Print("The HTML templates folder " + folder +
        " cannot be used (the reason is given above); nothing was exported.\n\n");
  return false;
}

bool CommandProcessor::DeleteCrawlSession(const std::string& crawl_session_id) const {
  if (crawl_session_id.empty()) return false;
  const std::string path = GetDatabasePath();
  auto remove =
      lookup_as<decltype(::delete_crawl_session_ffi)>(library_, "delete_crawl_session_ffi");
  if (path.empty() || remove == nullptr) return false;
  return remove(path.c_str(), crawl_session_id.c_str());
}

void CommandProcessor::ListCrawls() {
  const std::string path = GetDatabasePath();
  if (path.empty()) {
    PrintColored("Error: ", kErrorColor);
    Print("Output directory is not configured. Use 'set output-dir' command first.\n\n");
    return;
  }
  auto list = lookup_as<decltype(::list_all_crawls_ffi)>(library_, "list_all_crawls_ffi");
  // The list is a text the library allocates: without free_string it could not be released.
  const char* missing = list == nullptr                             ? "list_all_crawls_ffi"
                        : library_.lookup("free_string") == nullptr ? "free_string"
                                                                    : nullptr;
  if (missing != nullptr) {
    PrintColored("Error: ", kErrorColor);
    Print(std::string(missing) + " function not available in DLL\n");
    Print("Please update libtarvelin_lib.so to get this functionality\n\n");
    return;
  }
  Print("Querying database: " + path + "\n\n");
  const std::string& folder = effective_config_.output_dir;
  if (OutputFolderMissing(folder)) {
    PrintColored("Info: ", kHeadingColor);
    Print("No crawls found in database\n");
    Print("The output folder " + folder + " does not exist yet; the first crawl creates it.\n\n");
    return;
  }
  char* raw = list(path.c_str());
  if (raw == nullptr) {
    PrintColored("Error: ", kErrorColor);
    Print("Failed to list crawls from database\n");
    Print(DatabaseProblem(folder, path)
              .value_or("The database may not exist or may be inaccessible") +
          "\n\n");
    return;
  }
  const std::string text = TakeLibraryText(library_, raw);
  try {
    const Json crawls = text == "[]" ? Json::array() : Json::parse(text);
    if (!crawls.is_array() || crawls.empty()) {
      PrintColored("Info: ", kHeadingColor);
      Print("No crawls found in database\n\n");
      return;
    }
    PrintColored("Available Crawls:\n", kHeadingColor);
    Print("\n");
    std::string example_id;
    for (const Json& entry : crawls) {
      const CrawlListEntry crawl = ReadCrawlEntry(entry);
      if (example_id.empty()) example_id = crawl.crawl_session_id;
      PrintColored("Crawl #", kLabelColor);
      Print(std::to_string(crawl.id) + "\n");
      Print("  Session ID:    ");
      PrintColored(crawl.crawl_session_id, kExampleColor);
      Print("\n");
      Print("  Start URL:     " + crawl.start_url + "\n");
      Print("  Start Time:    " + crawl.start_time + "\n");
      Print("  End Time:      " + crawl.end_time + "\n");
      Print("  Total Pages:   ");
      PrintColored(std::to_string(crawl.total_pages), kCommandColor);
      Print("\n");
      Print("  App Version:   " + crawl.app_version + "\n\n");
    }
    PrintColored("Total: ", kHeadingColor);
    Print(std::to_string(crawls.size()) + " crawl(s) found\n\n");
    PrintColored("Tip: ", kHeadingColor);
    Print("Use ");
    PrintColored("export [session_id] [output_type]", kCommandColor);
    Print(" to export a specific crawl\n");
    // The example names a crawl of this database, so it works as typed.
    Print("Example: export " + (example_id.empty() ? std::string("abc123") : example_id) +
          " html-folder\n\n");
  } catch (const Json::exception& error) {
    PrintColored("Error: ", kErrorColor);
    Print(std::string("Failed to parse JSON response: ") + error.what() + "\n\n");
  }
}

void CommandProcessor::ExportCrawl(const std::string& requested_id, const std::string& type) {
  std::string session_id = requested_id;
  if (session_id.empty()) {
    const bool of_session = !active_crawl_session_id_.empty();
    Print(of_session ? "No session ID provided, using the crawl of this analysis session...\n"
                     : "No session ID provided, looking for most recent crawl...\n");
    const std::optional<std::string> chosen =
        CrawlForCommand("Cannot choose the crawl to export.\n");
    if (!chosen) return;
    session_id = *chosen;
    if (session_id.empty()) {
      PrintColored("Error: ", kErrorColor);
      Print("No recent crawl found to export.\n");
      Print("Please provide a session ID or run a crawl first.\n");
      Print("Usage: ");
      PrintColored("export [session_id] [output_type]\n", kCommandColor);
      Print("Example: export abc123 json\n\n");
      return;
    }
    Print(of_session ? "Found this session's crawl: " : "Found most recent crawl session: ");
    PrintColored(session_id, kCommandColor);
    Print("\n\n");
  }

  const std::string database_path = GetDatabasePath();
  if (database_path.empty()) {
    PrintColored("Error: ", kErrorColor);
    Print("Output directory is not configured. Use 'set output-dir' command first.\n\n");
    return;
  }
  const std::optional<std::uint32_t> code = ParseOutputType(type);
  if (!code) {
    PrintColored("Error: ", kErrorColor);
    Print("Invalid output type '" + type + "'\n");
    Print(
        "Valid values are: json, jsonl, xml, csv, csv-flat, html-folder, json-files, sitemap, "
        "topic-cluster, broken-links\n\n");
    return;
  }

  PrintColored("Diagnostic: ", kHeadingColor);
  Print("Checking database file...\n");
  Print("Database path: " + database_path + "\n");
  if (!IsRegularFile(database_path)) {
    PrintColored("Error: ", kErrorColor);
    Print("Database file does not exist or is not accessible\n");
    Print("Expected location: " + database_path + "\n");
    if (const std::optional<std::string> problem =
            DatabaseProblem(effective_config_.output_dir, database_path)) {
      Print(*problem + "\n");
    }
    Print("Make sure you have run a crawl first to create the database.\n\n");
    return;
  }
  PrintColored(kCheckMark, kCommandColor);
  Print("Database file exists\n\n");

  const std::string& output_folder = effective_config_.output_dir;
  PrintColored("Diagnostic: ", kHeadingColor);
  Print("Checking output directory...\n");
  Print("Output path: " + output_folder + "\n");
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(output_folder, status_error);
  if (!std::filesystem::exists(status)) {
    PrintColored("Error: ", kErrorColor);
    Print("Output directory does not exist\n");
    Print("Path: " + output_folder + "\n\n");
    return;
  }
  if (!std::filesystem::is_directory(status)) {
    PrintColored("Error: ", kErrorColor);
    Print("Output path exists but is not a directory\n");
    Print("Path: " + output_folder + "\n\n");
    return;
  }
  if (const std::optional<std::string> reason = PrepareOutputFolder(output_folder)) {
    PrintColored("Error: ", kErrorColor);
    Print("Output directory is not writable: " + *reason + "\n");
    Print("Path: " + output_folder + "\n\n");
    return;
  }
  PrintColored(kCheckMark, kCommandColor);
  Print("Output directory exists\n\n");

  if (!VerifyExportSession(database_path, session_id)) return;

  auto export_crawl =
      lookup_as<decltype(::export_crawl_by_id_ffi)>(library_, "export_crawl_by_id_ffi");
  if (export_crawl == nullptr) {
    PrintColored("Error: ", kErrorColor);
    Print("export_crawl_by_id function not available in DLL\n");
    Print("Please update libtarvelin_lib.so to get this functionality\n\n");
    return;
  }
  auto resolve_path =
      lookup_as<decltype(::resolve_export_path_ffi)>(library_, "resolve_export_path_ffi");
  if (resolve_path == nullptr || library_.lookup("free_string") == nullptr) {
    PrintColored("Error: ", kErrorColor);
    Print("resolve_export_path function not available in DLL\n");
    Print("Please update libtarvelin_lib.so to get this functionality\n\n");
    return;
  }

  // Reports rendered from templates use the configured templates folder.
  constexpr std::array<std::uint32_t, 3> kTemplatedOutputs = {5, 7, 8};
  if (std::find(kTemplatedOutputs.begin(), kTemplatedOutputs.end(), *code) !=
          kTemplatedOutputs.end() &&
      !ApplyTemplatesFolder()) {
    return;
  }

  PrintColored("Export: ", kHeadingColor);
  Print("Starting export operation...\n");
  Print("Session ID: ");
  PrintColored(session_id, kExampleColor);
  Print("\n");
  Print("Output type: ");
  PrintColored(OutputTypeName(*code), kExampleColor);
  Print("\n");
  Print("Destination: " + output_folder + "\n\n");

  // Resolved first: once an HTML folder exists, the naming rule gives the next one a new name.
  char* resolved =
      resolve_path(database_path.c_str(), session_id.c_str(), *code, output_folder.c_str());
  const bool exported =
      export_crawl(database_path.c_str(), session_id.c_str(), *code, output_folder.c_str());
  const bool has_resolved = resolved != nullptr;
  const std::string resolved_path = TakeLibraryText(library_, resolved);
  if (exported && has_resolved) {
    PrintColored("Success: ", kCommandColor);
    Print("Crawl exported successfully to " + resolved_path + "\n\n");
  } else if (exported) {
    PrintColored("Warning: ", kGoldColor);
    Print("Export completed, but the output path could not be resolved.\n");
    Print("Check the destination folder: " + output_folder + "\n\n");
  } else {
    PrintColored("Error: ", kErrorColor);
    Print("Export operation failed\n");
    Print("The DLL function returned a failure code, but all pre-checks passed.\n");
    Print("This could indicate:\n");
    Print("  - An internal database error\n");
    Print("  - Corrupted crawl data\n");
    Print("  - File system write permission issues\n");
    Print("  - Insufficient disk space\n\n");
    Print("Try checking the log file (if configured) for more details.\n\n");
  }
}

// Whether the export goes on: a session the list does not hold stops it; a list that cannot be
// had or read only skips the check.
bool CommandProcessor::VerifyExportSession(const std::string& database_path,
                                           const std::string& session_id) {
  PrintColored("Diagnostic: ", kHeadingColor);
  Print("Verifying session ID exists in database...\n");
  auto list = lookup_as<decltype(::list_all_crawls_ffi)>(library_, "list_all_crawls_ffi");
  if (list == nullptr) {
    PrintColored("Warning: ", kExampleColor);
    Print("list_all_crawls function not available, skipping session verification\n\n");
    return true;
  }
  char* raw = list(database_path.c_str());
  if (raw == nullptr) {
    PrintColored("Warning: ", kExampleColor);
    Print("Could not verify session ID (database query failed)\n");
    Print("Continuing with export attempt...\n\n");
    return true;
  }
  const std::string text = TakeLibraryText(library_, raw);
  try {
    const Json crawls = Json::parse(text);
    if (crawls.is_array()) {
      for (const Json& entry : crawls) {
        if (entry.value("crawl_session_id", std::string()) != session_id) continue;
        PrintColored(kCheckMark, kCommandColor);
        Print("Session ID found in database\n");
        Print("  Start URL: " + entry.value("start_url", std::string()) + "\n");
        Print("  Total Pages: " + std::to_string(entry.value("total_pages", 0)) + "\n\n");
        return true;
      }
    }
  } catch (const Json::exception& error) {
    PrintColored("Warning: ", kExampleColor);
    Print(std::string("Could not verify session ID (JSON parse error): ") + error.what() + "\n");
    Print("Continuing with export attempt...\n\n");
    return true;
  }
  PrintColored("Error: ", kErrorColor);
  Print("Session ID '" + session_id + "' not found in database\n");
  Print("Use ");
  PrintColored("list crawls", kCommandColor);
  Print(" to see available session IDs\n\n");
  return false;
}

}  // namespace tarvelin::gui
