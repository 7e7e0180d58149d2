// The crawl run's semantic model step: a verified weights file, the embedding generator loaded
// from it and the page-vector store, put into the crawl state for the page analyses.
#pragma once

#include <optional>
#include <string>

#include "quarnel/crawler/crawler_state.h"
#include "quarnel/model_store/model_store.h"

namespace tarvelin {

// Finds or downloads the weights (`model_path` is searched first), loads the generator, opens
// the page-vector store on the crawl database at `db_path`, and fills the state's two slots,
// generator first. The load and the open wait out a shortage of descriptors as a request
// does. Never fails: any failure is the warning "log.database_init_failed" with
// "Semantic storage init failed: {reason}", the slots stay as they were, and the crawl goes on
// without page vectors.
void init_semantic_storage(const std::optional<std::string>& model_path, const std::string& db_path,
                           crawler::CrawlerState& state,
                           const model_store::ModelStoreSettings& model_store);

}  // namespace tarvelin
