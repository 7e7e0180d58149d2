// How GoogleTest shows a run of console text in a failure message.
#pragma once

#include <ostream>

#include "core/text_run.h"

namespace tarvelin::gui {

inline void PrintTo(const TextRun& run, std::ostream* os) {
  *os << "{\"" << run.text << "\", " << std::hex << run.color << std::dec << ", " << run.bold
      << "}";
}

}  // namespace tarvelin::gui
