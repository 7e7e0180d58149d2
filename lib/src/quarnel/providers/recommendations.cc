/*
 * Gets recommendations out of model text with a strict JSON read first and a line scan only when
 * that fails. The scan pulls lines through one LineCursor, which carries the position from call to
 * call.
 */
#include "quarnel/providers/recommendations.h"

#include "base/unicode.h"
#include "quarnel/providers/provider_replies.h"

namespace tarvelin {

std::optional<std::string_view> LineCursor::next() noexcept {
  if (done_) return std::nullopt;
  const auto end = rest_.find('\n');
  if (end == std::string_view::npos) {
    // `rest_` is not shortened on this path, so without the flag the same last line would come
    // back forever.
    done_ = true;
    return rest_;
  }
  const std::string_view line = rest_.substr(0, end);
  rest_.remove_prefix(end + 1);
  // A final line feed ends the last line; it does not start an empty one.
  done_ = rest_.empty();
  return line;
}

std::optional<std::string> next_bullet_line(LineCursor& lines) {
  while (const auto line = lines.next()) {
    std::string_view entry = base::trim_white_space(*line);
    if (!entry.starts_with('-') && !entry.starts_with('*')) continue;
    while (entry.starts_with('-')) entry.remove_prefix(1);
    while (entry.starts_with('*')) entry.remove_prefix(1);
    // "-- a" gives "a", "**b** c" gives "b** c", and a bare "---" gives an empty entry.
    return std::string(base::trim_white_space(entry));
  }
  return std::nullopt;
}

std::vector<std::string> extract_bullet_recommendations(std::string_view text) {
  std::vector<std::string> entries;
  LineCursor lines(text);
  while (auto entry = next_bullet_line(lines)) entries.push_back(std::move(*entry));
  return entries;
}

std::vector<std::string> recommendations_from_text(std::string_view model_text) {
  if (auto list = read_string_list(model_text)) return std::move(*list);
  return extract_bullet_recommendations(model_text);
}

}  // namespace tarvelin
