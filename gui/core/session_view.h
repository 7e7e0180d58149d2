// What the session logic needs of the main window: the output view's text, its scroll line,
// which of the session area and the placeholder shows, the sessions list, and a yes-or-no
// question to the user.
#pragma once

#include <string>
#include <vector>

#include "core/session_store.h"
#include "core/text_run.h"

namespace tarvelin::gui {

class SessionView {
 public:
  virtual ~SessionView() = default;
  // The view's text, with everything posted to it so far.
  virtual std::vector<TextRun> TranscriptRuns() = 0;
  // Replaces the view's text (no runs: empties it) and puts the caret at its end.
  virtual void ShowTranscript(const std::vector<TextRun>& runs) = 0;
  virtual int FirstVisibleLine() = 0;
  // Makes `line` the first visible line once the text is laid out.
  virtual void RestoreScroll(int line) = 0;
  // With a session active the output view and the prompt show; without, the placeholder.
  virtual void ShowSessionArea(bool session_active) = 0;
  // The sessions list, when the window has one.
  virtual void ShowSessions(const std::vector<SessionRecord>& sessions,
                            const std::string& active_id) = 0;
  virtual void FocusInput() = 0;
  // Asks the user the question; true for yes.
  virtual bool Confirm(const std::string& question) = 0;
};

}  // namespace tarvelin::gui
