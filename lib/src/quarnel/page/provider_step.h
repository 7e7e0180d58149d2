// The page's AI-provider step: each switched-on provider, in the order Anthropic, DeepSeek,
// OpenAI, Gemini, is asked for recommendations on the page, one after the other.
#pragma once

#include "base/html/document.h"
#include "quarnel/page/page_analyzer.h"

namespace tarvelin {

// A provider that answers fills its section of the analyzer; one that cannot be created or
// fails logs "Error creating/running {name} analyzer: {error}" (log file only) and appends the
// medium issue "{name} analyzer error: {error}" straight to the page's issues. Runs for XML
// pages too, with no category gate.
void run_provider_step(PageAnalyzer& analyzer, const base::html::Document& document);

}  // namespace tarvelin
