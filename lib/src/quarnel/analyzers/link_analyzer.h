// The link checks of a page: every link target with its anchor text, and the issues of the
// link URLs and anchor texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/analyzers/anchor_text_uses.h"
#include "quarnel/audit/check_table.h"
#include "quarnel/issues/issue_sink.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/link_info.h"

namespace tarvelin {

// The links check: what it issues, at which level, and the categories that gate it.
extern const CheckTable kLinkAnalyzerTable;

// Lives for one page: run once, then its `links` are handed over to the page's result.
class LinkAnalyzer final : public Analyzer {
 public:
  // The links of the last run, in discovery order, as many as the room the page's stored result
  // has for them allows (all of them outside a page's analysis).
  std::vector<LinkInfo> links;
  // How many links of the last run past `links` were checked but not recorded, for want of
  // room; counted as left out when the records are handed over. Never stored.
  std::size_t links_not_built = 0;
  std::optional<std::string> base_url;  // the page URL, set by the first run
  // Per link target of a run, whether its anchor texts differ; emptied before and after every
  // run.
  AnchorTextUses anchor_map;
  bool check_anchors = true;

  // Gathers the links of <a href> elements, then of location assignments in onclick handlers,
  // into `links`, and hands their issues to `sink` link by link. Never gives an error. A page
  // with many links repeats the same issues (every plain-HTTP link has one), so the sink lets a
  // caller that keeps one of each hold no more than that.
  std::optional<AnalyzerError> check(const PageFacts& facts, const base::Url& page_url,
                                     IssueSink& sink) override;
  void hand_over(SectionSink& sections) override;
};

}  // namespace tarvelin
