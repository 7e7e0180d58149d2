/*
 * Lists the crawls stored in the output folder's database and exports one of them, through
 * functions looked up by name in the loaded library. Listing and exporting both start from the
 * output folder, from which the database path is derived. An export then passes a chain of checks
 * (output type, database file, folder, session, library functions, templates), and the first that
 * fails prints its reason and ends the command before anything is exported. Texts the library
 * returns go through TakeLibraryText, and JSON errors are caught and reported here.
 */
#include "core/stored_crawl_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "core/command_arguments.h"
#include "core/crawl_list.h"
#include "core/home_folder_path.h"
#include "core/output_folder.h"
#include "core/output_type.h"
#include "core/program_files.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

// Starts the line that reports a passed check during an export.
constexpr std::string_view kCheckMark = "  \u2713 ";
}  // namespace

// The HTML templates folder is a process-wide setting of the library: each export that renders
// templates installs the folder of its own configuration, or the built-in templates.
bool StoredCrawlCommands::ApplyTemplatesFolder() {
  // The type comes from the declaration in the library's header, so the looked-up pointer is
  // called with the signature declared there.
  auto set_folder =
      lookup_as<decltype(::set_html_templates_dir)>(library_, "set_html_templates_dir");
  // A library without this function does not stop the export; it then runs with no folder
  // installed from here.
  if (set_folder == nullptr) return true;
  const std::string& folder = config_.effective().html_templates_dir;
  const UsablePath usable = ExpandHomeFolder(folder);
  if (!usable.usable()) {
    // The refusal is worded to continue this sentence, so it must not be a sentence of its own.
    printer_.error("The HTML templates folder " + usable.refusal + " Nothing was exported.\n\n");
    return false;
  }
  // The folder stays installed in the library after this export, which is why each templated
  // export has to set it again.
  if (set_folder(usable.path.c_str())) return true;
  printer_.error("The HTML templates folder " + usable.path +
                 " cannot be used (the reason is given above); nothing was exported.\n\n");
  return false;
}

// Prints the refusal itself, so on nullopt the callers only have to return.
std::optional<std::string> StoredCrawlCommands::OutputFolder() {
  UsablePath folder = crawls_.OutputFolder();
  if (folder.usable()) return std::move(folder.path);
  printer_.error(folder.refusal + "\n\n");
  return std::nullopt;
}

