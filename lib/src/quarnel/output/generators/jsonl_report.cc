/*
 * Writes a stored session as JSON Lines: one shared loop opens the file, puts the optional site
 * summary first and then writes one record per page. Page records are streamed from the canonical
 * texts by position: a visitor is given the offset of a value and either writes it and returns its
 * end, or returns walk::kSkipped. The site summary is gathered by a separate pass over the session
 * before the page loop. The severity minimum is tested by the same function in both kinds of
 * record and in the summary.
 */
#include "quarnel/output/generators/jsonl_report.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarnel/issues/severity.h"
#include "quarnel/output/generators/jsonl_records.h"
#include "quarnel/output/output_file.h"

namespace tarvelin::output {

namespace {

namespace walk = json_walk;

constexpr std::array<std::string_view, 3> kNgramKeys = {"ngrams_1", "ngrams_2", "ngrams_3"};
constexpr std::array<std::string_view, 3> kPageKeys = {"url", "status_code", "crawl_timestamp"};
constexpr std::string_view kUnknownKey = "unknown";
constexpr std::string_view kWarnings = "warnings";
constexpr JsonStyle kCompactStyle{};
// How deep the search for a summary value goes into nested objects.
constexpr int kMaxSearchDepth = 128;

// The filter compares ranks with >=, so it relies on the enumerator values rising from kLow to
// kCritical.
std::uint8_t rank_of(Severity severity) { return static_cast<std::uint8_t>(severity); }

// An output may carry the name of a page field and replace it in the PageObject; the summary
// record uses this test to leave the issues of such an output out.
bool is_page_key(std::string_view name) {
  return std::find(kPageKeys.begin(), kPageKeys.end(), name) != kPageKeys.end();
}

// Whether a member of an output's own object is left out of the page record.
bool dropped(std::string_view name, const OutputOptions& options) {
  // Callers ask this only for direct members of an output's object, so an "ngrams_1" nested deeper
  // is written even without include_ngrams.
  return !options.include_ngrams &&
         std::find(kNgramKeys.begin(), kNgramKeys.end(), name) != kNgramKeys.end();
}

// Without a minimum each element passes and its severity is not worked out. With a minimum of
// kHigh (rank 2), an issue marked "medium" (1) is left out and one marked "critical" (3) stays.
bool kept(std::string_view text, std::size_t pos, const OutputOptions& options) {
  return !options.min_severity ||
         warning_severity_rank(text, pos) >= rank_of(*options.min_severity);
}

// The elements of the array at `pos` that pass the severity minimum; returns the array's end.
std::size_t write_kept_issues(std::string_view text, std::size_t pos, const OutputOptions& options,
                              TextSink& out) {
  out.write('[');
  bool first = true;
  const std::size_t end = walk::for_each_element(text, pos, [&](std::size_t element) {
    // The test comes before the comma, so an element left out neither writes a separator nor
    // clears `first`: if the first of three fails, the output is still a valid array of two.
    if (!kept(text, element, options)) return walk::kSkipped;
    if (!first) out.write(',');
    first = false;
    return write_stored_value(text, element, kCompactStyle, out);
  });
  out.write(']');
  // The end goes back to the member walk in write_record_output, as write_stored_value's result
  // does for the other values.
  return end;
}

// An output as the page record holds it.
void write_record_output(std::string_view text, const OutputOptions& options, TextSink& out) {
  // Only an object has members to drop or filter; an output that is a bare array or scalar is
  // written whole, whatever the options.
  if (walk::kind_at(text, 0) != JsonKind::kObject) {
    write_stored_value(text, 0, kCompactStyle, out);
    return;
  }
  out.write('{');
  bool first = true;
  walk::for_each_member(text, 0, [&](std::string_view name, std::size_t value) {
    if (dropped(name, options)) return walk::kSkipped;
    if (!first) out.write(',');
    first = false;
    write_json_string(name, out);
    out.write(':');
    // Filtering needs a minimum and an array directly in the output's object. A "warnings" member
    // of another kind, or one nested deeper, is written as stored.
    if (name == kWarnings && options.min_severity &&
        walk::kind_at(text, value) == JsonKind::kArray) {
      return write_kept_issues(text, value, options, out);
    }
    return write_stored_value(text, value, kCompactStyle, out);
  });
  out.write('}');
}

// The "warnings" array of an output's own object, when it has one.
std::optional<std::size_t> issues_of(std::string_view text) {
  // The result is an offset into `text`, so it must be kept together with that same text, as the
  // summary record does with its pairs.
  if (walk::kind_at(text, 0) != JsonKind::kObject) return std::nullopt;
  const std::optional<std::size_t> found = walk::find_member(text, 0, kWarnings);
  if (!found || walk::kind_at(text, *found) != JsonKind::kArray) return std::nullopt;
  return found;
}

// The object's own member `name`, else the first found in its members' objects in name order,
// searched the same way. `top` marks an output's own object, whose dropped members are absent.
std::optional<std::size_t> find_deep(std::string_view text, std::size_t pos, std::string_view name,
                                     bool top, const OutputOptions& options, int depth) {
  // Two walks over the same members: the first looks only at names on this level, the second goes
  // down. A member here therefore wins over an earlier nested one: in {"a":{"x":1},"x":2} a search
  // for "x" finds 2.
  std::optional<std::size_t> found;
  walk::for_each_member(text, pos, [&](std::string_view member, std::size_t value) {
    // The kind of the value does not matter, so a member holding null also counts as found and
    // ends the search.
    if (!found && member == name && !(top && dropped(member, options))) found = value;
    return walk::kSkipped;
  });
  // The outermost call passes depth 1, so the members of objects down to level 128 are still
  // compared, but nothing below them is entered. This bounds the recursion on deeply nested stored
  // text.
  if (found || depth >= kMaxSearchDepth) return found;
  walk::for_each_member(text, pos, [&](std::string_view member, std::size_t value) {
    // The walk goes on after a hit, so testing `found` first keeps the first result from being
    // replaced by a later sibling. Arrays are not entered, and neither are dropped n-gram objects
    // on the top level.
    if (found || (top && dropped(member, options)) ||
        walk::kind_at(text, value) != JsonKind::kObject) {
      return walk::kSkipped;
    }
    found = find_deep(text, value, name, false, options, depth + 1);
    return walk::kSkipped;
  });
  return found;
}

// The page record's first value named `name` (see find_deep), or null.
void write_found(const PageObject& page, std::string_view name, const OutputOptions& options,
                 TextSink& out) {
  // A record member that bears the name itself wins over nested ones, so all members are compared
  // by name before any object is searched.
  for (const PageObject::Member& member : page.members()) {
    if (member.name == name && member.output != nullptr) {
      // The match is a whole output, so its own n-grams and issues are filtered just as in the
      // page record.
      write_record_output(member.output->text(), options, out);
      return;
    }
  }
  for (const PageObject::Member& member : page.members()) {
    if (member.output == nullptr) continue;
    const std::string_view text = member.output->text();
    if (walk::kind_at(text, 0) != JsonKind::kObject) continue;
    if (const auto at = find_deep(text, 0, name, true, options, 1)) {
      write_stored_value(text, *at, kCompactStyle, out);
      return;
    }
  }
  out.write("null");
}

// `count` rises with each kept issue, while a URL is listed once, in the order first met: three
// issues of one key on a single page give a count of 3 and one affected URL.
struct WarningAggregate {
  std::string key;
  std::uint64_t count = 0;
  std::vector<std::string> affected_urls;
  std::unordered_set<std::string> seen_urls;  // keeps the distinct test linear in the pages
};

// The severity shown is derived from the key, not from the "severity" texts of the issues, so it
// can differ from the rank by which an issue passed the minimum.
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
template <typename WriteRecord>
OutputStatus write_lines(const SessionPages& pages, const std::string& path,
                         const OutputOptions& options, WriteRecord write_record) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  if (options.include_site_summary) {
    // The summary is complete before the first page line is written, because its line must come
    // first and its totals need the whole session.
    auto header = build_jsonl_header_record(pages, options);
    if (!header) return std::move(header).error();
    std::string line;
    if (auto dumped = dump_json(*header, kCompact, line); !dumped) return dumped;
    line += '\n';
    file.write(line);
  }
  // The PageObject is a temporary that lives until write_record returns. The parsed outputs are
  // thus not kept from page to page, and write_record must not hold on to views into them.
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    write_record(PageObject(entry), entry, file);
    file.write('\n');
    return file.status();
  });
  // An error from the page walk is returned as it is; close() is reached only when the walk
  // succeeded, and its status is then the result.
  if (!status) return status;
  return file.close();
}

}  // namespace

