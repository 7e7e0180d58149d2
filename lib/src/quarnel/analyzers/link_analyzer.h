// The link checks of a page: every link target with its anchor text, and the issues of the
// link URLs and anchor texts.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/html/document.h"
#include "base/url.h"
#include "quarnel/analyzers/anchor_text_uses.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/page_facts/page_facts.h"
#include "quarnel/page_result/link_info.h"

namespace tarvelin {

// Lives for one page: run once, then its `links` are copied into the page's record.
struct LinkAnalyzer {
  std::vector<LinkInfo> links;          // the links of the last run, in discovery order
  std::optional<std::string> base_url;  // the page URL, set by the first run
  // Per link target of a run, whether its anchor texts differ. It refers to the run's link
  // records, which stay in place while it runs; it is emptied before and after every run.
  AnchorTextUses anchor_map;
  bool check_anchors = true;
};

// Receives the issues of the link checks one by one, as they are found.
using LinkIssueSink = std::function<void(WarningOutput)>;

// Gathers the links of <a href> elements, then of location assignments in onclick handlers,
// into `analyzer.links`, and hands their issues to `sink` link by link. Never fails. A page
// with many links repeats the same issues (every plain-HTTP link has one), so the sink lets a
// caller that keeps one of each hold no more than that.
void analyze_links(LinkAnalyzer& analyzer, const PageFacts& facts, const base::Url& page_url,
                   const LinkIssueSink& sink);

// The same, with every issue returned in order.
std::vector<WarningOutput> analyze_links(LinkAnalyzer& analyzer, const PageFacts& facts,
                                         const base::Url& page_url);

// `link` must stay in place while `analyzer.anchor_map` is used: the map refers to it.
void check_anchor_text(LinkAnalyzer& analyzer, const LinkInfo& link,
                       std::vector<WarningOutput>& issues);

}  // namespace tarvelin
