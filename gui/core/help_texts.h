// The console's two help texts: the quick start ("help") and the full reference ("more help",
// "advanced help"). Their command lines come from the command table; the rest is fixed text.
#pragma once

#include "core/output_sink.h"

namespace tarvelin::gui {

void PrintQuickStart(OutputSink& out);
void PrintFullHelp(OutputSink& out);

}  // namespace tarvelin::gui
