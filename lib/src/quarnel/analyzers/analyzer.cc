#include "quarnel/analyzers/analyzer.h"

#include <utility>

namespace tarvelin {

std::optional<AnalyzerError> Analyzer::analyze_into(const base::html::Document& document,
                                                    const base::Url& page_url, IssueSink& sink) {
  return forward(analyze(document, page_url), sink);
}

std::optional<AnalyzerError> Analyzer::forward(AnalyzerResult result, IssueSink& sink) {
  if (auto* error = std::get_if<AnalyzerError>(&result)) return std::move(*error);
  for (WarningOutput& issue : std::get<std::vector<WarningOutput>>(result)) {
    sink.add(std::move(issue));
  }
  return std::nullopt;
}

std::optional<AnalyzerError> Analyzer::check(const PageFacts& facts, const base::Url& page_url,
                                             IssueSink& sink) {
  return analyze_into(facts.document(), page_url, sink);
}

void Analyzer::hand_over(SectionSink& /*sections*/) {}

}  // namespace tarvelin
