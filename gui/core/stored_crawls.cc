/*
 * Answers what the commands need to know about the crawls stored under the effective output
 * folder, and deletes one on request. The folder is asked of the configuration again on each call,
 * and the only state kept here is the active crawl's id, which CrawlForCommand reads. ListJson,
 * LatestCrawlSessionId and Delete fail silently with an empty or false result, while ReadList and
 * CrawlForCommand print the cause and return none.
 */
#include "core/stored_crawls.h"

#include "core/output_folder.h"
#include "core/program_files.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

UsablePath StoredCrawls::OutputFolder() const {
  return ExpandHomeFolder(config_.effective().output_dir);
}

// A refused folder's path is empty, and so is its database path.
std::string StoredCrawls::DatabasePath() const { return CrawlDatabasePath(OutputFolder().path); }

// A failed listing becomes "[]" here, so callers cannot tell it from an empty database; ReadList
// calls ListCrawlsText itself to keep the two apart.
std::string StoredCrawls::ListJson() const {
  return ListCrawlsText(library_, DatabasePath()).value_or("[]");
}

std::string StoredCrawls::LatestCrawlSessionId() const {
  const std::optional<std::vector<CrawlListEntry>> crawls = ParseCrawlList(ListJson());
  if (!crawls) return {};
  const CrawlListEntry* latest = LatestCrawlWithPages(*crawls);
  return latest == nullptr ? std::string() : latest->crawl_session_id;
}

std::optional<std::vector<CrawlListEntry>> StoredCrawls::ReadList(std::string_view failure) const {
  const UsablePath usable = OutputFolder();
  // The refusal must be tested before the path is used: a refused folder has an empty path, which
  // would otherwise pass below for "no crawls stored".
  if (!usable.usable()) {
    printer_.print(ConsoleMessage().error(failure).plain(usable.refusal + "\n\n"));
    return std::nullopt;
  }
  const std::string& folder = usable.path;
  const std::string path = CrawlDatabasePath(folder);
  // No list function, or no folder yet (a crawl creates it): no crawl is stored.
  if (path.empty() || OutputFolderMissing(folder) ||
      library_.lookup("list_all_crawls_ffi") == nullptr ||
      library_.lookup("free_string") == nullptr) {
    return std::vector<CrawlListEntry>();
  }
  const std::optional<std::string> text = ListCrawlsText(library_, path);
  if (!text) {
    printer_.print(ConsoleMessage().error(failure).plain(
        DatabaseProblem(folder, path)
            .value_or("The crawl database " + path + " may not exist or may be inaccessible.") +
        "\n\n"));
    return std::nullopt;
  }
  std::string error;
  std::optional<std::vector<CrawlListEntry>> crawls = ParseCrawlList(*text, &error);
  if (!crawls) {
    printer_.print(
        ConsoleMessage().error(failure).plain("Failed to parse JSON response: " + error + "\n\n"));
  }
  return crawls;
}

std::optional<std::string> StoredCrawls::CrawlForCommand(std::string_view failure) const {
  const std::optional<std::vector<CrawlListEntry>> crawls = ReadList(failure);
  // ReadList has already printed the cause.
  if (!crawls) return std::nullopt;
  if (!active_crawl_.empty()) {
    // An active crawl that is gone, even because the list is empty, is an error: falling back to
    // the latest crawl would make the command act on another session's data.
    if (FindCrawl(*crawls, active_crawl_) != nullptr) return active_crawl_;
    printer_.print(ConsoleMessage()
                       .error(failure)
                       .plain("This analysis session's crawl " + active_crawl_ +
                              " is not in the crawl database " + DatabasePath() + ".\n")
                       .plain("Use ")
                       .command("list crawls")
                       .plain(" to see the stored crawls and name one by its session ID.\n\n"));
    return std::nullopt;
  }
  const CrawlListEntry* latest = LatestCrawlWithPages(*crawls);
  return latest == nullptr ? std::string() : latest->crawl_session_id;
}

bool StoredCrawls::Delete(const std::string& crawl_session_id) const {
  if (crawl_session_id.empty()) return false;
  const std::string path = DatabasePath();
  auto remove =
      lookup_as<decltype(::delete_crawl_session_ffi)>(library_, "delete_crawl_session_ffi");
  // False stands for an empty id, no database path, a library without the function and a deletion
  // the library did not do; nothing is printed for any of them.
  if (path.empty() || remove == nullptr) return false;
  return remove(path.c_str(), crawl_session_id.c_str());
}

}  // namespace tarvelin::gui
