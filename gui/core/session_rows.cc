/*
 * Derives the sidebar's row texts, the active row's index and the outcome of an inline rename from
 * plain values, without state of its own.
 */
#include "core/session_rows.h"

namespace tarvelin::gui {

SessionRowTexts SessionRowTextsOf(const SessionRecord& record) {
  return SessionRowTexts{
      .title = record.displayName,
      .detail = record.startUrl.empty() ? "No analysis started" : record.startUrl,
      .updated = record.updatedAt.empty() ? "Just created" : "Updated " + record.updatedAt,
  };
}

std::optional<int> ActiveSessionRow(const std::vector<SessionRecord>& sessions,
                                    std::string_view active_id) {
  for (size_t row = 0; row < sessions.size(); ++row) {
    if (sessions[row].id == active_id) return static_cast<int>(row);
  }
  return std::nullopt;
}

std::optional<std::string> RenamedName(bool committed, const std::string& typed,
                                       const std::string& shown) {
  // Typing "A " over "A" gives a new name, while a cancelled edit, an empty text or an unchanged
  // one gives none.
  if (!committed || typed.empty() || typed == shown) return std::nullopt;
  return typed;
}

}  // namespace tarvelin::gui