// A "severity" that is not a text counts as missing, and the key decides. Both members are
// collected before either is judged, so their order in the object has no effect. Elements that are
// not objects take the last line.
std::uint8_t warning_severity_rank(std::string_view text, std::size_t pos) {
  if (walk::kind_at(text, pos) == JsonKind::kObject) {
    std::optional<std::string> severity;
    std::optional<std::string> key;
    walk::for_each_member(text, pos, [&](std::string_view name, std::size_t value) {
      if (name == "severity") severity = walk::string_value(text, value);
      if (name == "key") key = walk::string_value(text, value);
      return walk::kSkipped;
    });
    if (severity) {
      if (*severity == "low") return rank_of(Severity::kLow);
      if (*severity == "high") return rank_of(Severity::kHigh);
      if (*severity == "critical") return rank_of(Severity::kCritical);
      // The comparison is exact, so "Low" with a capital letter lands here as medium, as do
      // "medium" and unknown words.
      return rank_of(Severity::kMedium);
    }
    if (key) return rank_of(issue_severity(*key));
  }
  return rank_of(issue_severity(""));
}

// Members arrive sorted and free of duplicate names from the PageObject. Outputs go through
// write_record_output, because PageObject::write_value would write them whole and ignore the
// options.
void write_jsonl_page_record(const PageObject& page, const OutputOptions& options, TextSink& out) {
  out.write('{');
  bool first = true;
  for (const PageObject::Member& member : page.members()) {
    if (!first) out.write(',');
    first = false;
    write_json_string(member.name, out);
    out.write(':');
    if (member.output != nullptr) {
      write_record_output(member.output->text(), options, out);
    } else {
      page.write_value(member, kCompactStyle, out);
    }
  }
  out.write('}');
}

