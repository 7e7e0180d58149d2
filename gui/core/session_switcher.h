// The main window's side of analysis sessions: creating, switching, renaming and deleting them,
// saving and loading their transcripts, and applying their configuration overrides.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/app_config.h"
#include "core/command_processor.h"
#include "core/output_sink.h"
#include "core/session_store.h"
#include "core/session_view.h"

namespace tarvelin::gui {

// The name of a session made by "New Analysis" until a crawl names it.
inline constexpr std::string_view kNewAnalysisName = "New Analysis";

// Runs on the window thread, and only while no command runs (the window defers its calls until
// the command has finished): it replaces the processor's configurations, which a command uses.
class SessionSwitcher {
 public:
  // A settings form run on a configuration: true when the user accepted its changes.
  using SettingsForm = std::function<bool(AppConfig&)>;

  SessionSwitcher(SessionStore& store, SessionView& view, OutputSink& out);

  // Imports the stored crawls once, makes sure a session is active (the first one, or a new one
  // when there is none, so that the prompt shows from the start), shows its transcript and
  // applies its override.
  void AttachProcessor(CommandProcessor* processor);

  void NewAnalysis();
  void SwitchSession(const std::string& id);
  // Asks first (naming the stored crawl when the session has one), then deletes the session and
  // the stored crawl it stands for; a deleted active session gives way to the first remaining
  // one.
  void DeleteSession(const std::string& id);
  void RenameSession(const std::string& id, const std::string& name);
  // The global settings: the form edits the base configuration; on acceptance it is written to
  // the configuration file and the active session's override is laid over it again.
  void OpenSettings(const SettingsForm& form);
  // One session's settings: the form edits the base with the session's override; on acceptance
  // the whole result becomes the session's override.
  void EditSessionSettings(const std::string& id, const SettingsForm& form);

  // A command has finished: a crawl names the session after its URL (while it has its first
  // name) and sets its start URL; the transcript is saved.
  void CommandFinished(const std::string& last_command);
  void CrawlFinished() { RefreshSessionView(); }
  // Saves the active session's transcript and first visible line.
  void SaveTranscript();
  void RefreshSessionView();

  // The id of the session at `index` of the list, for the sessions list's messages.
  std::optional<std::string> SessionIdAt(int index) const;

 private:
  // Loads the session's transcript into the view and lays its override over the base.
  void Enter(const std::string& id);
  void ApplyOverride(const std::string& override_text);

  SessionStore& store_;
  SessionView& view_;
  OutputSink& out_;
  CommandProcessor* processor_ = nullptr;
};

}  // namespace tarvelin::gui
