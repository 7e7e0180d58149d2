#include "quarnel/output/generators/jsonl_report.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarnel/issues/severity.h"
#include "quarnel/output/generators/jsonl_records.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

constexpr std::array<std::string_view, 3> kNgramKeys = {"ngrams_1", "ngrams_2", "ngrams_3"};
constexpr std::array<std::string_view, 3> kPageKeys = {"url", "status_code", "crawl_timestamp"};
constexpr std::string_view kUnknownKey = "unknown";

std::uint8_t rank_of(Severity severity) { return static_cast<std::uint8_t>(severity); }

const Json* warnings_array(const Json& value) {
  if (!value.is_object()) return nullptr;
  auto it = value.find("warnings");
  if (it == value.end() || !it->is_array()) return nullptr;
  return &*it;
}

// The object's own entry, else the first hit among its members' values in key order.
const Json* find_key_deep(const Json& value, const std::string& name) {
  if (!value.is_object()) return nullptr;
  if (auto it = value.find(name); it != value.end()) return &*it;
  for (const auto& member : value) {
    if (const Json* hit = find_key_deep(member, name)) return hit;
  }
  return nullptr;
}

Json copy_or_null(const Json* value) { return value != nullptr ? *value : Json(nullptr); }

struct WarningAggregate {
  std::string key;
  std::uint64_t count = 0;
  std::vector<std::string> affected_urls;
  std::unordered_set<std::string> seen_urls;  // keeps the distinct test linear in the pages
};

Json aggregated_warning_entry(const WarningAggregate& aggregate) {
  Json entry = Json::object();
  entry["key"] = aggregate.key;
  entry["count"] = aggregate.count;
  entry["severity"] = severity_text(issue_severity(aggregate.key));
  entry["affected_urls"] = aggregate.affected_urls;
  return entry;
}

// Equal counts keep the order in which the keys were first met.
Json collect_aggregated_warnings(std::vector<WarningAggregate> aggregates) {
  std::stable_sort(aggregates.begin(), aggregates.end(),
                   [](const auto& a, const auto& b) { return a.count > b.count; });
  Json entries = Json::array();
  for (const auto& aggregate : aggregates) entries.push_back(aggregated_warning_entry(aggregate));
  return entries;
}

// One line per record; the site summary first when asked for.
template <typename MakeRecord>
OutputStatus write_lines(const SessionPages& pages, const std::string& path,
                         const OutputOptions& options, MakeRecord make_record) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  std::string line;
  const auto write_record = [&](const Json& record) {
    if (auto status = dump_json(record, kCompact, line); !status) return status;
    line += '\n';
    file.write(line);
    return OutputStatus::success();
  };
  if (options.include_site_summary) {
    auto header = build_jsonl_header_record(pages, options);
    auto status = header ? write_record(*header) : std::move(header).error();
    if (!status) {
      (void)file.close();
      return status;
    }
  }
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    if (auto written = write_record(make_record(entry)); !written) return written;
    return file.status();
  });
  if (!status) {
    (void)file.close();
    return status;
  }
  return file.close();
}

}  // namespace

std::uint8_t warning_severity_rank(const Json& issue) {
  if (issue.is_object()) {
    if (auto it = issue.find("severity"); it != issue.end() && it->is_string()) {
      const auto& text = it->get_ref<const std::string&>();
      if (text == "low") return rank_of(Severity::kLow);
      if (text == "high") return rank_of(Severity::kHigh);
      if (text == "critical") return rank_of(Severity::kCritical);
      return rank_of(Severity::kMedium);
    }
    if (auto it = issue.find("key"); it != issue.end() && it->is_string()) {
      return rank_of(issue_severity(it->get_ref<const std::string&>()));
    }
  }
  return rank_of(issue_severity(""));
}

void retain_min_severity(Json& issues, std::uint8_t min_rank) {
  Json kept = Json::array();
  for (auto& issue : issues) {
    if (warning_severity_rank(issue) >= min_rank) kept.push_back(std::move(issue));
  }
  issues = std::move(kept);
}

