/*
 * Turns a finished analyzer into the page record, either by copying its values or by moving them
 * out, and turns that record into indented or stored JSON text. One template holds the member
 * assignments for both ways, so a member added there reaches both. The JSON functions work on a
 * const analyzer and therefore pay for a full copy of the record before they write it.
 */
#include "quarnel/page/page_output_assembly.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/page_result/page_output_json.h"

namespace tarvelin {
namespace {

// A member of the analyzer as the record takes it: moved out of an analyzer given as an
// rvalue, copied from one that stays unchanged.
template <bool kMove, typename T>
decltype(auto) take(T& member) noexcept {
  // With decltype(auto) the result is a reference in both branches, so nothing is copied or moved
  // here; that happens in the assignment that receives it.
  if constexpr (kMove) {
    return std::move(member);
  } else {
    return std::as_const(member);
  }
}

// Analyzer is deduced as const PageAnalyzer for the copying build, which makes the references to
// its resources and text const as well.
template <bool kMove, typename Analyzer>
PageOutput assemble_page_output(Analyzer& analyzer) {
  auto& resources = analyzer.resources;
  auto& text = analyzer.text;
  PageOutput page;
  page.url = analyzer.url();
  // Written by the URL parser, so every page of a crawl shares it: "https://example.com/".
  page.base_domain = std::string(analyzer.base_url().href());
  page.encoding = analyzer.encoding();
  page.metadata = take<kMove>(analyzer.metadata);
  page.warnings = take<kMove>(analyzer.warnings);
  // Has to follow the assignment of the warnings, which would overwrite the added issues. They go
  // into the record's list, so a copied analyzer does not collect them and a second build does not
  // repeat them.
  report_left_out(analyzer.output_budget, page.warnings);
  page.internal_links = take<kMove>(resources.internal_links);
  page.external_links = take<kMove>(resources.external_links);
  page.total_word_count = text.total_word_count;
  page.content_hash = take<kMove>(analyzer.content_hash);
  page.headings = take<kMove>(text.headings);
  page.additional_info = take<kMove>(text.additional_info);
  page.ttfb_millis = analyzer.ttfb_millis;
  page.total_load_time_millis = analyzer.total_load_time_millis;
  page.stylesheets = take<kMove>(resources.stylesheets);
  page.scripts = take<kMove>(resources.scripts);
  page.images = take<kMove>(resources.images);
  page.web_vitals_metrics = take<kMove>(analyzer.web_vitals_metrics);
  page.web_vitals_score = analyzer.web_vitals_score;
  page.web_vitals_recommendations = take<kMove>(analyzer.web_vitals_recommendations);
  page.css_analysis = take<kMove>(analyzer.css_analysis);
  page.structured_data_analysis = take<kMove>(analyzer.structured_data_analysis);
  page.javascript_analysis = take<kMove>(analyzer.javascript_analysis);
  page.anthropic_analysis = take<kMove>(analyzer.anthropic_analysis);
  page.deepseek_analysis = take<kMove>(analyzer.deepseek_analysis);
  page.openai_analysis = take<kMove>(analyzer.openai_analysis);
  page.gemini_analysis = take<kMove>(analyzer.gemini_analysis);
  page.accessibility_analysis = take<kMove>(analyzer.accessibility_analysis);
  page.link_analysis = take<kMove>(analyzer.link_analysis);
  page.ssl_expiration_date = take<kMove>(analyzer.ssl_expiration_date);
  page.ssl_issuer_name = take<kMove>(analyzer.ssl_issuer_name);
  // Without keyword data the three n-gram members keep the values a new PageOutput has.
  if (analyzer.keyword_data) {
    page.ngrams_1 = take<kMove>(analyzer.keyword_data->ngrams_1);
    page.ngrams_2 = take<kMove>(analyzer.keyword_data->ngrams_2);
    page.ngrams_3 = take<kMove>(analyzer.keyword_data->ngrams_3);
  }
  page.redirected_to = take<kMove>(analyzer.redirected_to);
  return page;
}

}  // namespace

PageOutput build_page_output(const PageAnalyzer& analyzer) {
  return assemble_page_output<false>(analyzer);
}

PageOutput build_page_output(PageAnalyzer&& analyzer) {
  // The named parameter is an lvalue, so the flag is what asks for moving. Afterwards the moved
  // members of the analyzer hold unspecified values and must be set again before they are read.
  return assemble_page_output<true>(analyzer);
}

std::string page_output_json(const PageAnalyzer& analyzer) {
  return page_output_to_pretty_json(build_page_output(analyzer));
}

std::string page_output_stored_json_text(const PageAnalyzer& analyzer) {
  return page_output_stored_text(build_page_output(analyzer));
}

}  // namespace tarvelin
