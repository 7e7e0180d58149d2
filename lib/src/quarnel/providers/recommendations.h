// Turning a model's text into a list of recommendations: a JSON array of strings as it is,
// anything else by its bullet lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// The lines of a text, split at line feeds, handed out one at a time.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) noexcept : rest_(text), done_(text.empty()) {}
  // The next line without its line feed; none when the text is used up.
  std::optional<std::string_view> next() noexcept;

 private:
  std::string_view rest_;
  bool done_;
};

// Takes lines until one, trimmed of Unicode white space, starts with "-" or "*", and returns
// that line without its leading "-" characters, then its leading "*" characters, then white
// space at both ends. None when the lines are used up.
std::optional<std::string> next_bullet_line(LineCursor& lines);

// Every bullet entry of the text in order; empty and repeated entries are kept.
std::vector<std::string> extract_bullet_recommendations(std::string_view text);

// The text read as a JSON array of strings (blanks around it allowed), even an empty one;
// otherwise its bullet entries.
std::vector<std::string> recommendations_from_text(std::string_view model_text);

}  // namespace tarvelin
