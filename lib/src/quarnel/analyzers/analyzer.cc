/*
 * Default behaviour the checks share for delivering issues and result sections.
 */
#include "quarnel/analyzers/analyzer.h"

#include <utility>

namespace tarvelin {

std::optional<AnalyzerError> Analyzer::forward(AnalyzerResult result, IssueSink& sink) {
  // Returning here leaves the sink untouched when the check gave up.
  if (auto* error = std::get_if<AnalyzerError>(&result)) return std::move(*error);
  for (WarningOutput& issue : std::get<std::vector<WarningOutput>>(result)) {
    sink.add(std::move(issue));
  }
  return std::nullopt;
}

void Analyzer::hand_over(SectionSink& /*sections*/) {}

}  // namespace tarvelin
