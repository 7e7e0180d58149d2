/*
 * Counts the words of the session's page titles in one pass, then sorts, cuts and writes them as a
 * JSON array. During the pass `items` holds the counts and `position` maps each word to its index
 * there, so the two must grow together. `out` is assigned only once the pass has succeeded.
 */
#include "quarnel/output/generators/word_cloud.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json/json_text_writer.h"
#include "base/unicode.h"
#include "quarnel/output/generators/page_metadata.h"

namespace tarvelin::output {
namespace {

constexpr std::size_t kMaxWords = 100;
// In UTF-8 bytes: four ASCII letters, or two letters of three bytes each.
constexpr std::size_t kMinWordBytes = 4;

struct WordCloudItem {
  std::string text;
  std::uint64_t value;
};

}  // namespace

OutputStatus generate_word_cloud(const SessionPages& pages, std::string& out) {
  std::vector<WordCloudItem> items;
  std::unordered_map<std::string, std::size_t> position;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    const std::optional<std::string> title = extract_page_title(entry.page);
    if (!title) return OutputStatus::success();
    for (const std::string_view piece : base::split_white_space(*title)) {
      std::string word = base::to_lower(base::retain_alphanumeric(piece));
      // The length is tested after filtering: "a-b-c" becomes "abc", 3 bytes, and is dropped.
      if (word.size() < kMinWordBytes) continue;
      // The index offered is the one the push_back below will fill; a repeated word gets its
      // earlier index back instead.
      const auto [slot, added] = position.try_emplace(std::move(word), items.size());
      if (added) {
        items.push_back({slot->first, 1});
      } else {
        ++items[slot->second].value;
      }
    }
    return OutputStatus::success();
  });
  if (!status) return status;

  // Sorting moves the items, so the indices in `position` are stale from here on.
  std::stable_sort(items.begin(), items.end(), [](const WordCloudItem& a, const WordCloudItem& b) {
    return a.value > b.value;
  });
  if (items.size() > kMaxWords) items.resize(kMaxWords);

  JsonTextWriter writer(JsonLayout::kIndented);
  writer.begin_array();
  for (const WordCloudItem& item : items) {
    writer.begin_object();
    writer.member("text");
    writer.string_value(item.text);
    writer.member("value");
    writer.uint_value(item.value);
    writer.end_object();
  }
  writer.end_array();
  out = std::move(writer).text();
  return OutputStatus::success();
}

}  // namespace tarvelin::output
