#include "quarnel/page_result/page_output_json.h"

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/page_result/link_info_json.h"
#include "quarnel/page_result/page_output_sections_json.h"

namespace tarvelin {
namespace {

// Even the result of an empty page is about a kilobyte; most are several.
constexpr std::size_t kInitialCapacity = 4096;

void write_optional_text(JsonTextWriter& writer, const char* name,
                         const std::optional<std::string>& value) {
  writer.member(name);
  writer.optional_string(value);
}

void write_text_list(JsonTextWriter& writer, const char* name,
                     const std::vector<std::string>& values) {
  writer.member(name);
  writer.string_array(values);
}

void write_text_list_map(JsonTextWriter& writer, const char* name,
                         const std::optional<TextListMap>& map) {
  writer.member(name);
  if (!map) {
    writer.null_value();
    return;
  }
  writer.begin_object();
  for (const auto& [key, values] : *map) {
    writer.member(key);
    writer.string_array(values);
  }
  writer.end_object();
}

void write_optional_count(JsonTextWriter& writer, const char* name,
                          const std::optional<std::uint64_t>& value) {
  writer.member(name);
  if (value) {
    writer.uint_value(*value);
  } else {
    writer.null_value();
  }
}

void write_ngrams(JsonTextWriter& writer, const char* name,
                  const std::optional<NgramCounts>& ngrams) {
  writer.member(name);
  if (!ngrams) {
    writer.null_value();
    return;
  }
  writer.begin_object();
  for (const auto& [ngram, count] : *ngrams) {
    writer.member(ngram);
    writer.uint_value(count);
  }
  writer.end_object();
}

// The section's own writer, or null when the page has none.
template <typename Section, typename Write>
void write_optional_section(JsonTextWriter& writer, const char* name,
                            const std::optional<Section>& section, Write write) {
  writer.member(name);
  if (section) {
    write(writer, *section);
  } else {
    writer.null_value();
  }
}

void write_link_analysis(JsonTextWriter& writer, const std::vector<LinkInfo>& links) {
  writer.begin_array();
  for (const LinkInfo& link : links) serialize_link_info(link, writer);
  writer.end_array();
}

}  // namespace

void serialize_page_output(const PageOutput& page, JsonTextWriter& writer) {
  writer.begin_object();
  writer.member("url");
  writer.string_value(page.url);
  writer.member("base_domain");
  writer.string_value(page.base_domain);
  writer.member("encoding");
  writer.string_value(page.encoding);
  write_optional_text(writer, "title", page.title);
  write_optional_text(writer, "description", page.description);
  write_optional_text(writer, "author", page.author);
  write_optional_text(writer, "hostname", page.hostname);
  write_optional_text(writer, "sitename", page.sitename);
  write_optional_text(writer, "date", page.date);
  write_optional_text(writer, "og_title", page.og_title);
  write_optional_text(writer, "og_description", page.og_description);
  write_optional_text(writer, "og_image", page.og_image);
  write_optional_text(writer, "twitter_title", page.twitter_title);
  write_optional_text(writer, "twitter_description", page.twitter_description);
  write_optional_text(writer, "twitter_image", page.twitter_image);
  writer.member("warnings");
  write_warning_outputs(writer, page.warnings);
  write_text_list(writer, "internal_links", page.internal_links);
  write_text_list(writer, "external_links", page.external_links);
  writer.member("total_word_count");
  writer.uint_value(page.total_word_count);
  write_optional_text(writer, "content_hash", page.content_hash);
  write_text_list_map(writer, "headings", page.headings);
  write_text_list_map(writer, "additional_info", page.additional_info);
  write_optional_count(writer, "ttfb_millis", page.ttfb_millis);
  write_optional_count(writer, "total_load_time_millis", page.total_load_time_millis);
  write_text_list(writer, "stylesheets", page.stylesheets);
  write_text_list(writer, "scripts", page.scripts);
  write_text_list(writer, "images", page.images);
  writer.member("web_vitals_metrics");
  writer.begin_object();
  for (const auto& [key, metric] : page.web_vitals_metrics) {
    writer.member(key);
    write_web_vital_metric(writer, metric);
  }
  writer.end_object();
  writer.member("web_vitals_score");
  writer.double_value(page.web_vitals_score);
  write_text_list(writer, "web_vitals_recommendations", page.web_vitals_recommendations);
  write_optional_section(writer, "css_analysis", page.css_analysis, write_css_analysis);
  write_optional_section(writer, "structured_data_analysis", page.structured_data_analysis,
                         write_structured_data_analysis);
  write_optional_section(writer, "javascript_analysis", page.javascript_analysis,
                         write_javascript_analysis);
  write_optional_section(writer, "anthropic_analysis", page.anthropic_analysis, write_ai_analysis);
  write_optional_section(writer, "deepseek_analysis", page.deepseek_analysis, write_ai_analysis);
  write_optional_section(writer, "openai_analysis", page.openai_analysis, write_ai_analysis);
  write_optional_section(writer, "gemini_analysis", page.gemini_analysis, write_ai_analysis);
  write_optional_section(writer, "accessibility_analysis", page.accessibility_analysis,
                         write_accessibility_result);
  write_optional_section(writer, "link_analysis", page.link_analysis, write_link_analysis);
  write_optional_text(writer, "ssl_expiration_date", page.ssl_expiration_date);
  write_optional_text(writer, "ssl_issuer_name", page.ssl_issuer_name);
  write_ngrams(writer, "ngrams_1", page.ngrams_1);
  write_ngrams(writer, "ngrams_2", page.ngrams_2);
  write_ngrams(writer, "ngrams_3", page.ngrams_3);
  write_optional_text(writer, "redirected_to", page.redirected_to);
  writer.end_object();
}

std::string page_output_to_pretty_json(const PageOutput& page) {
  JsonTextWriter writer(JsonLayout::kIndented, kInitialCapacity);
  serialize_page_output(page, writer);
  return std::move(writer).text();
}

namespace {

// The deepest nesting the JSON text reader accepts.
constexpr std::size_t kReadableDepth = 127;

JsonTextWriter write_stored(const PageOutput& page) {
  JsonTextWriter writer(JsonLayout::kStored, kInitialCapacity);
  serialize_page_output(page, writer);
  return writer;
}

}  // namespace

std::string page_output_stored_text(const PageOutput& page) {
  return std::move(write_stored(page)).text();
}

JsonReadResult<std::string> page_output_stored_json(const PageOutput& page) {
  JsonTextWriter writer = write_stored(page);
  if (writer.max_depth() <= kReadableDepth) return std::move(writer).text();
  // Rare: the reader's own error carries the position it stops at.
  return parse_json_value(page_output_to_pretty_json(page)).error();
}

}  // namespace tarvelin
