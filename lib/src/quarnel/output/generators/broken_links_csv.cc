#include "quarnel/output/generators/broken_links_csv.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quarnel/output/generators/csv_report.h"
#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

constexpr std::string_view kHeader = "Page URL,Broken Link URL,Anchor Text,Status Code,Issue\n";
constexpr std::int32_t kFirstBrokenStatus = 400;

struct UrlHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view url) const noexcept {
    return std::hash<std::string_view>{}(url);
  }
};

// Owns its URLs: the pages are read one at a time and their texts do not outlive the visit.
using StatusMap = std::unordered_map<std::string, std::int32_t, UrlHash, std::equal_to<>>;

struct LinkInfo {
  std::string url;
  std::string anchor_text;
};

// All four stored fields must be there with their types; only url and anchor text are used.
std::optional<LinkInfo> read_link(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto url = element.find("url");
  const auto anchor = element.find("anchor_text");
  const auto internal = element.find("is_internal");
  const auto file = element.find("is_file");
  if (url == element.end() || !url->is_string() || anchor == element.end() ||
      !anchor->is_string() || internal == element.end() || !internal->is_boolean() ||
      file == element.end() || !file->is_boolean()) {
    return std::nullopt;
  }
  return LinkInfo{url->get<std::string>(), anchor->get<std::string>()};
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

std::string broken_link_row(std::string_view page_url, const LinkInfo& link, std::int32_t status) {
  const std::string code = std::to_string(status);
  return csv_escape(page_url) + ',' + csv_escape(link.url) + ',' + csv_escape(link.anchor_text) +
         ',' + code + ",HTTP Error " + code + '\n';
}

}  // namespace

OutputStatus write_broken_links_csv(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  // Later pages of the same URL replace earlier ones.
  StatusMap statuses;
  statuses.reserve(pages.size());
  auto pass = pages.for_each([&](const PageWithOutputs& entry) {
    statuses[entry.page.url] = entry.page.status_code;
    return OutputStatus::success();
  });
  if (!pass) {
    (void)file.close();
    return pass;
  }

  file.write(kHeader);
  pass = pages.for_each([&](const PageWithOutputs& entry) {
    for (const auto& output : entry.outputs) {
      if (!file.ok()) break;
      if (output.analyzer_name != "complete_analysis") continue;
      const auto analysis = parse_output(output.output_data);
      if (!analysis || !analysis->is_object()) continue;
      const auto links = analysis->find("link_analysis");
      if (links == analysis->end() || !links->is_array()) continue;
      for (const auto& element : *links) {
        const auto link = read_link(element);
        if (!link) continue;
        const auto status = crawled_status(statuses, link->url);
        if (status && *status >= kFirstBrokenStatus) {
          file.write(broken_link_row(entry.page.url, *link, *status));
        }
      }
    }
    return file.status();
  });
  if (!pass) {
    (void)file.close();
    return pass;
  }
  return file.close();
}

}  // namespace tarvelin::output
