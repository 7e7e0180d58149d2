/*
 * Takes one page from its HTML and headers to a filled PageAnalyzer. run_page_analysis moves the
 * content into the analyzer and calls analyze_page_content, or analyze_page when semantic analysis
 * is on. analyze_page_content parses the HTML once, extracts metadata, texts, keywords and
 * resources, and then builds and runs the checks. The steps share the analyzer and its output
 * budget, so their order matters: the budget exists before the facts that point to it, and the
 * web-vitals run is over before the check that reports its issues is built.
 */
#include "quarnel/page/page_analyzer.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "base/html/document.h"
#include "quarnel/ai_readiness/render_gap.h"
#include "quarnel/analyzers/web_vitals_analyzer.h"
#include "quarnel/analyzers/web_vitals_summary.h"
#include "quarnel/http/proxy_settings.h"
#include "quarnel/keywords/keyword_analyzer.h"
#include "quarnel/keywords/shared_text_processor.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/page/analyzer_registry.h"
#include "quarnel/page/page_analyzer_factory.h"
#include "quarnel/page/page_analyzer_issues.h"
#include "quarnel/page/page_sections.h"
#include "quarnel/page/provider_step.h"
#include "quarnel/page/section_fitting.h"
#include "quarnel/page/semantic_step.h"
#include "quarnel/page/xml_detection.h"
#include "quarnel/page_facts/page_facts.h"

