// A stretch of console text in one colour and weight: what the output view holds, what the ANSI
// parser produces and what a transcript stores.
#pragma once

#include <string>

#include "core/console_colors.h"

namespace tarvelin::gui {

struct TextRun {
  std::string text;  // UTF-8; a line feed ends a line
  ColorRef color = kDefaultTextColor;
  bool bold = false;
  bool operator==(const TextRun&) const = default;
};

}  // namespace tarvelin::gui
