// One stored page as the writers receive it: its row and its analyzer outputs in ascending name
// order.
#pragma once

#include <vector>

#include "quarnel/storage/analyzer_output_record.h"
#include "quarnel/storage/page_record.h"

namespace tarvelin::output {

struct PageWithOutputs {
  storage::PageRecord page;
  std::vector<storage::AnalyzerOutputRecord> outputs;
};

}  // namespace tarvelin::output