void StoredCrawlCommands::List() {
  const std::optional<std::string> folder = OutputFolder();
  if (!folder) return;
  const std::string path = CrawlDatabasePath(*folder);
  // An empty path stands for an output folder that is not configured; it is caught before the
  // library could be asked to open it.
  if (path.empty()) {
    printer_.error("Output directory is not configured. Use 'set output-dir' command first.\n\n");
    return;
  }
  auto list = lookup_as<decltype(::list_all_crawls_ffi)>(library_, "list_all_crawls_ffi");
  // The list is a text the library allocates: without free_string it could not be released.
  const char* missing = list == nullptr                             ? "list_all_crawls_ffi"
                        : library_.lookup("free_string") == nullptr ? "free_string"
                                                                    : nullptr;
  if (missing != nullptr) {
    printer_.print(ConsoleMessage()
                       .error(std::string(missing) + " function not available in the library\n")
                       .plain("Please update libtarvelin_lib.so to get this functionality\n\n"));
    return;
  }
  printer_.plain("Querying database: " + path + "\n\n");
  // Answered without calling the library: a folder that is not there yet means that nothing has
  // been crawled, and should not be reported as a failed query.
  if (OutputFolderMissing(*folder)) {
    printer_.print(ConsoleMessage()
                       .info("No crawls found in database\n")
                       .plain("The output folder " + *folder +
                              " does not exist yet; the first crawl creates it.\n\n"));
    return;
  }
  char* raw = list(path.c_str());
  // Null means the query failed, whereas a database without crawls gives an empty list.
  // DatabaseProblem supplies a specific reason when it finds one, else the general sentence is
  // shown.
  if (raw == nullptr) {
    printer_.print(ConsoleMessage()
                       .error("Failed to list crawls from database\n")
                       .plain(DatabaseProblem(*folder, path)
                                  .value_or("The database may not exist or may be inaccessible") +
                              "\n\n"));
    return;
  }
  // The memory behind raw is the library's, so it is handed over together with library_; from here
  // on only the returned string is used.
  const std::string text = TakeLibraryText(library_, raw);
  // One message, closed by the error where an entry cannot be read.
  ConsoleMessage shown;
  try {
    const Json crawls = text == "[]" ? Json::array() : Json::parse(text);
    // Asked before any heading is added, so an empty list prints just this one line. JSON that is
    // not an array is treated the same way.
    if (!crawls.is_array() || crawls.empty()) {
      printer_.info("No crawls found in database\n\n");
      return;
    }
    shown.colored("Available Crawls:\n", kHeadingColor).plain("\n");
    // Collected beside the output because the example at the end is chosen from all the entries.
    std::vector<CrawlListEntry> listed;
    for (const Json& entry : crawls) {
      // The reference is good only until the next emplace_back, which may move the vector's
      // elements, so it must not be kept beyond this turn of the loop.
      const CrawlListEntry& crawl = listed.emplace_back(ReadCrawlEntry(entry));
      shown.colored("Crawl #", kLabelColor)
          .plain(std::to_string(crawl.id) + "\n")
          .plain("  Session ID:    ")
          .colored(crawl.crawl_session_id, kExampleColor)
          .plain("\n")
          .plain("  Start URL:     " + crawl.start_url + "\n")
          .plain("  Start Time:    " + crawl.start_time + "\n")
          .plain("  End Time:      " + crawl.end_time + "\n")
          .plain("  Total Pages:   ")
          .command(std::to_string(crawl.total_pages))
          .plain("\n")
          .plain("  App Version:   " + crawl.app_version + "\n\n");
    }
    shown.headed("Total: ", std::to_string(crawls.size()) + " crawl(s) found\n\n")
        .headed("Tip: ", "Use ")
        .command("export [session_id] [output_type]")
        .plain(" to export a specific crawl\n");
    // The example names a crawl of this database that stored pages, so it works as typed: the
    // one "export" without a session id takes.
    if (const CrawlListEntry* example = LatestCrawlWithPages(listed)) {
      // The pointer is used while listed is still alive and no longer grows.
      shown.plain("Example: export " + example->crawl_session_id + " html-folder\n\n");
    } else {
      shown.plain("None of these crawls stored a page, so none can be exported yet.\n\n");
    }
    // Nothing of the list is printed before this point, so the user gets it as a single message.
    printer_.print(shown);
  } catch (const Json::exception& error) {
    // Adds to what was gathered so far: if the third of five entries cannot be read, the first two
    // are shown, then this error, without the total or the tip.
    printer_.print(
        shown.error(std::string("Failed to parse JSON response: ") + error.what() + "\n\n"));
  }
}

void StoredCrawlCommands::RunExport(const std::string& rest) {
  // The configured output type is handed to the parser along with the typed text. The type that
  // comes back is still a text; Export checks it.
  const ExportArguments arguments = ParseExportArguments(rest, config_.effective().output_type);
  Export(arguments.session_id, arguments.type);
}

