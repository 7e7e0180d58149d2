// The line that tells the user how to begin, shown in a new or cleared view.
#pragma once

#include "core/output_sink.h"

namespace tarvelin::gui {

// "Type crawl <url> to begin a new crawl, or help for a list of commands", the two commands in
// green.
void PrintStartHint(OutputSink& out);

}  // namespace tarvelin::gui
