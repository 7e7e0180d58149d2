/*
 * Builds the node and link JSON of a page graph in three passes. The first copies each page's URL
 * and stored links out of the session, the second counts how often a page names each other page of
 * the session, and the third writes the nodes and then the links from those counts. The later
 * passes hold string views into the copied strings, so the copied list must not change once the
 * first pass ends.
 */
#include "quarnel/output/generators/force_directed_json.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json/json_text_writer.h"
#include "quarnel/output/generators/graph_document.h"
#include "quarnel/output/generators/json_text.h"

namespace tarvelin::output {
namespace {

constexpr float kBaseRadius = 5;
constexpr std::size_t kMaxRadiusGrowth = 20;

struct LinkedPage {
  std::string url;
  std::vector<std::string> outgoing;
};

// The stored outgoing links when they are a JSON array of strings; anything else is none.
std::vector<std::string> outgoing_links(const std::optional<std::string>& stored) {
  std::vector<std::string> links;
  if (!stored) return links;
  const std::optional<Json> parsed = parse_output(*stored);
  if (!parsed || !parsed->is_array()) return links;
  for (const Json& element : *parsed) {
    // One element that is not a string also discards the links collected before it: ["/a", 5]
    // yields no links, not one.
    if (!element.is_string()) return {};
    links.push_back(element.get<std::string>());
  }
  return links;
}

// The two slashes after a URL's scheme count as well, so an https URL with the path /a/b gives 4.
std::uint64_t slash_count(std::string_view url) {
  return static_cast<std::uint64_t>(std::count(url.begin(), url.end(), '/'));
}

}  // namespace

OutputStatus generate_force_directed_json(const SessionPages& pages, std::string& out) {
  std::vector<LinkedPage> linked;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    linked.push_back({entry.page.url, outgoing_links(entry.page.outgoing_links)});
    return OutputStatus::success();
  });
  if (!status) return status;

  std::unordered_set<std::string_view> page_urls;
  for (const LinkedPage& page : linked) page_urls.insert(page.url);

  struct Target {
    std::string_view url;
    std::uint32_t count;
  };
  std::vector<std::vector<Target>> targets(linked.size());
  // Maps a target to its index in targets[i], so a repeat raises the count in place and the order
  // of first mention survives. A page A with the links B, C, B, A gets B with 2 and C with 1; the
  // link to itself is dropped.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < linked.size(); ++i) {
    position.clear();
    for (const std::string& link : linked[i].outgoing) {
      if (link == linked[i].url || !page_urls.contains(link)) continue;
      const auto [slot, added] = position.try_emplace(link, targets[i].size());
      if (added) {
        targets[i].push_back({link, 1});
      } else {
        ++targets[i][slot->second].count;
      }
    }
  }

  JsonTextWriter writer(JsonLayout::kIndented);
  writer.begin_object();
  writer.member("nodes");
  writer.begin_array();
  for (std::size_t i = 0; i < linked.size(); ++i) {
    writer.begin_object();
    writer.member("id");
    writer.string_value(linked[i].url);
    writer.member("group");
    writer.uint_value(slash_count(linked[i].url));
    writer.member("radius");
    // A page with 3 distinct targets gets radius 8; one with 40 is capped at 25.
    write_float(writer,
                kBaseRadius + static_cast<float>(std::min(kMaxRadiusGrowth, targets[i].size())));
    writer.end_object();
  }
  writer.end_array();
  writer.member("links");
  writer.begin_array();
  for (std::size_t i = 0; i < linked.size(); ++i) {
    for (const Target& target : targets[i]) {
      writer.begin_object();
      writer.member("source");
      writer.string_value(linked[i].url);
      writer.member("target");
      writer.string_value(target.url);
      writer.member("value");
      write_float(writer, static_cast<float>(target.count));
      writer.end_object();
    }
  }
  writer.end_array();
  writer.end_object();
  out = std::move(writer).text();
  return OutputStatus::success();
}

}  // namespace tarvelin::output