void StoredCrawlCommands::Export(const std::string& requested_id, const std::string& type) {
  std::string session_id = requested_id;
  if (session_id.empty()) {
    // Read once, before the crawl is chosen, so that the two messages around the choice agree on
    // where the crawl comes from.
    const bool of_session = !crawls_.active_crawl().empty();
    printer_.plain(of_session
                       ? "No session ID provided, using the crawl of this analysis session...\n"
                       : "No session ID provided, looking for most recent crawl...\n");
    const std::optional<std::string> chosen =
        crawls_.CrawlForCommand("Cannot choose the crawl to export.\n");
    // No value and an empty value differ: without a value the choice itself failed and the command
    // ends here, while an empty id means there is no crawl to export and gets the usage text
    // below.
    if (!chosen) return;
    session_id = *chosen;
    if (session_id.empty()) {
      printer_.print(ConsoleMessage()
                         .error("No recent crawl found to export.\n")
                         .plain("Please provide a session ID or run a crawl first.\n")
                         .plain("Usage: ")
                         .command("export [session_id] [output_type]\n")
                         .plain("Example: export abc123 json\n\n"));
      return;
    }
    printer_.print(ConsoleMessage()
                       .plain(of_session ? "Found this session's crawl: "
                                         : "Found most recent crawl session: ")
                       .command(session_id)
                       .plain("\n\n"));
  }

  const std::optional<std::string> usable_folder = OutputFolder();
  if (!usable_folder) return;
  // Refers into usable_folder, which lives to the end of the function, so the reference stays good
  // for the lambda and the export call.
  const std::string& output_folder = *usable_folder;
  const std::string database_path = CrawlDatabasePath(output_folder);
  if (database_path.empty()) {
    printer_.error("Output directory is not configured. Use 'set output-dir' command first.\n\n");
    return;
  }
  // Turns the typed name into the number the library takes. A wrong name ends the command before
  // the database file and the folder are looked at.
  const std::optional<std::uint32_t> code = ParseOutputType(type);
  if (!code) {
    printer_.print(
        ConsoleMessage()
            .error("Invalid output type '" + type + "'\n")
            .plain("Valid values are: json, jsonl, xml, csv, csv-flat, html-folder, json-files, "
                   "sitemap, topic-cluster, broken-links\n\n"));
    return;
  }

  printer_.print(ConsoleMessage()
                     .headed("Diagnostic: ", "Checking database file...\n")
                     .plain("Database path: " + database_path + "\n"));
  // Checked here so that a missing database gets an explanation and the path where it was
  // expected, which the null result of a failed export could not give.
  if (!IsRegularFile(database_path)) {
    ConsoleMessage missing;
    missing.error("Database file does not exist or is not accessible\n")
        .plain("Expected location: " + database_path + "\n");
    if (const std::optional<std::string> problem = DatabaseProblem(output_folder, database_path)) {
      missing.plain(*problem + "\n");
    }
    missing.plain("Make sure you have run a crawl first to create the database.\n\n");
    printer_.print(missing);
    return;
  }
  printer_.print(ConsoleMessage().command(kCheckMark).plain("Database file exists\n\n"));

  printer_.print(ConsoleMessage()
                     .headed("Diagnostic: ", "Checking output directory...\n")
                     .plain("Output path: " + output_folder + "\n"));
  // The problem text must end in a line break, since the path follows it at once.
  const auto refuse_folder = [this, &output_folder](const std::string& problem) {
    printer_.print(ConsoleMessage().error(problem).plain("Path: " + output_folder + "\n\n"));
  };
  std::error_code status_error;
  // The overload with an error code does not throw. A path that is not found, or whose status
  // cannot be had for most other reasons, yields a status for which exists() is false, so it is
  // refused just below.
  const std::filesystem::file_status status = std::filesystem::status(output_folder, status_error);
  if (!std::filesystem::exists(status)) {
    refuse_folder("Output directory does not exist\n");
    return;
  }
  // status() follows symbolic links, so a link to a directory passes this test.
  if (!std::filesystem::is_directory(status)) {
    refuse_folder("Output path exists but is not a directory\n");
    return;
  }
  // A value is the reason for refusing; no value lets the export go on. It runs only once the path
  // is known to be a directory.
  if (const std::optional<std::string> reason = PrepareOutputFolder(output_folder)) {
    refuse_folder("Output directory is not writable: " + *reason + "\n");
    return;
  }
  printer_.print(ConsoleMessage().command(kCheckMark).plain("Output directory exists\n\n"));

  // VerifyExportSession has already printed why when it returns false.
  if (!VerifyExportSession(database_path, session_id)) return;

  // The library names the path it wrote: asked apart, before the export, it could name
  // another (an HTML folder's time suffix follows the clock).
  auto export_crawl =
      lookup_as<decltype(::export_crawl_by_id_path_ffi)>(library_, "export_crawl_by_id_path_ffi");
  // The export returns a text allocated by the library, so free_string is required as well.
  // Testing both before the call means that no export is started whose result could not be
  // released.
  if (export_crawl == nullptr || library_.lookup("free_string") == nullptr) {
    printer_.print(ConsoleMessage()
                       .error("export_crawl_by_id_path function not available in the library\n")
                       .plain("Please update libtarvelin_lib.so to get this functionality\n\n"));
    return;
  }

  // Reports rendered from templates use the configured templates folder.
  constexpr std::array<std::uint32_t, 3> kTemplatedOutputs = {5, 7, 8};
  // The second operand runs only for the listed types, so other exports neither touch the
  // library's templates folder nor fail because of it. These numbers are compared with what
  // ParseOutputType returns and must follow any change of its numbering.
  if (std::find(kTemplatedOutputs.begin(), kTemplatedOutputs.end(), *code) !=
          kTemplatedOutputs.end() &&
      !ApplyTemplatesFolder()) {
    return;
  }

  printer_.print(ConsoleMessage()
                     .headed("Export: ", "Starting export operation...\n")
                     .plain("Session ID: ")
                     .colored(session_id, kExampleColor)
                     .plain("\n")
                     .plain("Output type: ")
                     .colored(OutputTypeName(*code), kExampleColor)
                     .plain("\n")
                     .plain("Destination: " + output_folder + "\n\n"));

  // The strings behind these pointers outlive the call. The result is the path written, or null
  // when the export failed.
  char* written =
      export_crawl(database_path.c_str(), session_id.c_str(), *code, output_folder.c_str());
  if (written != nullptr) {
    printer_.success("Crawl exported successfully to " + TakeLibraryText(library_, written) +
                     "\n\n");
  } else {
    printer_.print(
        ConsoleMessage()
            .error("Export operation failed\n")
            .plain("The library function returned a failure code, but all pre-checks passed.\n")
            .plain("This could indicate:\n")
            .plain("  - An internal database error\n")
            .plain("  - Corrupted crawl data\n")
            .plain("  - File system write permission issues\n")
            .plain("  - Insufficient disk space\n\n")
            .plain("Try checking the log file (if configured) for more details.\n\n"));
  }
}

