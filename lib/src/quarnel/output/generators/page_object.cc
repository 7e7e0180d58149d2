/*
 * Merges a page's own fields and its readable outputs into one list of uniquely named, sorted
 * members, and writes that list as a JSON object. The constructor does all the merging; writing
 * only walks the result. Members point into outputs_ and into the entry, so neither may change or
 * go away while they are used.
 */
#include "quarnel/output/generators/page_object.h"

#include <algorithm>
#include <string>

#include "base/utf8.h"

namespace tarvelin::output {

namespace {

constexpr std::string_view kUrl = "url";
constexpr std::string_view kStatusCode = "status_code";
constexpr std::string_view kCrawlTimestamp = "crawl_timestamp";

// Invalid UTF-8 is repaired into a new string before it is written; valid text goes through
// without a copy.
void write_text(std::string_view text, TextSink& out) {
  if (base::is_valid_utf8(text)) {
    write_json_string(text, out);
  } else {
    write_json_string(base::utf8_lossy(text), out);
  }
}

}  // namespace

PageObject::PageObject(const PageWithOutputs& entry) : entry_(entry) {
  std::vector<std::pair<std::string_view, std::size_t>> read;  // name, index in outputs_
  outputs_.reserve(entry.outputs.size());
  for (const auto& output : entry.outputs) {
    std::optional<CanonicalJson> value = CanonicalJson::read(output.output_data);
    if (!value) continue;
    // The size before the push is the index of the value about to be added. Pointers are taken
    // only once outputs_ has stopped growing, since growth could move the values.
    read.emplace_back(output.analyzer_name, outputs_.size());
    outputs_.push_back(std::move(*value));
  }
  for (const std::string_view field : {kCrawlTimestamp, kStatusCode, kUrl}) {
    members_.push_back(Member{field, nullptr});
  }
  for (const auto& [name, index] : read) members_.push_back(Member{name, &outputs_[index]});
  // Stable, so of equal names the page field comes first, then the outputs in stored order;
  // the last of them stays.
  std::stable_sort(members_.begin(), members_.end(),
                   [](const Member& a, const Member& b) { return a.name < b.name; });
  std::vector<Member> kept;
  kept.reserve(members_.size());
  for (const Member& member : members_) {
    // Equal names are neighbours after the sort: the page field "url" followed by an output "url"
    // leaves just the output.
    if (!kept.empty() && kept.back().name == member.name) {
      kept.back() = member;
    } else {
      kept.push_back(member);
    }
  }
  members_ = std::move(kept);
}

void PageObject::write_value(const Member& member, JsonStyle style, TextSink& out) const {
  if (member.output != nullptr) {
    write_stored_value(member.output->text(), 0, style, out);
  } else if (member.name == kUrl) {
    write_text(entry_.page.url, out);
  } else if (member.name == kStatusCode) {
    // With no output set, the member is one of the three page fields, so the last branch is the
    // timestamp.
    out.write(std::to_string(entry_.page.status_code));
  } else {
    write_text(entry_.page.crawl_timestamp, out);
  }
}

void PageObject::write(JsonStyle style, TextSink& out) const {
  out.write('{');
  bool first = true;
  for (const Member& member : members_) {
    if (!first) out.write(',');
    first = false;
    if (style.pretty) write_line_break(style.indent + 2, out);
    write_json_string(member.name, out);
    out.write(style.pretty ? std::string_view(": ") : std::string_view(":"));
    // The value gets the deeper indent, so the lines of a nested object align below its own name.
    write_value(member, JsonStyle{style.pretty, style.indent + 2}, out);
  }
  if (style.pretty) write_line_break(style.indent, out);
  out.write('}');
}

}  // namespace tarvelin::output
