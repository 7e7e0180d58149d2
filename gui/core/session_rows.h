// What the sessions sidebar shows for its rows and what an inline rename hands on; free of
// widgets so that the rules are tested headlessly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session_store.h"

namespace tarvelin::gui {

// The three lines of an expanded row: the name, the start URL (or "No analysis started") and
// "Updated " with the stored update time as it is (or "Just created").
struct SessionRowTexts {
  std::string title;
  std::string detail;
  std::string updated;
};
SessionRowTexts SessionRowTextsOf(const SessionRecord& record);

// The first row whose id equals `active_id` byte for byte; none when no row does.
std::optional<int> ActiveSessionRow(const std::vector<SessionRecord>& sessions,
                                    std::string_view active_id);

// The name a rename hands on: only a committed, non-empty text that differs from the shown
// name (compared exactly, without trimming) renames the session.
std::optional<std::string> RenamedName(bool committed, const std::string& typed,
                                       const std::string& shown);

}  // namespace tarvelin::gui
