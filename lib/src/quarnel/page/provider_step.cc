/*
 * Asks the enabled AI providers one after the other about a page and stores each answer in the
 * analyzer member that belongs to the provider. A table ties the switch, the settings, the result
 * member and the analyze function together, so one loop serves them all. A provider that fails is
 * reported and the loop goes on with the next.
 */
#include "quarnel/page/provider_step.h"

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/log/log_facade.h"
#include "quarnel/providers/provider_page_analysis.h"

namespace tarvelin {
namespace {

using Analyze = ProviderAnalysis (*)(const AiAnalyzer&, const base::html::Document&,
                                     std::string_view, const SendContext&);

// Holds member pointers, not addresses of objects, so one constant table works for any analyzer
// and its settings.
struct ProviderSlot {
  bool AnalyzerSettings::*enabled;
  AiProviderSettings AnalyzerSettings::*settings;
  std::optional<AiAnalysis> PageAnalyzer::*section;
  Analyze analyze;
};

// In the order the providers are asked.
constexpr ProviderSlot kProviderSlots[] = {
    {&AnalyzerSettings::use_anthropic, &AnalyzerSettings::anthropic,
     &PageAnalyzer::anthropic_analysis, anthropic_analyze},
    {&AnalyzerSettings::use_deepseek, &AnalyzerSettings::deepseek, &PageAnalyzer::deepseek_analysis,
     deepseek_analyze},
    {&AnalyzerSettings::use_openai, &AnalyzerSettings::openai, &PageAnalyzer::openai_analysis,
     openai_analyze},
    {&AnalyzerSettings::use_gemini, &AnalyzerSettings::gemini, &PageAnalyzer::gemini_analysis,
     gemini_analyze},
};

// The stage, "creating" or "running", appears in the log line only; the issue reads the same for
// both.
void report_failure(PageAnalyzer& analyzer, std::string_view stage, std::string_view name,
                    const std::string& error) {
  std::string line = "Error ";
  line.append(stage).append(" ").append(name).append(" analyzer: ").append(error);
  log_record(LogLevel::kInfo, kPageAnalyzerLogTarget, line);
  std::string issue(name);
  issue.append(" analyzer error: ").append(error);
  analyzer.warnings.push_back({std::move(issue), std::nullopt, std::nullopt, Severity::kMedium});
}

}  // namespace

void run_provider_step(PageAnalyzer& analyzer, const base::html::Document& document) {
  const AnalyzerSettings& settings = analyzer.settings();
  for (const ProviderSlot& slot : kProviderSlots) {
    if (!(settings.*slot.enabled)) continue;
    const AiProviderSettings& provider = settings.*slot.settings;
    const std::string_view name = provider_display_name(provider.provider);
    auto created = create_ai_analyzer(provider);
    if (!created) {
      report_failure(analyzer, "creating", name, created.error().message);
      continue;
    }
    auto answer = slot.analyze(*created, document, analyzer.url(), settings.provider_context);
    if (!answer) {
      report_failure(analyzer, "running", name, answer.error().message);
      // The section is left untouched after a failure, so it keeps whatever it held before the
      // step.
      continue;
    }
    analyzer.*slot.section = std::move(*answer);
  }
}

}  // namespace tarvelin
