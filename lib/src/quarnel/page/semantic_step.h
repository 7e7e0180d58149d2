// The semantic step of page analysis: for a page with enough real text, the n-grams of a
// compact text of the page and its sentence embedding, stored as the page's vector record for
// topic clusters and semantic questions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quarnel/http/header_map.h"
#include "quarnel/keywords/shared_text_processor.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/semantic/vector_storage.h"

namespace tarvelin {

// The content analysis (analyze_page_content), then the semantic step. The step leaves out,
// without an issue, XML pages, pages when the crawl has no model or no store, redirects,
// titles that say "Redirecting" or "Moved Permanently", pages of fewer than 30 words and
// semantic texts under 200 bytes. Otherwise the page's keyword data becomes the n-grams of
// its semantic text, counted with the crawl's text processor, and its embedding is stored
// with them. A failing embedding or store is logged and fails nothing. Fails only when the
// content analysis fails.
base::Result<void, PageAnalysisError> analyze_page(
    PageAnalyzer& analyzer, std::string_view html, const http::HeaderMap& headers,
    std::optional<model::EmbeddingGenerator> embedding_generator,
    std::optional<semantic::VectorStorage> vector_store,
    keywords::SharedTextProcessor& text_processor, std::string_view crawl_session_id);

// The page's semantic text: its title, its description, the text of every heading and of the
// first 100 paragraphs, each element's text nodes joined by blanks, white space collapsed to
// single blanks. Empty for a page without analysed HTML.
std::string build_semantic_text(const PageAnalyzer& analyzer);

}  // namespace tarvelin
