// One stored page as the writers receive it: its row and its analyzer outputs in ascending name
// order. A session is a never-empty list of these in crawl-time order.
#pragma once

#include <span>
#include <vector>

#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::output {

struct PageWithOutputs {
  storage::PageRecord page;
  std::vector<storage::AnalyzerOutputRecord> outputs;
};

using SessionPages = std::span<const PageWithOutputs>;

}  // namespace tarvelin::output
