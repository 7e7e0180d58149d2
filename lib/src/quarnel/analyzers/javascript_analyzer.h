// The JavaScript checks of a page: how its external scripts load (async and defer, type,
// preload hints, plain HTTP, Subresource Integrity on public CDNs, crossorigin, third-party
// hosts), what its inline scripts hold, and its inline event-handler attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/javascript_analysis.h"

namespace tarvelin {

// The JavaScript check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kJavaScriptAnalyzerTable;

// Lives for one page: run once, then its record is handed over to the page's result. Never
// gives an error.
class JavaScriptAnalyzer final : public Analyzer {
 public:
  std::vector<ScriptInfo> scripts;      // external scripts in document order, then inline ones
  std::optional<std::string> page_url;  // set by the first run
  std::set<std::string> third_party_domains;    // hosts of scripts not on the page's host
  std::uint64_t max_inline_script_size = 5000;  // bytes of one inline script's text
  bool check_deprecated_apis = true;
  bool report_third_party_scripts = true;  // the host set is filled either way
  // Scripts found but given no record, for want of room in the page's stored result.
  std::size_t scripts_not_built = 0;

  JavaScriptAnalysis analysis() const { return {scripts, third_party_domains, scripts_not_built}; }

  // Hands `sink` the issues of the external scripts, then of the inline scripts, then of the
  // inline event handlers, then of the third-party scripts, each in document order. Every
  // issue key begins with "js.".
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;
  void hand_over(SectionSink& sections) override;
};

}  // namespace tarvelin
