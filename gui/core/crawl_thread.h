// Starting a crawl: the library's crawl blocks until the crawl ends, so it runs on a thread of
// its own, with its own copy of the configuration.
#pragma once

#include "core/app_config.h"
#include "core/library_binding.h"
#include "core/output_sink.h"

namespace tarvelin::gui {

// Returns at once; every outcome is an output line.
void StartCrawl(const LibraryBinding& library, OutputSink& out, const AppConfig& config);

}  // namespace tarvelin::gui