void write_jsonl_summary_record(const PageObject& page, const PageWithOutputs& entry,
                                const OutputOptions& options, TextSink& out) {
  // The issues of the record's objects, in name order, as the page record holds them.
  std::vector<std::pair<std::string_view, std::size_t>> issue_lists;  // text, array position
  // The count stands before the array in the record, so the issues are counted in a first walk and
  // written in a second. Both use kept(), which makes the number equal to the array's length. The
  // views in issue_lists point into outputs owned by `page`.
  std::uint64_t count = 0;
  for (const PageObject::Member& member : page.members()) {
    if (member.output == nullptr || is_page_key(member.name)) continue;
    const std::string_view text = member.output->text();
    const std::optional<std::size_t> issues = issues_of(text);
    if (!issues) continue;
    issue_lists.emplace_back(text, *issues);
    walk::for_each_element(text, *issues, [&](std::size_t element) {
      if (kept(text, element, options)) ++count;
      return walk::kSkipped;
    });
  }
  // The keys are spelled out in byte order, so a new field has to be put in its place by hand. URL
  // and status come from the stored page itself: an output named "url" does not replace them here,
  // unlike in the page record.
  out.write("{\"redirected_to\":");
  if (entry.page.redirected_to) {
    write_json_string(*entry.page.redirected_to, out);
  } else {
    out.write("null");
  }
  out.write(",\"status_code\":");
  out.write(std::to_string(entry.page.status_code));
  out.write(",\"ttfb_millis\":");
  write_found(page, "ttfb_millis", options, out);
  out.write(",\"url\":");
  write_json_string(entry.page.url, out);
  out.write(",\"warning_count\":");
  out.write(std::to_string(count));
  out.write(",\"warnings\":[");
  bool first = true;
  for (const auto& [text, issues] : issue_lists) {
    walk::for_each_element(text, issues, [&](std::size_t element) {
      if (!kept(text, element, options)) return walk::kSkipped;
      if (!first) out.write(',');
      first = false;
      return write_stored_value(text, element, kCompactStyle, out);
    });
  }
  out.write("],\"web_vitals_score\":");
  write_found(page, "web_vitals_score", options, out);
  out.write('}');
}

