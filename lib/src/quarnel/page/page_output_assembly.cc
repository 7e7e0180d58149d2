#include "quarnel/page/page_output_assembly.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/page_result/page_output_json.h"

namespace tarvelin {

PageOutput build_page_output(const PageAnalyzer& analyzer) {
  const PageMetadata& metadata = analyzer.metadata;
  const PageResources& resources = analyzer.resources;
  PageOutput page;
  page.url = analyzer.url();
  // Written by the URL parser, so every page of a crawl shares it: "https://example.com/".
  page.base_domain = std::string(analyzer.base_url().href());
  page.encoding = analyzer.encoding();
  page.title = metadata.title;
  page.description = metadata.description;
  page.author = metadata.author;
  page.hostname = metadata.hostname;
  page.sitename = metadata.sitename;
  page.date = metadata.date;
  page.og_title = metadata.og_title;
  page.og_description = metadata.og_description;
  page.og_image = metadata.og_image;
  page.twitter_title = metadata.twitter_title;
  page.twitter_description = metadata.twitter_description;
  page.twitter_image = metadata.twitter_image;
  page.warnings = analyzer.warnings;
  page.internal_links = resources.internal_links;
  page.external_links = resources.external_links;
  page.total_word_count = analyzer.text.total_word_count;
  page.content_hash = analyzer.content_hash;
  page.headings = analyzer.text.headings;
  page.additional_info = analyzer.text.additional_info;
  page.ttfb_millis = analyzer.ttfb_millis;
  page.total_load_time_millis = analyzer.total_load_time_millis;
  page.stylesheets = resources.stylesheets;
  page.scripts = resources.scripts;
  page.images = resources.images;
  page.web_vitals_metrics = analyzer.web_vitals_metrics;
  page.web_vitals_score = analyzer.web_vitals_score;
  page.web_vitals_recommendations = analyzer.web_vitals_recommendations;
  page.css_analysis = analyzer.css_analysis;
  page.structured_data_analysis = analyzer.structured_data_analysis;
  page.javascript_analysis = analyzer.javascript_analysis;
  page.anthropic_analysis = analyzer.anthropic_analysis;
  page.deepseek_analysis = analyzer.deepseek_analysis;
  page.openai_analysis = analyzer.openai_analysis;
  page.gemini_analysis = analyzer.gemini_analysis;
  page.accessibility_analysis = analyzer.accessibility_analysis;
  page.link_analysis = analyzer.link_analysis;
  page.ssl_expiration_date = analyzer.ssl_expiration_date;
  page.ssl_issuer_name = analyzer.ssl_issuer_name;
  if (analyzer.keyword_data) {
    page.ngrams_1 = analyzer.keyword_data->ngrams_1;
    page.ngrams_2 = analyzer.keyword_data->ngrams_2;
    page.ngrams_3 = analyzer.keyword_data->ngrams_3;
  }
  page.redirected_to = analyzer.redirected_to;
  return page;
}

PageOutput build_page_output(PageAnalyzer&& analyzer) {
  PageResources& resources = analyzer.resources;
  std::vector<std::string> internal_links = std::move(resources.internal_links);
  std::vector<std::string> external_links = std::move(resources.external_links);
  std::vector<std::string> images = std::move(resources.images);
  std::vector<WarningOutput> warnings = std::move(analyzer.warnings);
  std::optional<std::vector<LinkInfo>> link_analysis = std::move(analyzer.link_analysis);
  analyzer.link_analysis.reset();
  PageOutput page = build_page_output(std::as_const(analyzer));
  page.internal_links = std::move(internal_links);
  page.external_links = std::move(external_links);
  page.images = std::move(images);
  page.warnings = std::move(warnings);
  page.link_analysis = std::move(link_analysis);
  return page;
}

std::string page_output_json(const PageAnalyzer& analyzer) {
  return page_output_to_pretty_json(build_page_output(analyzer));
}

std::string page_output_stored_json_text(const PageAnalyzer& analyzer) {
  return page_output_stored_text(build_page_output(analyzer));
}

}  // namespace tarvelin
