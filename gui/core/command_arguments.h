// How the command table splits the arguments of a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelin::gui {

// Position of the first blank or tab, or npos.
size_t FindBlankOrTab(std::string_view text);

// Everything after the first blank or tab, trimmed; empty when the line has none.
std::string RestOfLine(std::string_view line);

// "export [id] [type]": two words are the id and the type; one word is the type when it names
// an output type and the id otherwise; a missing type is the configured one's name.
struct ExportArguments {
  std::string session_id;  // empty: the latest crawl
  std::string type;
};
ExportArguments ParseExportArguments(std::string_view rest, std::uint32_t configured_type);

// "ask [--explain] <question>": the flag is matched as a prefix of the first word, in any case.
struct Question {
  std::string text;  // empty: the usage is printed
  bool explain = false;
};
Question ParseQuestion(std::string_view rest);

}  // namespace tarvelin::gui
