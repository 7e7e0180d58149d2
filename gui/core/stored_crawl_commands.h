// The console's commands on stored crawls: "list crawls" and "export".
#pragma once

#include <optional>
#include <string>

#include "core/console_printer.h"
#include "core/layered_config.h"
#include "core/library_binding.h"
#include "core/stored_crawls.h"

namespace tarvelin::gui {

class StoredCrawlCommands {
 public:
  StoredCrawlCommands(const LibraryBinding& library, const LayeredConfig& config,
                      const StoredCrawls& crawls, const ConsolePrinter& printer)
      : library_(library), config_(config), crawls_(crawls), printer_(printer) {}

  // "list crawls".
  void List();
  // "export [session_id] [output_type]", the words after "export".
  void RunExport(const std::string& rest);
  // Exports a stored crawl as `type`; without a session id the crawl of the active session, or
  // else the latest that stored a page.
  void Export(const std::string& session_id, const std::string& type);

 private:
  // Hands the effective HTML templates folder to the library before an export (an empty one
  // restores the built-in templates); false, with the reason printed, when it is refused.
  bool ApplyTemplatesFolder();
  // The effective output folder, its leading "~" read as the home folder; none, with the
  // refusal printed, when that cannot be read.
  std::optional<std::string> OutputFolder();
  bool VerifyExportSession(const std::string& database_path, const std::string& session_id);

  const LibraryBinding& library_;
  const LayeredConfig& config_;
  const StoredCrawls& crawls_;
  const ConsolePrinter& printer_;
};

}  // namespace tarvelin::gui