// Whether the export goes on: a session the list does not hold, or a finished crawl that stored
// no page, stops it; a list that cannot be had or read only skips the check.
bool StoredCrawlCommands::VerifyExportSession(const std::string& database_path,
                                              const std::string& session_id) {
  printer_.headed("Diagnostic: ", "Verifying session ID exists in database...\n");
  auto list = lookup_as<decltype(::list_all_crawls_ffi)>(library_, "list_all_crawls_ffi");
  // Only the check is lost here: an id that does not exist would then show up as a failed export.
  if (list == nullptr) {
    printer_.warning("list_all_crawls function not available, skipping session verification\n\n");
    return true;
  }
  char* raw = list(database_path.c_str());
  if (raw == nullptr) {
    printer_.print(ConsoleMessage()
                       .warning("Could not verify session ID (database query failed)\n")
                       .plain("Continuing with export attempt...\n\n"));
    return true;
  }
  const std::string text = TakeLibraryText(library_, raw);
  try {
    const Json crawls = Json::parse(text);
    if (crawls.is_array()) {
      for (const Json& entry : crawls) {
        // An entry without this key compares as an empty string and cannot match, because Export
        // never passes an empty id. An entry that is no object, or whose id is no string, throws
        // and ends in the catch below.
        if (entry.value("crawl_session_id", std::string()) != session_id) continue;
        const CrawlListEntry crawl = ReadCrawlEntry(entry);
        printer_.print(ConsoleMessage()
                           .command(kCheckMark)
                           .plain("Session ID found in database\n")
                           .plain("  Start URL: " + crawl.start_url + "\n")
                           .plain("  Total Pages: " + std::to_string(crawl.total_pages) + "\n\n"));
        // A crawl counts its pages when it ends; one that ended with none has nothing to
        // report, and an export of it would write an empty report.
        if (crawl.finished && crawl.total_pages == 0) {
          printer_.print(
              ConsoleMessage()
                  .error("Crawl '" + session_id +
                         "' stored no page, so there is nothing to export\n")
                  .plain("The crawl ended before any page was stored; its log gives the reason.\n")
                  .plain("Use ")
                  .command("list crawls")
                  .plain(" to see the crawls that stored pages\n\n"));
          return false;
        }
        // The first match decides; later entries are not read. An unfinished crawl with a count of
        // 0 also gets here, since its pages are not counted yet.
        return true;
      }
    }
  } catch (const Json::exception& error) {
    // One unreadable entry before the match is enough to get here, so the export is let through,
    // not refused on a list that was only partly read.
    printer_.print(ConsoleMessage()
                       .warning(std::string("Could not verify session ID (JSON parse error): ") +
                                error.what() + "\n")
                       .plain("Continuing with export attempt...\n\n"));
    return true;
  }
  // Reached when the list was read to its end without a match, an empty list included, so a
  // mistyped id stops before the export starts.
  printer_.print(ConsoleMessage()
                     .error("Session ID '" + session_id + "' not found in database\n")
                     .plain("Use ")
                     .command("list crawls")
                     .plain(" to see available session IDs\n\n"));
  return false;
}

}  // namespace tarvelin::gui
