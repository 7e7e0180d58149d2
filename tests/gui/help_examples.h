// The examples the two help texts show, as a person reads them off the screen: the pieces in
// the example colour, and the lines of the full reference's example groups.
#pragma once

#include <string>
#include <vector>

#include "core/help_texts.h"
#include "core/text_helpers.h"
#include "gui_fakes.h"

namespace tarvelin::gui::testing {

inline std::vector<std::string> HelpExamples() {
  std::vector<std::string> examples;
  for (void (*print)(OutputSink&) : {&PrintQuickStart, &PrintFullHelp}) {
    RecordingSink sink;
    print(sink);
    bool in_group = false;
    for (const Piece& piece : sink.pieces()) {
      if (piece.color == kYellow) {
        std::string text = piece.text;
        if (text.ends_with('\n')) text.pop_back();
        examples.push_back(text);
      }
      if (piece.color == kWhite) {
        in_group = piece.text.find("Examples:") != std::string::npos ||
                   piece.text.find("Context Memory:") != std::string::npos;
        continue;
      }
      if (!in_group || piece.color) continue;
      if (piece.text == "\n") {
        in_group = false;
      } else {
        examples.push_back(Trim(piece.text));
      }
    }
  }
  return examples;
}

}  // namespace tarvelin::gui::testing
