/*
 * Keeps submitted lines and a position among them, where -1 stands for the line being typed. With
 * entries "a", "b" and "dr" typed, Up gives "b", then "a"; Down gives "b", then "dr" again.
 */
#include "core/prompt_history.h"

namespace tarvelin::gui {

void PromptHistory::AddToHistory(const std::string& line) {
  if (line.empty()) return;
  if (history_.empty() || history_.back() != line) history_.push_back(line);
  history_index_ = -1;
  saved_line_.clear();
}

void PromptHistory::BeginBrowsing(const std::string& current_line) {
  // Only the first step saves the line; later ones would overwrite it with a history entry.
  if (history_index_ == -1) saved_line_ = current_line;
}

std::optional<std::string> PromptHistory::NavigateUp(const std::string& current_line) {
  if (history_.empty()) return std::nullopt;
  BeginBrowsing(current_line);
  // Already at the oldest entry: the position stays.
  if (history_index_ == 0) return std::nullopt;
  history_index_ =
      history_index_ == -1 ? static_cast<int>(history_.size()) - 1 : history_index_ - 1;
  return history_[history_index_];
}

std::optional<std::string> PromptHistory::NavigateDown(const std::string& current_line) {
  if (history_.empty()) return std::nullopt;
  BeginBrowsing(current_line);
  if (history_index_ == -1) return std::nullopt;
  if (history_index_ < static_cast<int>(history_.size()) - 1) {
    ++history_index_;
    return history_[history_index_];
  }
  history_index_ = -1;
  return saved_line_;
}

}  // namespace tarvelin::gui
