// The output folder of crawls and reports, as the commands need it: made ready for a crawl, and
// the cause named when its crawl database cannot be read.
#pragma once

#include <optional>
#include <string>

namespace tarvelin::gui {

// Creates the folder with every missing parent and checks that a file can be written in it (by
// making and removing one, so a read-only file system counts as well as permissions). None
// when the folder is ready; else the reason, as the system gives it.
std::optional<std::string> PrepareOutputFolder(const std::string& folder);

// Why the crawl database of `folder` cannot be listed or read: the folder is missing, is not a
// folder, cannot be read, or cannot take a new database; or the database cannot be read. One
// sentence naming the path and the reason; none when nothing of this is wrong.
std::optional<std::string> DatabaseProblem(const std::string& folder,
                                           const std::string& database_path);

// True when `folder` does not exist at all (a crawl creates it).
bool OutputFolderMissing(const std::string& folder);

}  // namespace tarvelin::gui
