// The console's two fixed help texts: the quick start ("help") and the full reference ("more
// help", "advanced help").
#pragma once

#include "core/output_sink.h"

namespace tarvelin::gui {

void PrintQuickStart(OutputSink& out);
void PrintFullHelp(OutputSink& out);

}  // namespace tarvelin::gui
