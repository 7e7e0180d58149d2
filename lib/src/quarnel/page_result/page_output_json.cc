#include "quarnel/page_result/page_output_json.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/heap.h"
#include "base/json/json_text_reader.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/page_result/link_info_json.h"
#include "quarnel/page_result/page_output_sections_json.h"

namespace tarvelin {
namespace {

// Even the result of an empty page is about a kilobyte; most are several.
constexpr std::size_t kInitialCapacity = 4096;

// A released member whose text ran to this many bytes held enough memory to be worth handing
// back to the system at once: the text takes fresh memory as it grows, and the freed record
// would otherwise stay resident beside it until the page ends.
constexpr std::size_t kLargeMemberText = 1024 * 1024;

void write_optional_text(JsonTextWriter& writer, const std::optional<std::string>& value) {
  writer.optional_string(value);
}

void write_text_list_map(JsonTextWriter& writer, const std::optional<TextListMap>& map) {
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

void write_optional_count(JsonTextWriter& writer, const std::optional<std::uint64_t>& value) {
  if (value) {
    writer.uint_value(*value);
  } else {
    writer.null_value();
  }
}

void write_ngrams(JsonTextWriter& writer, const std::optional<NgramCounts>& ngrams) {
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
void write_optional_section(JsonTextWriter& writer, const std::optional<Section>& section,
                            Write write) {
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

void write_web_vitals_metrics(JsonTextWriter& writer,
                              const std::map<std::string, WebVitalMetric>& metrics) {
  writer.begin_object();
  for (const auto& [key, metric] : metrics) {
    writer.member(key);
    write_web_vital_metric(writer, metric);
  }
  writer.end_object();
}

// A member of the page result: its name and the writer of its value.
struct PageMember {
  std::string_view name;
  void (*write)(JsonTextWriter&, const PageOutput&);
};

using W = JsonTextWriter;
using P = PageOutput;

// The members in their fixed order.
constexpr std::array<PageMember, 45> kPageMembers{{
    {"url", [](W& w, const P& p) { w.string_value(p.url); }},
    {"base_domain", [](W& w, const P& p) { w.string_value(p.base_domain); }},
    {"encoding", [](W& w, const P& p) { w.string_value(p.encoding); }},
    {"title", [](W& w, const P& p) { write_optional_text(w, p.metadata.title); }},
    {"description", [](W& w, const P& p) { write_optional_text(w, p.metadata.description); }},
    {"author", [](W& w, const P& p) { write_optional_text(w, p.metadata.author); }},
    {"hostname", [](W& w, const P& p) { write_optional_text(w, p.metadata.hostname); }},
    {"sitename", [](W& w, const P& p) { write_optional_text(w, p.metadata.sitename); }},
    {"date", [](W& w, const P& p) { write_optional_text(w, p.metadata.date); }},
    {"og_title", [](W& w, const P& p) { write_optional_text(w, p.metadata.og_title); }},
    {"og_description", [](W& w, const P& p) { write_optional_text(w, p.metadata.og_description); }},
    {"og_image", [](W& w, const P& p) { write_optional_text(w, p.metadata.og_image); }},
    {"twitter_title", [](W& w, const P& p) { write_optional_text(w, p.metadata.twitter_title); }},
    {"twitter_description",
     [](W& w, const P& p) { write_optional_text(w, p.metadata.twitter_description); }},
    {"twitter_image", [](W& w, const P& p) { write_optional_text(w, p.metadata.twitter_image); }},
    {"warnings", [](W& w, const P& p) { write_warning_outputs(w, p.warnings); }},
    {"internal_links", [](W& w, const P& p) { w.string_array(p.internal_links); }},
    {"external_links", [](W& w, const P& p) { w.string_array(p.external_links); }},
    {"total_word_count", [](W& w, const P& p) { w.uint_value(p.total_word_count); }},
    {"content_hash", [](W& w, const P& p) { write_optional_text(w, p.content_hash); }},
    {"headings", [](W& w, const P& p) { write_text_list_map(w, p.headings); }},
    {"additional_info", [](W& w, const P& p) { write_text_list_map(w, p.additional_info); }},
    {"ttfb_millis", [](W& w, const P& p) { write_optional_count(w, p.ttfb_millis); }},
    {"total_load_time_millis",
     [](W& w, const P& p) { write_optional_count(w, p.total_load_time_millis); }},
    {"stylesheets", [](W& w, const P& p) { w.string_array(p.stylesheets); }},
    {"scripts", [](W& w, const P& p) { w.string_array(p.scripts); }},
    {"images", [](W& w, const P& p) { w.string_array(p.images); }},
    {"web_vitals_metrics",
     [](W& w, const P& p) { write_web_vitals_metrics(w, p.web_vitals_metrics); }},
    {"web_vitals_score", [](W& w, const P& p) { w.double_value(p.web_vitals_score); }},
    {"web_vitals_recommendations",
     [](W& w, const P& p) { w.string_array(p.web_vitals_recommendations); }},
    {"css_analysis",
     [](W& w, const P& p) { write_optional_section(w, p.css_analysis, write_css_analysis); }},
    {"structured_data_analysis",
     [](W& w, const P& p) {
       write_optional_section(w, p.structured_data_analysis, write_structured_data_analysis);
     }},
    {"javascript_analysis",
     [](W& w, const P& p) {
       write_optional_section(w, p.javascript_analysis, write_javascript_analysis);
     }},
    {"anthropic_analysis",
     [](W& w, const P& p) { write_optional_section(w, p.anthropic_analysis, write_ai_analysis); }},
    {"deepseek_analysis",
     [](W& w, const P& p) { write_optional_section(w, p.deepseek_analysis, write_ai_analysis); }},
    {"openai_analysis",
     [](W& w, const P& p) { write_optional_section(w, p.openai_analysis, write_ai_analysis); }},
    {"gemini_analysis",
     [](W& w, const P& p) { write_optional_section(w, p.gemini_analysis, write_ai_analysis); }},
    {"accessibility_analysis",
     [](W& w, const P& p) {
       write_optional_section(w, p.accessibility_analysis, write_accessibility_result);
     }},
    {"link_analysis",
     [](W& w, const P& p) { write_optional_section(w, p.link_analysis, write_link_analysis); }},
    {"ssl_expiration_date",
     [](W& w, const P& p) { write_optional_text(w, p.ssl_expiration_date); }},
    {"ssl_issuer_name", [](W& w, const P& p) { write_optional_text(w, p.ssl_issuer_name); }},
    {"ngrams_1", [](W& w, const P& p) { write_ngrams(w, p.ngrams_1); }},
    {"ngrams_2", [](W& w, const P& p) { write_ngrams(w, p.ngrams_2); }},
    {"ngrams_3", [](W& w, const P& p) { write_ngrams(w, p.ngrams_3); }},
    {"redirected_to", [](W& w, const P& p) { write_optional_text(w, p.redirected_to); }},
}};

// The same members in ascending byte order of their names, the order of the stored layout:
// written in it from the start, the page's text need not be reordered, which on a page of
// many links would copy all of it.
const std::array<PageMember, 45>& stored_page_members() {
  static const std::array<PageMember, 45> sorted = [] {
    std::array<PageMember, 45> members = kPageMembers;
    std::sort(members.begin(), members.end(),
              [](const PageMember& a, const PageMember& b) { return a.name < b.name; });
    return members;
  }();
  return sorted;
}

// The members that grow with the page, and how each is released once written. The URL and the
// links stay: the crawl still needs them after storing the page.
struct ReleasedMember {
  std::string_view name;
  void (*release)(PageOutput&);
};
constexpr std::array<ReleasedMember, 14> kReleasedMembers{{
    {"warnings", [](P& p) { p.warnings = {}; }},
    {"headings", [](P& p) { p.headings.reset(); }},
    {"additional_info", [](P& p) { p.additional_info.reset(); }},
    {"stylesheets", [](P& p) { p.stylesheets = {}; }},
    {"scripts", [](P& p) { p.scripts = {}; }},
    {"images", [](P& p) { p.images = {}; }},
    {"css_analysis", [](P& p) { p.css_analysis.reset(); }},
    {"structured_data_analysis", [](P& p) { p.structured_data_analysis.reset(); }},
    {"javascript_analysis", [](P& p) { p.javascript_analysis.reset(); }},
    {"accessibility_analysis", [](P& p) { p.accessibility_analysis.reset(); }},
    {"link_analysis", [](P& p) { p.link_analysis.reset(); }},
    {"ngrams_1", [](P& p) { p.ngrams_1.reset(); }},
    {"ngrams_2", [](P& p) { p.ngrams_2.reset(); }},
    {"ngrams_3", [](P& p) { p.ngrams_3.reset(); }},
}};

// True when `name` is a member that is released once written.
bool release_member(PageOutput& page, std::string_view name) {
  for (const ReleasedMember& member : kReleasedMembers) {
    if (member.name == name) {
      member.release(page);
      return true;
    }
  }
  return false;
}

// With `consumed`, the page's growing members are released as soon as they are written.
void write_page_members(const PageOutput& page, JsonTextWriter& writer,
                        const std::array<PageMember, 45>& members, PageOutput* consumed = nullptr) {
  writer.begin_object();
  for (const PageMember& member : members) {
    writer.member(member.name);
    const std::size_t begin = writer.text().size();
    member.write(writer, page);
    if (consumed != nullptr && release_member(*consumed, member.name) &&
        writer.text().size() - begin >= kLargeMemberText) {
      base::release_free_heap_memory();
    }
  }
  writer.end_object();
}

}  // namespace

void serialize_page_output(const PageOutput& page, JsonTextWriter& writer) {
  write_page_members(page, writer, kPageMembers);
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
  write_page_members(page, writer, stored_page_members());
  return writer;
}

}  // namespace

std::string page_output_stored_text(const PageOutput& page) {
  return std::move(write_stored(page)).text();
}

std::string page_output_stored_text_releasing(PageOutput& page, std::size_t expected_size) {
  std::optional<JsonTextWriter> reserved;
  if (expected_size > kInitialCapacity) {
    try {
      reserved.emplace(JsonLayout::kStored, expected_size);
    } catch (const std::bad_alloc&) {
      // The reservation is only there to spare copies; the text grows as it needs without it.
    }
  }
  if (!reserved) reserved.emplace(JsonLayout::kStored, kInitialCapacity);
  JsonTextWriter& writer = *reserved;
  write_page_members(page, writer, stored_page_members(), &page);
  return std::move(writer).text();
}

JsonReadResult<std::string> page_output_stored_json(const PageOutput& page) {
  JsonTextWriter writer = write_stored(page);
  if (writer.max_depth() <= kReadableDepth) return std::move(writer).text();
  // Rare: the reader's own error carries the position it stops at.
  return parse_json_value(page_output_to_pretty_json(page)).error();
}

}  // namespace tarvelin