base::Result<Json, OutputStatus> build_jsonl_header_record(const SessionPages& pages,
                                                           const OutputOptions& options) {
  std::vector<WarningAggregate> aggregates;
  // Maps a key to its index in `aggregates`; an index stays valid when the vector grows, where a
  // pointer would not.
  std::unordered_map<std::string, std::size_t> index_of_key;
  std::uint64_t total = 0;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    for (const auto& output : entry.outputs) {
      // Works on the stored outputs, not on a PageObject: two outputs of one name both add their
      // issues, where a page record holds only the last of them. Outputs that do not read as JSON
      // are passed over in both.
      const std::optional<CanonicalJson> value = CanonicalJson::read(output.output_data);
      if (!value) continue;
      const std::string_view text = value->text();
      const std::optional<std::size_t> issues = issues_of(text);
      if (!issues) continue;
      walk::for_each_element(text, *issues, [&](std::size_t issue) {
        if (!kept(text, issue, options)) return walk::kSkipped;
        // Stays "unknown" for an element that is not an object and for a missing or non-text key,
        // so such issues are counted together.
        std::string key(kUnknownKey);
        if (walk::kind_at(text, issue) == JsonKind::kObject) {
          if (const auto at = walk::find_member(text, issue, "key")) {
            if (auto found = walk::string_value(text, *at)) key = std::move(*found);
          }
        }
        // The size is offered as the index of a new key, so the push_back must follow at once to
        // keep map and vector in step. The reference is taken only after it, since growth could
        // move the elements.
        auto [slot, added] = index_of_key.try_emplace(key, aggregates.size());
        if (added) aggregates.push_back(WarningAggregate{key, 0, {}, {}});
        WarningAggregate& aggregate = aggregates[slot->second];
        ++total;
        ++aggregate.count;
        if (aggregate.seen_urls.insert(entry.page.url).second) {
          aggregate.affected_urls.push_back(entry.page.url);
        }
        return walk::kSkipped;
      });
    }
    return OutputStatus::success();
  });
  if (!status) return status;
  Json summary = Json::object();
  summary["_record_type"] = "site_summary";
  // Counts the session's pages, including those without issues, while total_warnings is the sum of
  // the entries' counts.
  summary["total_pages"] = pages.size();
  summary["total_warnings"] = total;
  summary["aggregated_warnings"] = collect_aggregated_warnings(std::move(aggregates));
  return summary;
}

OutputStatus write_jsonl(const SessionPages& pages, const std::string& path,
                         const OutputOptions& options) {
  return write_lines(pages, path, options,
                     [&](const PageObject& page, const PageWithOutputs&, TextSink& out) {
                       write_jsonl_page_record(page, options, out);
                     });
}

OutputStatus write_jsonl_summary(const SessionPages& pages, const std::string& path,
                                 const OutputOptions& options) {
  return write_lines(pages, path, options,
                     [&](const PageObject& page, const PageWithOutputs& entry, TextSink& out) {
                       write_jsonl_summary_record(page, entry, options, out);
                     });
}

}  // namespace tarvelin::output
