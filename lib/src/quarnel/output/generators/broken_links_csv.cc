#include "quarnel/output/generators/broken_links_csv.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text_hash.h"
#include "quarnel/output/generators/csv_columns.h"
#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/stored_json.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

constexpr std::int32_t kFirstBrokenStatus = 400;

// Owns its URLs: the pages are read one at a time and their texts do not outlive the visit.
using StatusMap = std::unordered_map<std::string, std::int32_t, base::TextHash, std::equal_to<>>;

struct LinkInfo {
  std::string url;
  std::string anchor_text;
};

namespace walk = json_walk;

// All four stored fields must be there with their types; only url and anchor text are used.
std::optional<LinkInfo> read_link(std::string_view text, std::size_t pos) {
  if (walk::kind_at(text, pos) != JsonKind::kObject) return std::nullopt;
  std::optional<std::string> url;
  std::optional<std::string> anchor;
  bool internal = false;
  bool file = false;
  walk::for_each_member(text, pos, [&](std::string_view name, std::size_t value) {
    const JsonKind kind = walk::kind_at(text, value);
    const bool boolean = kind == JsonKind::kTrue || kind == JsonKind::kFalse;
    if (name == "url") url = walk::string_value(text, value);
    if (name == "anchor_text") anchor = walk::string_value(text, value);
    if (name == "is_internal") internal = boolean;
    if (name == "is_file") file = boolean;
    return walk::kSkipped;
  });
  if (!url || !anchor || !internal || !file) return std::nullopt;
  return LinkInfo{std::move(*url), std::move(*anchor)};
}

// The URL with every trailing '/' removed, or with one appended when it has none.
std::string slash_variant(std::string_view url) {
  if (!url.ends_with('/')) return std::string(url) + '/';
  const std::size_t last = url.find_last_not_of('/');
  return std::string(last == std::string_view::npos ? std::string_view() : url.substr(0, last + 1));
}

std::optional<std::int32_t> crawled_status(const StatusMap& statuses, std::string_view url) {
  if (auto it = statuses.find(url); it != statuses.end() && it->second >= 1) return it->second;
  const std::string variant = slash_variant(url);
  if (auto it = statuses.find(variant); it != statuses.end() && it->second >= 1) {
    return it->second;
  }
  return std::nullopt;
}

// One row: a broken link and the page that holds it.
struct BrokenLink {
  std::string_view page_url;
  const LinkInfo& link;
  std::int32_t status;
};

constexpr CsvColumn<BrokenLink> kColumns[] = {
    {"Page URL", [](const BrokenLink& row) { return csv_escape(row.page_url); }},
    {"Broken Link URL", [](const BrokenLink& row) { return csv_escape(row.link.url); }},
    {"Anchor Text", [](const BrokenLink& row) { return csv_escape(row.link.anchor_text); }},
    {"Status Code", [](const BrokenLink& row) { return std::to_string(row.status); }},
    {"Issue", [](const BrokenLink& row) { return "HTTP Error " + std::to_string(row.status); }},
};

}  // namespace

OutputStatus write_broken_links_csv(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  // Later pages of the same URL replace earlier ones.
  StatusMap statuses;
  statuses.reserve(pages.size());
  auto pass = pages.for_each_row([&](const storage::PageRecord& page) {
    statuses[page.url] = page.status_code;
    return OutputStatus::success();
  });
  if (!pass) return pass;

  file.write(csv_header_line<BrokenLink>(kColumns));
  pass = pages.for_each([&](const PageWithOutputs& entry) {
    for (const auto& output : entry.outputs) {
      if (!file.ok()) break;
      if (output.analyzer_name != "complete_analysis") continue;
      const std::optional<CanonicalJson> analysis = CanonicalJson::read(output.output_data);
      if (!analysis) continue;
      const std::string_view text = analysis->text();
      if (walk::kind_at(text, 0) != JsonKind::kObject) continue;
      const auto links = walk::find_member(text, 0, "link_analysis");
      if (!links || walk::kind_at(text, *links) != JsonKind::kArray) continue;
      walk::for_each_element(text, *links, [&](std::size_t element) {
        const auto link = read_link(text, element);
        if (!link) return walk::kSkipped;
        const auto status = crawled_status(statuses, link->url);
        if (status && *status >= kFirstBrokenStatus) {
          file.write(csv_record_line<BrokenLink>(kColumns, {entry.page.url, *link, *status}));
        }
        return walk::kSkipped;
      });
    }
    return file.status();
  });
  if (!pass) return pass;
  return file.close();
}

}  // namespace tarvelin::output
