// The command that does what a request in words asks, for the console to name when it does not
// carry the request out itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/interpreted_command.h"

namespace tarvelin::gui {

// What the command does, as the end of "To ...", and the command line to type.
struct RequestCommand {
  std::string purpose;
  std::string line;
};

// The address a crawl reading of `line` names, as the line types it; none when the line does not
// hold it, since the interpreter gives a stand-in address to a request that names none.
std::optional<std::string> TypedCrawlAddress(const InterpretedCommand& command,
                                             std::string_view line);

// The same address as the crawl command takes it ("https://" added where it has no scheme).
std::optional<std::string> TypedCrawlUrl(const InterpretedCommand& command, std::string_view line);

// The command for a confident reading of `line`: a crawl of the address it names (else of
// `configured_url`, else of a placeholder), the setting it would change with a placeholder for
// the value, the export in the output type the line names (for an export and for a choice of
// output type, which no command sets). Placeholders rather than the reading's values, which are
// what the console declined to act on. Only commands the console accepts: none for a reading of
// no request kind, or one that switches on another setting than the safety switches.
std::optional<RequestCommand> CommandForRequest(const InterpretedCommand& command,
                                                std::string_view line,
                                                const std::string& configured_url);

}  // namespace tarvelin::gui
