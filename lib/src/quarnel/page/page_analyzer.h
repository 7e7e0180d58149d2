// The analysis of one fetched page: from its URL, HTML and response headers to its issues and
// every value its page result is copied from.
//
// The crawl engine creates one PageAnalyzer per fetched internal page, fills the fetch values
// it owns, and hands it to run_page_analysis on a thread for blocking work. One task owns an
// analyzer at a time; only the settings are shared, read-only, by all pages of a crawl.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "quarnel/analyzers/analyzer.h"
#include "quarnel/analyzers/security_analyzer_certificate.h"
#include "quarnel/extraction/metadata_extraction.h"
#include "quarnel/extraction/page_resources.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/http/header_map.h"
#include "quarnel/issues/warning_output.h"
#include "quarnel/keywords/keyword_signals.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/page_result/accessibility_result.h"
#include "quarnel/page_result/ai_analysis.h"
#include "quarnel/page_result/css_analysis.h"
#include "quarnel/page_result/javascript_analysis.h"
#include "quarnel/page_result/link_info.h"
#include "quarnel/page_result/output_budget.h"
#include "quarnel/page_result/structured_data_analysis.h"
#include "quarnel/page_result/web_vital_metric.h"
#include "quarnel/providers/analyzer_settings.h"
#include "quarnel/semantic/vector_storage.h"

namespace tarvelin {

namespace keywords {
class SharedTextProcessor;
}  // namespace keywords

// The target of the analysis's plain log records (log file only).
inline constexpr std::string_view kPageAnalyzerLogTarget = "tarvelin_lib::quarnel::page::analyzer";

// Why a page could not be analysed; the crawl engine gives up the page with this text.
struct PageAnalysisError {
  std::string message;
};

// The certificate check of a page of a crawl with `settings`: with the crawl's network guard,
// else through the proxies of the environment, read as the page's HTTP client reads them;
// `notice` (when not null) says once for the crawl why the check cannot go through its proxy.
std::function<CertificateCheckResult(std::string_view url)> page_certificate_check(
    const AnalyzerSettings& settings, std::shared_ptr<ProxySkipNotice> notice);

class PageAnalyzer {
 public:
  // An analyzer for the page `url` of the site `base_url` (the page's scheme, "://" and the
  // crawl's base domain). Heading and emphasis texts are collected only when their flag is
  // set. `settings` must not be null. Fails when `base_url` does not parse.
  static base::Result<PageAnalyzer, PageAnalysisError> create(
      std::string_view url, std::string_view base_url, bool with_headings,
      bool with_additional_info, std::string_view encoding,
      std::shared_ptr<const AnalyzerSettings> settings);

  PageAnalyzer(PageAnalyzer&&) noexcept;
  PageAnalyzer& operator=(PageAnalyzer&&) noexcept;
  ~PageAnalyzer();

  const std::string& url() const noexcept { return url_; }
  const base::Url& base_url() const noexcept { return base_url_; }
  const std::string& encoding() const noexcept { return encoding_; }
  const AnalyzerSettings& settings() const noexcept { return *settings_; }
  bool disable_external_links() const noexcept { return disable_external_links_; }

  // Filled by the crawl engine before the analysis.
  std::optional<std::uint64_t> ttfb_millis;
  std::optional<std::uint64_t> total_load_time_millis;
  std::optional<std::string> content_hash;  // replaced by the analysis: SHA-1 of the HTML
  std::optional<std::string> raw_html;      // unrendered HTML of a browser-rendered page
  std::optional<std::string> redirected_to;
  // The URL of the analysed document when it is not the page's own (a rendered page that
  // navigated by itself holds the document it led to): the document's relative references
  // resolve against it.
  std::optional<std::string> document_url;

  // Reads the TLS certificate of the page URL: page_certificate_check, whose notice the crawl
  // engine shares between the crawl's pages, for a host the page's fetch has just reached. Tests
  // and benchmarks put a stand-in here so that their pages stay off the network.
  std::function<CertificateCheckResult(std::string_view url)> check_certificate;

  // Filled by the analysis.
  PageResources resources;
  PageMetadata metadata;
  KeywordText text;  // word count, heading and emphasis texts
  std::vector<std::string> web_vitals_recommendations;
  std::map<std::string, WebVitalMetric> web_vitals_metrics;
  double web_vitals_score = 0.0;
  std::optional<CssAnalysis> css_analysis;
  std::optional<AiAnalysis> anthropic_analysis;
  std::optional<AiAnalysis> deepseek_analysis;
  std::optional<AiAnalysis> openai_analysis;
  std::optional<AiAnalysis> gemini_analysis;
  std::optional<AccessibilityResult> accessibility_analysis;
  std::optional<StructuredDataAnalysis> structured_data_analysis;
  std::optional<JavaScriptAnalysis> javascript_analysis;
  std::optional<std::vector<LinkInfo>> link_analysis;
  // The page's n-grams and keyword signals; with semantic analysis, the n-grams of its
  // semantic text instead.
  std::optional<keywords::KeywordSignals> keyword_data;
  std::optional<std::string> ssl_expiration_date;  // "%Y-%m-%d"
  std::optional<std::string> ssl_issuer_name;
  std::vector<WarningOutput> warnings;  // in the order added, no message twice
  // The room of the page's stored result, and what its sections left out to fit it; the page
  // result reports what was left out.
  OutputBudget output_budget;
  AnalyzerList analyzers;           // the checks of the last run, in running order
  std::optional<std::string> html;  // the analysed HTML
  bool is_xml = false;

 private:
  PageAnalyzer(std::string url, base::Url base_url, std::string encoding,
               std::shared_ptr<const AnalyzerSettings> settings);

  std::string url_;
  base::Url base_url_;
  std::string encoding_;
  std::shared_ptr<const AnalyzerSettings> settings_;
  bool disable_external_links_ = false;
};

// Runs the page pipeline on `analyzer`: XML detection, content hash, one parse of the HTML,
// metadata, text, keyword and resource extraction, the checks of the registry with the link
// step among them, the TLS certificate check and the switched-on AI providers, with the
// issues merged so that no message appears twice. Fails when the page URL does not parse or the
// text extraction fails; the analyzer is then not to be used.
base::Result<void, PageAnalysisError> analyze_page_content(PageAnalyzer& analyzer,
                                                           std::string_view html,
                                                           const http::HeaderMap& headers);

// One page's analysis as the crawl engine hands it to a thread for blocking work.
struct PageAnalysisTask {
  PageAnalyzer analyzer;
  http::HeaderMap headers;  // response header names (as the crawl engine keys them) to values
  std::string html;
  std::string crawl_session_id;
  // The crawl's page-vector store; none without semantic analysis or when it failed to open.
  std::optional<semantic::VectorStorage> vector_store = std::nullopt;
  bool semantic_analysis = false;
  // The crawl's embedding model (none when no model is loaded) and its text processor for the
  // n-grams of semantic texts (none: the analysis takes one of its own); both used only with
  // semantic analysis.
  std::optional<model::EmbeddingGenerator> embedding_generator = std::nullopt;
  std::shared_ptr<keywords::SharedTextProcessor> text_processor = nullptr;
};

// Analyses the task's page and returns its analyzer; on failure the analyzer is discarded.
// With semantic analysis on, the page's semantic step follows its content analysis.
base::Result<PageAnalyzer, PageAnalysisError> run_page_analysis(PageAnalysisTask task);

}  // namespace tarvelin
