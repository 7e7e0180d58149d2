// Handing the configured log file to the library.
#pragma once

#include <string>

#include "core/console_printer.h"
#include "core/library_binding.h"

namespace tarvelin::gui {

// Remembers the path last handed over: a path is handed over once, and one that failed is not
// retried until the setting changes.
class LogFileHandover {
 public:
  LogFileHandover(const LibraryBinding& library, const ConsolePrinter& printer)
      : library_(library), printer_(printer) {}

  // Hands `path` (the setting as typed, its leading "~" read as the home folder) to the library
  // unless it was the last one handed; warns when the path is refused or the library cannot
  // open a path that is not empty.
  void Apply(const std::string& path);

 private:
  const LibraryBinding& library_;
  const ConsolePrinter& printer_;
  std::string applied_path_;
  bool applied_ = false;
};

}  // namespace tarvelin::gui
