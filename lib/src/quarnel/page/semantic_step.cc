/*
 * Runs the content analysis of a page and then, if the page qualifies, counts the n-grams of a
 * compact text, computes its embedding and stores both as a vector record. The checks on flags,
 * title and word count come before the compact text is built, because building it parses the HTML
 * again. The keyword data is set before the embedding, so it stays when the model or the store
 * fails. Such failures are logged, and only an error of the content analysis reaches the caller.
 */
#include "quarnel/page/semantic_step.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "base/html/document.h"
#include "base/html/selector.h"
#include "quarnel/extraction/extraction_white_space.h"
#include "quarnel/extraction/node_walk.h"
#include "quarnel/keywords/keyword_signals.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page/section_fitting.h"

namespace tarvelin {
namespace {

constexpr std::uint64_t kMinWords = 30;
// Measured in bytes of the collapsed semantic text, whereas the word minimum applies to the count
// the content analysis made.
constexpr std::size_t kMinSemanticTextBytes = 200;
constexpr std::size_t kMaxParagraphs = 100;

// A plain record of the page analyzer, its text built only when the log takes the level (the
// debug records lie below the log file's level).
template <typename Build>
void log_at(LogLevel level, Build build) {
  if (log_enabled(level)) log_record(level, kPageAnalyzerLogTarget, build());
}

void skip(std::string_view url, std::string_view reason) {
  log_at(LogLevel::kDebug, [&] {
    return "Skipping semantic analysis for " + std::string(url) + " - " + std::string(reason);
  });
}

void append_text_nodes(CollapsedText& text, const base::html::Element& element) {
  walk_elements_and_text(
      element, [](const base::html::Element&) { return true; }, [](const base::html::Element&) {},
      [&](std::string_view data) {
        // Keeps the words of neighbouring nodes apart: "<b>One</b><i>two</i>" gives "One two". A
        // word split by inline markup is therefore split in the text as well.
        text.separate();
        text.append(data);
      });
}

// The embedding, or the reason there is none; a model that throws (out of memory, say) has
// failed like one that reports its error, and the page goes on.
base::Result<std::vector<float>, model::EmbeddingError> embed(
    const model::EmbeddingGenerator& embedding_generator, std::string_view text) {
  try {
    return embedding_generator.generate_embedding(text);
  } catch (const std::exception& error) {
    return model::EmbeddingError{error.what(), {}};
  }
}

}  // namespace

std::string build_semantic_text(const PageAnalyzer& analyzer) {
  if (!analyzer.html) return {};
  const base::html::Document document = base::html::Document::parse(*analyzer.html);
  static const base::html::Selector& headings =
      base::html::Selector::builtin("h1, h2, h3, h4, h5, h6");
  static const base::html::Selector& paragraphs = base::html::Selector::builtin("p");
  CollapsedText text;
  for (const std::optional<std::string>* part :
       {&analyzer.metadata.title, &analyzer.metadata.description}) {
    if (!*part) continue;
    text.separate();
    text.append(**part);
  }
  // Headings are gathered before the paragraphs, so the text does not follow the order of the
  // document.
  for (const base::html::Element& heading : document.select(headings)) {
    append_text_nodes(text, heading);
  }
  const std::vector<base::html::Element> found = document.select(paragraphs);
  // The limit counts matched elements, so paragraphs without text use it up too.
  for (std::size_t i = 0; i < found.size() && i < kMaxParagraphs; ++i) {
    append_text_nodes(text, found[i]);
  }
  return text.take();
}

base::Result<void, PageAnalysisError> analyze_page(
    PageAnalyzer& analyzer, std::string_view html, const http::HeaderMap& headers,
    std::optional<model::EmbeddingGenerator> embedding_generator,
    std::optional<semantic::VectorStorage> vector_store,
    keywords::SharedTextProcessor& text_processor, std::string_view crawl_session_id) {
  // Must run first: it provides the HTML, metadata, word count and XML flag that the steps below
  // read.
  auto analyzed = analyze_page_content(analyzer, html, headers);
  if (!analyzed) return analyzed;
  if (analyzer.is_xml || !embedding_generator || !vector_store) return {};
  const std::string& url = analyzer.url();
  if (analyzer.redirected_to) {
    skip(url, "page is a redirect");
    return {};
  }
  const std::optional<std::string>& title = analyzer.metadata.title;
  // The search is case-sensitive and matches anywhere in the title, so "Redirecting to login" is
  // skipped and "redirecting" is not.
  if (title && (title->find("Redirecting") != std::string::npos ||
                title->find("Moved Permanently") != std::string::npos)) {
    skip(url, "title indicates redirect");
    return {};
  }
  const std::uint64_t words = analyzer.text.total_word_count;
  if (words < kMinWords) {
    skip(url, "word count too low (" + std::to_string(words) + ")");
    return {};
  }
  const std::string semantic_text = build_semantic_text(analyzer);
  if (semantic_text.size() < kMinSemanticTextBytes) {
    skip(url, "extracted content too short (" + std::to_string(semantic_text.size()) + ")");
    return {};
  }

  // The processor is held for the counting only, never during the embedding.
  keywords::KeywordSignals ngrams = text_processor.use([&](keywords::TextProcessor& processor) {
    return keywords::extract_ngrams(processor, semantic_text);
  });
  // Stored with the page and with its vector: fitted to the page's room in place of the
  // n-grams of its whole text.
  fit_ngrams(analyzer.output_budget, ngrams);
  // Copied, not moved, because the vector record below still needs the two- and three-word maps.
  analyzer.keyword_data = ngrams;

  auto embedding = embed(*embedding_generator, semantic_text);
  if (!embedding) {
    log_at(LogLevel::kWarn, [&] {
      return "Failed to generate embedding for " + url + ": " + embedding.error().display();
    });
    return {};
  }
  // The store gets the fitted maps without the single-word one, and an empty title when the page
  // has none. The embedding is moved out and must not be read afterwards.
  const storage::DbStatus stored =
      vector_store->add_page(url, title.value_or(""), std::move(embedding).value(), ngrams.ngrams_2,
                             ngrams.ngrams_3, static_cast<std::int64_t>(words), crawl_session_id);
  if (!stored) {
    log_at(LogLevel::kWarn, [&] {
      return "Failed to store semantic data for " + url + ": " + stored.error().message();
    });
    // The page still counts as analysed and keeps its keyword data; it just has no new vector
    // record from this call.
    return {};
  }
  log_at(LogLevel::kDebug, [&] { return "Semantic analysis completed for " + url; });
  return {};
}

}  // namespace tarvelin