Json build_jsonl_page_record(const PageWithOutputs& entry, const OutputOptions& options) {
  Json record = Json::object();
  record["url"] = entry.page.url;
  record["status_code"] = entry.page.status_code;
  record["crawl_timestamp"] = entry.page.crawl_timestamp;
  for (const auto& output : entry.outputs) {
    auto value = parse_output(output.output_data);
    if (!value) continue;
    if (value->is_object()) {
      if (!options.include_ngrams) {
        for (std::string_view key : kNgramKeys) value->erase(std::string(key));
      }
      if (options.min_severity) {
        if (auto it = value->find("warnings"); it != value->end() && it->is_array()) {
          retain_min_severity(*it, rank_of(*options.min_severity));
        }
      }
    }
    record[output.analyzer_name] = std::move(*value);
  }
  return record;
}

Json build_jsonl_summary_record(const Json& page_record, const PageWithOutputs& entry) {
  Json warnings = Json::array();
  for (auto it = page_record.begin(); it != page_record.end(); ++it) {
    if (std::find(kPageKeys.begin(), kPageKeys.end(), it.key()) != kPageKeys.end()) continue;
    if (const Json* issues = warnings_array(*it)) {
      for (const auto& issue : *issues) warnings.push_back(issue);
    }
  }
  Json summary = Json::object();
  summary["url"] = entry.page.url;
  summary["status_code"] = entry.page.status_code;
  summary["redirected_to"] =
      entry.page.redirected_to ? Json(*entry.page.redirected_to) : Json(nullptr);
  summary["ttfb_millis"] = copy_or_null(find_key_deep(page_record, "ttfb_millis"));
  summary["web_vitals_score"] = copy_or_null(find_key_deep(page_record, "web_vitals_score"));
  summary["warning_count"] = warnings.size();
  summary["warnings"] = std::move(warnings);
  return summary;
}

base::Result<Json, OutputStatus> build_jsonl_header_record(const SessionPages& pages,
                                                           const OutputOptions& options) {
  std::vector<WarningAggregate> aggregates;
  std::unordered_map<std::string, std::size_t> index_of_key;
  std::uint64_t total = 0;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    for (const auto& output : entry.outputs) {
      const auto value = parse_output(output.output_data);
      if (!value) continue;
      const Json* issues = warnings_array(*value);
      if (issues == nullptr) continue;
      for (const auto& issue : *issues) {
        if (options.min_severity && warning_severity_rank(issue) < rank_of(*options.min_severity)) {
          continue;
        }
        std::string key(kUnknownKey);
        if (issue.is_object()) {
          if (auto it = issue.find("key"); it != issue.end() && it->is_string()) {
            key = it->get<std::string>();
          }
        }
        auto [slot, added] = index_of_key.try_emplace(key, aggregates.size());
        if (added) aggregates.push_back(WarningAggregate{key, 0, {}, {}});
        WarningAggregate& aggregate = aggregates[slot->second];
        ++total;
        ++aggregate.count;
        if (aggregate.seen_urls.insert(entry.page.url).second) {
          aggregate.affected_urls.push_back(entry.page.url);
        }
      }
    }
    return OutputStatus::success();
  });
  if (!status) return status;
  Json summary = Json::object();
  summary["_record_type"] = "site_summary";
  summary["total_pages"] = pages.size();
  summary["total_warnings"] = total;
  summary["aggregated_warnings"] = collect_aggregated_warnings(std::move(aggregates));
  return summary;
}

OutputStatus write_jsonl(const SessionPages& pages, const std::string& path,
                         const OutputOptions& options) {
  return write_lines(pages, path, options, [&](const PageWithOutputs& entry) {
    return build_jsonl_page_record(entry, options);
  });
}

OutputStatus write_jsonl_summary(const SessionPages& pages, const std::string& path,
                                 const OutputOptions& options) {
  return write_lines(pages, path, options, [&](const PageWithOutputs& entry) {
    return build_jsonl_summary_record(build_jsonl_page_record(entry, options), entry);
  });
}

}  // namespace tarvelin::output
