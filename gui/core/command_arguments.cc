/*
 * Splits argument text at its first blank or tab; the export and question parsers build on that
 * one search, and what follows the split keeps its case.
 */
#include "core/command_arguments.h"

#include "core/output_type.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

size_t FindBlankOrTab(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsBlankOrTab(text[i])) return i;
  }
  return std::string_view::npos;
}

std::string RestOfLine(std::string_view line) {
  const size_t blank = FindBlankOrTab(line);
  return blank == std::string_view::npos ? std::string() : Trim(line.substr(blank + 1));
}

ExportArguments ParseExportArguments(std::string_view rest, std::uint32_t configured_type) {
  ExportArguments arguments;
  // Two words are not checked against the output types here: "abc xyz" gives the id "abc" and the
  // type "xyz".
  if (const size_t blank = FindBlankOrTab(rest); blank != std::string_view::npos) {
    arguments.session_id = Trim(rest.substr(0, blank));
    arguments.type = Trim(rest.substr(blank + 1));
  } else if (ParseOutputType(rest)) {
    arguments.type = std::string(rest);
  } else {
    arguments.session_id = std::string(rest);
  }
  if (arguments.type.empty()) arguments.type = OutputTypeName(configured_type);
  return arguments;
}

Question ParseQuestion(std::string_view rest) {
  // Only the comparison is lower-cased. "--Explain Why?" gives "Why?" with the flag set, and
  // "--explain" alone gives an empty text.
  if (!ToLower(rest).starts_with("--explain")) return Question{.text = std::string(rest)};
  return Question{.text = RestOfLine(rest), .explain = true};
}

}  // namespace tarvelin::gui