namespace tarvelin {
namespace {

void log_info(std::string_view first, std::string_view url, std::string_view rest) {
  // Tested before the text is put together, so a disabled level costs no allocation.
  if (!log_enabled(LogLevel::kInfo)) return;
  std::string message;
  message.reserve(first.size() + url.size() + rest.size());
  message.append(first).append(url).append(rest);
  log_record(LogLevel::kInfo, kPageAnalyzerLogTarget, message);
}

PageAnalysisError invalid_url(std::string_view text) {
  return PageAnalysisError{"Invalid URL: " + std::string(text)};
}

// A failed check becomes a page issue of its own, past the merge: it has no catalogue key.
void run_certificate_step(PageAnalyzer& analyzer) {
  CertificateCheckResult result = analyzer.check_certificate(analyzer.url());
  // Cleared first because the check has three outcomes: an error adds a warning, an empty result
  // adds nothing, and only a certificate fills the fields. Without this, the first two would leave
  // the values of an earlier run.
  analyzer.ssl_expiration_date.reset();
  analyzer.ssl_issuer_name.reset();
  if (!result) {
    const std::string& error = result.error().message;
    log_record(LogLevel::kError, kPageAnalyzerLogTarget,
               "Error extracting SSL info for " + analyzer.url() + ": " + error);
    analyzer.warnings.push_back({"Failed to check SSL certificate: " + error, std::nullopt,
                                 std::nullopt, Severity::kMedium});
  } else if (*result) {
    analyzer.ssl_expiration_date = std::move((*result)->expiration_date);
    analyzer.ssl_issuer_name = std::move((*result)->issuer_name);
  }
}

// Every page, XML included and whatever its categories, gets its estimated metrics, score and
// recommendations, built within the room the page's stored result has for them. The issues are
// not the page's: they go to `issues`, and only the category's check reports them, which a
// second run on the same document would only repeat.
// A run that gave up ends the page's analysis.
std::optional<AnalyzerError> run_web_vitals_step(PageAnalyzer& analyzer, const PageFacts& facts,
                                                 const base::Url& page_url, IssueSink& issues) {
  WebVitalsAnalyzer web_vitals;
  // Returns before the analyzer's web-vitals fields are touched, so they are replaced together or
  // not at all.
  if (auto error = web_vitals.check(facts, page_url, issues)) return error;
  WebVitalsSummary summary = summarize_web_vitals(std::move(web_vitals));
  // Works on the summary's own lists, so it must come before they are moved into the analyzer.
  fit_web_vitals(analyzer.output_budget, summary.metrics, summary.recommendations,
                 summary.recommendations_not_built);
  analyzer.web_vitals_metrics = std::move(summary.metrics);
  analyzer.web_vitals_score = summary.score;
  analyzer.web_vitals_recommendations = std::move(summary.recommendations);
  return std::nullopt;
}

}  // namespace

std::function<CertificateCheckResult(std::string_view url)> page_certificate_check(
    const AnalyzerSettings& settings, std::shared_ptr<ProxySkipNotice> notice) {
  CertificateCheckOptions options;
  options.network_guard = settings.network_guard;
  // As a page's client is built: the guard connects directly, else the environment's proxies.
  if (!settings.network_guard) options.proxies = http::ProxySettings::from_environment();
  options.skip_notice = std::move(notice);
  // The returned function owns its options and can be called after this one has returned. The
  // proxies were read from the environment once, above, and are not read again for each call.
  return [options = std::move(options)](std::string_view page_url) {
    return check_ssl_certificate(page_url, options);
  };
}

base::Result<PageAnalyzer, PageAnalysisError> PageAnalyzer::create(
    std::string_view url, std::string_view base_url, bool with_headings, bool with_additional_info,
    std::string_view encoding, std::shared_ptr<const AnalyzerSettings> settings) {
  // Only the base URL is parsed here. A bad page URL is noticed later, when analyze_page_content
  // parses the document URL.
  std::optional<base::Url> parsed = base::Url::parse(base_url);
  if (!parsed) return invalid_url(base_url);
  PageAnalyzer analyzer(std::string(url), std::move(*parsed), std::string(encoding),
                        std::move(settings));
  // An engaged but empty list is how the request for these texts is recorded; without the flag the
  // optional stays unset.
  if (with_headings) analyzer.text.headings.emplace();
  if (with_additional_info) analyzer.text.additional_info.emplace();
  return analyzer;
}

// Members are initialised in the order the class declares them, so settings_ is ready when the
// external-links flag is read through it. The settings parameter has been moved from by then and
// is null.
PageAnalyzer::PageAnalyzer(std::string url, base::Url base_url, std::string encoding,
                           std::shared_ptr<const AnalyzerSettings> settings)
    : url_(std::move(url)),
      base_url_(std::move(base_url)),
      encoding_(std::move(encoding)),
      settings_(std::move(settings)),
      disable_external_links_(settings_->disable_external_links) {
  check_certificate = page_certificate_check(*settings_, nullptr);
}

PageAnalyzer::PageAnalyzer(PageAnalyzer&&) noexcept = default;
PageAnalyzer& PageAnalyzer::operator=(PageAnalyzer&&) noexcept = default;
PageAnalyzer::~PageAnalyzer() = default;

base::Result<void, PageAnalysisError> analyze_page_content(PageAnalyzer& analyzer,
                                                           std::string_view html,
                                                           const http::HeaderMap& headers) {
  const AnalyzerSettings& settings = analyzer.settings();
  const CategoryFilter& filter = settings.category_filter;

  analyzer.is_xml = detect_xml(headers, analyzer.url(), html);
  if (analyzer.is_xml) {
    log_info("Detected XML content for URL: ", analyzer.url(),
             ". Keyword analysis will still be performed.");
  } else {
    log_info("Detected HTML content for URL: ", analyzer.url(), ". Keyword analysis enabled.");
  }
  analyzer.content_hash = base::sha1_hex(html);
  // The page task hands its content over as the analyzer's own HTML already: no second copy.
  if (!analyzer.html || analyzer.html->data() != html.data() ||
      analyzer.html->size() != html.size()) {
    // The test above compares address and length, not text. When both match, html is a view into
    // this very string, and assigning here would pull the buffer from under the parse below.
    analyzer.html = std::string(html);
  }

  // value_or returns a new string, which the const reference keeps alive to the end of the
  // function. References and checks use this URL; the metadata's hostname still comes from the
  // page's own.
  const std::string& document_url = analyzer.document_url.value_or(analyzer.url());
  std::optional<base::Url> page_url = base::Url::parse(document_url);
  if (!page_url) return invalid_url(document_url);
  const base::html::Document document = base::html::Document::parse(html);
  // Must precede the facts, which keep a pointer to it, and the fitting steps: a fresh budget
  // assigned later would forget what they had charged.
  analyzer.output_budget = OutputBudget(html.size());
  const PageFacts facts(document, &analyzer.output_budget);

  extract_page_metadata(analyzer.metadata, facts, analyzer.url());
  charge_page_texts(analyzer.output_budget, analyzer.url(), analyzer.metadata);
  if (auto error = extract_keyword_text(analyzer.text, facts, settings)) {
    return PageAnalysisError{std::move(error->message)};
  }
  fit_texts(analyzer.output_budget, analyzer.text);
  keywords::TextProcessor text_processor;
  analyzer.keyword_data = keywords::analyze_page_keywords(text_processor, document);
  fit_ngrams(analyzer.output_budget, *analyzer.keyword_data);
  extract_page_resources(analyzer.resources, analyzer.base_url(), *page_url, facts);
  fit_resources(analyzer.output_budget, analyzer.resources);
  const std::vector<AnalyzerKind> checks = select_page_checks(
      filter,
      {.is_xml = analyzer.is_xml, .disable_external_links = analyzer.disable_external_links()});
  // Held for the web-vitals check within the room the page's issues have now; a page without
  // the check holds none.
  const bool reports_web_vitals =
      std::ranges::find(checks, AnalyzerKind::kWebVitals) != checks.end();
  // Each issue takes twice its stored size. With a room of 1000 bytes, an issue of 300 takes 600
  // and leaves 400; a second of 250 needs 500, so the whole list is dropped and the check runs the
  // estimates again at its turn.
  HeldIssues web_vitals_issues(reports_web_vitals ? facts.room(OutputSection::kIssues) : 0);
  if (auto error = run_web_vitals_step(analyzer, facts, *page_url, web_vitals_issues)) {
    return PageAnalysisError{std::move(error->message)};
  }

  // The unrendered HTML of a browser-rendered page serves only the rendering-gap comparison;
  // it is consumed either way. Its issues go onto the page as they are, before the checks.
  std::optional<std::string> raw_html = std::exchange(analyzer.raw_html, std::nullopt);
  if (raw_html && filter.is_enabled(Category::kAiReadiness)) {
    const base::html::Document raw = base::html::Document::parse(*raw_html);
    std::vector<WarningOutput> gaps = ai_readiness::render_gap_check(raw, document);
    analyzer.warnings.insert(analyzer.warnings.end(), std::make_move_iterator(gaps.begin()),
                             std::make_move_iterator(gaps.end()));
  }

  build_page_analyzers(analyzer.analyzers, checks, [&](AnalyzerKind kind) {
    // Building the web-vitals check moves the held issues out of the local list, so the check does
    // not refer to that list once it is built.
    return create_page_check(kind,
                             {document_url, settings, &web_vitals_issues, &analyzer.output_budget});
  });

  // Created after the rendering-gap issues are on the page, because it remembers the messages
  // present at its construction: a check that repeats one of them adds nothing.
  IssueMerge issues(analyzer.warnings, analyzer.output_budget);
  PageSections sections(analyzer);
  run_analyzers(analyzer.analyzers, facts, *page_url, issues, sections);
  // Adds its warning straight to the list, after the last merge. For XML the step is skipped
  // whole, so the certificate fields are not cleared either.
  if (!analyzer.is_xml) run_certificate_step(analyzer);
  run_provider_step(analyzer, document);
  return {};
}

// The analysis reads html as a view into the string held by task.analyzer, so the analyzer must
// stay where it is until the analysis returns; moving it can move a short string's characters.
base::Result<PageAnalyzer, PageAnalysisError> run_page_analysis(PageAnalysisTask task) {
  // The content becomes the analyzer's HTML, which the analysis reads in place.
  const std::string_view html = task.analyzer.html.emplace(std::move(task.html));
  base::Result<void, PageAnalysisError> analyzed;
  if (!task.semantic_analysis) {
    analyzed = analyze_page_content(task.analyzer, html, task.headers);
  } else {
    keywords::SharedTextProcessor own_processor;
    keywords::SharedTextProcessor* processor = task.text_processor.get();
    // The task's processor may be null; the local one then serves this page alone and lives until
    // analyze_page returns.
    if (processor == nullptr) processor = &own_processor;
    analyzed = analyze_page(task.analyzer, html, task.headers, std::move(task.embedding_generator),
                            std::move(task.vector_store), *processor, task.crawl_session_id);
  }
  if (!analyzed) return std::move(analyzed).error();
  // The explicit move is needed: a member of a parameter is not moved on return by itself, and
  // PageAnalyzer cannot be copied.
  return std::move(task.analyzer);
}

}  // namespace tarvelin
