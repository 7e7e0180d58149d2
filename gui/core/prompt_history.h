// The prompt's history of submitted lines, walked with Up and Down.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvelin::gui {

// Kept for the life of the window, not stored. While the user browses, the half-typed line is
// kept aside and comes back when Down walks past the newest entry.
class PromptHistory {
 public:
  // Appends the line unless it is empty or equals the newest entry; ends any browsing.
  void AddToHistory(const std::string& line);

  // The text the line takes after Up or Down, given its current text; none when it stays.
  std::optional<std::string> NavigateUp(const std::string& current_line);
  std::optional<std::string> NavigateDown(const std::string& current_line);

  const std::vector<std::string>& entries() const { return history_; }

 private:
  void BeginBrowsing(const std::string& current_line);

  std::vector<std::string> history_;  // oldest first
  int history_index_ = -1;            // the entry shown; -1 when not browsing
  std::string saved_line_;
};

}  // namespace tarvelin::gui
