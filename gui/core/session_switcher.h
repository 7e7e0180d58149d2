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
#include "core/ui_bridge.h"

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

  // Imports the stored crawls no session holds yet, makes sure a session is active (the one
  // active at the last exit; else the first one, or a new one when there is none, so that the
  // prompt shows from the start), shows its transcript and applies its own settings.
  void AttachProcessor(CommandProcessor* processor);

  void NewAnalysis();
  void SwitchSession(const std::string& id);
  // Asks first (naming the stored crawl when the session has one), then deletes the session and
  // the stored crawl it stands for; a deleted active session gives way to the first remaining
  // one.
  void DeleteSession(const std::string& id);
  void RenameSession(const std::string& id, const std::string& name);
  // The global settings: the form opens on the settings in force; what it changes goes to the
  // base and the configuration file (and is in force in the active session, whose own value
  // for a changed key gives way). Accepted unchanged, nothing changes.
  void OpenSettings(const SettingsForm& form);
  // One session's settings: the form opens on the settings in force for that session; what it
  // changes becomes the session's own. Accepted unchanged, nothing changes.
  void EditSessionSettings(const std::string& id, const SettingsForm& form);

  // A command has finished (the line as typed): what it changed is stored as the session's own
  // settings; a crawl names the session after its URL (while it has its first name) and sets its
  // start URL; the transcript is saved.
  void CommandFinished(const std::string& last_command);
  // A crawl has ended: the crawl it stored becomes the crawl its session stands for (when it
  // stored a page) and is never imported as a session of its own.
  void CrawlFinished(const CrawlOutcome& outcome);
  // Saves the active session's transcript and first visible line.
  void SaveTranscript();
  void RefreshSessionView();

  // The id of the session at `index` of the list, for the sessions list's messages.
  std::optional<std::string> SessionIdAt(int index) const;

 private:
  // Loads the session's transcript into the view and lays its override over the base.
  void Enter(const std::string& id);
  void ApplyOverride(const std::string& override_text);
  // Stores the processor's settings of the active session into its record, when they changed.
  void StoreSessionSettings();

  SessionStore& store_;
  SessionView& view_;
  OutputSink& out_;
  CommandProcessor* processor_ = nullptr;
};

}  // namespace tarvelin::gui
