// The page-level AI-readiness check: whether the served HTML carries content for crawlers that
// do not run scripts and, when it does, whether the page is quotable and tied to an entity.
#pragma once

#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/warning_output.h"

namespace tarvelin {

// The AI readiness check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kAiReadinessAnalyzerTable;

// Holds no state. Every issue key begins with "ai_readiness.".
class AiReadinessAnalyzer final : public Analyzer {
 public:
  // Never gives an error; the page URL is not read.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& url,
                                     IssueSink& sink) override;
};

// The client-rendering issue alone when the page is an app shell or built by scripts (the other
// checks would only judge the empty shell); else the entity issues, then the answerability
// issues.
std::vector<WarningOutput> ai_readiness_page_checks(const PageFacts& facts);

}  // namespace tarvelin
