/*
 * Keeps three parties in step as sessions change: the store, the view and the command processor,
 * which may be absent. Leaving a session saves its transcript and scroll line under the active id;
 * entering one shows its transcript, applies its override and tells the processor its id and
 * crawl. The store's active id must therefore change between the two. Settings changed by commands
 * or forms flow back from the processor into the session's record, and the handlers finish by
 * redrawing the list.
 */
#include "core/session_switcher.h"

#include "core/config_text.h"
#include "core/session_settings.h"
#include "core/shown_text.h"
#include "core/start_hint.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

SessionSwitcher::SessionSwitcher(SessionStore& store, SessionView& view, OutputSink& out)
    : store_(store), view_(view), out_(out) {}

void SessionSwitcher::AttachProcessor(CommandProcessor* processor) {
  processor_ = processor;
  // Imported before the list is tested for emptiness, so that stored crawls give the sessions to
  // open and a new one is created only when there are none.
  if (processor_ != nullptr) store_.ImportCrawls(processor_->ListCrawlsJson());
  bool created = false;
  // True for an empty active id and for one whose session no longer exists.
  if (!store_.FindSession(store_.activeSessionId())) {
    const std::vector<SessionRecord> sessions = store_.GetSessions();
    if (sessions.empty()) {
      store_.CreateSession(std::string(kNewAnalysisName));
      created = true;
    } else {
      store_.SetActiveSession(sessions.front().id);
    }
  }
  Enter(store_.activeSessionId());
  RefreshSessionView();
  if (created) PrintStartHint(out_);
}

// Does not set the store's active id: callers do that first.
void SessionSwitcher::Enter(const std::string& id) {
  view_.ShowTranscript(store_.LoadTranscript(id));
  const std::optional<SessionRecord> record = store_.FindSession(id);
  // The saved line refers to the transcript, so the runs have to be shown before the scroll
  // position is restored.
  if (record && record->scrollY > 0) view_.RestoreScroll(record->scrollY);
  // Applied even when empty, so that the settings of the session left behind do not carry over.
  ApplyOverride(record ? record->overrideConfig : std::string());
  if (processor_ != nullptr) {
    processor_->SetActiveSession(id, record ? record->crawlSessionId : std::string());
  }
}

void SessionSwitcher::ApplyOverride(const std::string& override_text) {
  if (processor_ != nullptr) processor_->ApplySessionOverride(override_text);
}

void SessionSwitcher::StoreSessionSettings() {
  if (processor_ == nullptr) return;
  const std::string& id = store_.activeSessionId();
  std::optional<SessionRecord> record = store_.FindSession(id);
  const std::string own = processor_->SessionOverride();
  // Without a difference nothing is written, and the session's update time stays as it was.
  if (!record || record->overrideConfig == own) return;
  record->overrideConfig = own;
  store_.UpdateSession(id, *record);
}

void SessionSwitcher::NewAnalysis() {
  // Has to run before CreateSession, which makes the new session active: the output would
  // otherwise be saved under the new id.
  SaveTranscript();
  const std::string id = store_.CreateSession(std::string(kNewAnalysisName));
  view_.ShowTranscript({});
  ApplyOverride({});
  if (processor_ != nullptr) processor_->SetActiveSession(id, {});
  RefreshSessionView();
  PrintStartHint(out_);
  view_.FocusInput();
}

void SessionSwitcher::SwitchSession(const std::string& id) {
  if (id == store_.activeSessionId()) return;
  SaveTranscript();
  // Needed for an empty id, where Enter does not run to replace the shown output.
  view_.ShowTranscript({});
  store_.SetActiveSession(id);
  if (!id.empty()) {
    Enter(id);
  } else {
    ApplyOverride({});
    if (processor_ != nullptr) processor_->SetActiveSession({}, {});
  }
  RefreshSessionView();
}

void SessionSwitcher::DeleteSession(const std::string& id) {
  const std::optional<SessionRecord> record = store_.FindSession(id);
  if (!record || !view_.Confirm(DeleteSessionQuestion(*record))) return;
  // Read now, because the store clears the active id when it deletes that session.
  const bool was_active = id == store_.activeSessionId();
  if (!record->crawlSessionId.empty() && processor_ != nullptr) {
    processor_->DeleteCrawlSession(record->crawlSessionId);
  }
  store_.DeleteSession(id);
  // The shown output belonged to the deleted session, so it is dropped unsaved. Deleting the
  // active A from A, B, C enters B.
  if (was_active) {
    view_.ShowTranscript({});
    const std::vector<SessionRecord> remaining = store_.GetSessions();
    if (remaining.empty()) {
      store_.SetActiveSession({});
      ApplyOverride({});
      if (processor_ != nullptr) processor_->SetActiveSession({}, {});
    } else {
      store_.SetActiveSession(remaining.front().id);
      Enter(remaining.front().id);
    }
  }
  RefreshSessionView();
}

void SessionSwitcher::RenameSession(const std::string& id, const std::string& name) {
  std::optional<SessionRecord> record = store_.FindSession(id);
  if (!record) return;
  record->displayName = name;
  store_.UpdateSession(id, *record);
  RefreshSessionView();
}

void SessionSwitcher::OpenSettings(const SettingsForm& form) {
  if (processor_ == nullptr) return;
  // Two clones: `opened` keeps the values from before the form, so that ApplyBaseChanges receives
  // both states.
  const AppConfig opened = processor_->effective_config().Clone();
  AppConfig edited = opened.Clone();
  if (!form(edited) || !processor_->ApplyBaseChanges(opened, edited)) return;
  StoreSessionSettings();
}

void SessionSwitcher::EditSessionSettings(const std::string& id, const SettingsForm& form) {
  std::optional<SessionRecord> record = store_.FindSession(id);
  if (processor_ == nullptr || !record) return;
  const bool active = id == store_.activeSessionId();
  // The active session starts from the settings the processor has in force; another one is rebuilt
  // from its stored text over the base.
  LayeredSettings layered =
      active ? LayeredSettings{processor_->effective_config().Clone(),
                               ConfigKeysIn(processor_->SessionOverride())}
             : LayerSessionSettings(processor_->base_config(), record->overrideConfig, out_);
  AppConfig edited = layered.config.Clone();
  if (!form(edited)) return;
  // Compared with the session's settings, not with the base, so just what the form changed is
  // added. With own keys {a} and a change to b, the stored text holds a and b.
  const std::vector<std::string> changed = DifferingConfigKeys(layered.config, edited);
  if (changed.empty()) return;
  layered.own_keys.insert(changed.begin(), changed.end());
  record->overrideConfig = SessionSettingsText(edited, layered.own_keys, &out_);
  store_.UpdateSession(id, *record);
  if (active) ApplyOverride(record->overrideConfig);
  RefreshSessionView();
}

void SessionSwitcher::CommandFinished(const std::string& last_command) {
  // Comes before the record is copied below: an earlier copy would carry the old override, and
  // UpdateSession would write it back.
  StoreSessionSettings();
  // The line as the processor read it: "crawl" typed with a blank or an invisible character
  // around it ran as a crawl all the same.
  if (processor_ != nullptr && ToLower(ShownLine(last_command)).starts_with("crawl")) {
    const std::string& url = processor_->effective_config().url;
    const std::string& id = store_.activeSessionId();
    std::optional<SessionRecord> record = store_.FindSession(id);
    // A session the user named "Shop" takes the new start URL but keeps its name; one still called
    // kNewAnalysisName is named after the URL.
    if (!url.empty() && record &&
        (record->startUrl != url || record->displayName == kNewAnalysisName)) {
      record->startUrl = url;
      if (record->displayName.empty() || record->displayName == kNewAnalysisName) {
        record->displayName = url;
      }
      store_.UpdateSession(id, *record);
    }
  }
  SaveTranscript();
  RefreshSessionView();
}

void SessionSwitcher::CrawlFinished(const CrawlOutcome& outcome) {
  // An unset page count is treated like 0.
  const bool stored_pages = outcome.stored_pages && *outcome.stored_pages > 0;
  store_.RecordCrawl(outcome.session_id, outcome.crawl_session_id, stored_pages);
  // The user may have switched sessions during the crawl. The store's record is updated by id
  // either way, but the processor is told only if that session is still active.
  if (processor_ != nullptr && stored_pages && outcome.session_id == store_.activeSessionId()) {
    processor_->SetActiveSession(outcome.session_id, outcome.crawl_session_id);
  }
  RefreshSessionView();
}

void SessionSwitcher::SaveTranscript() {
  const std::string id = store_.activeSessionId();
  if (id.empty()) return;
  store_.SaveTranscript(id, view_.TranscriptRuns());
  const int line = view_.FirstVisibleLine();
  std::optional<SessionRecord> record = store_.FindSession(id);
  // Skips a second write of sessions.json when the view has not scrolled since the last save.
  if (record && record->scrollY != line) {
    record->scrollY = line;
    store_.UpdateSession(id, *record);
  }
}

void SessionSwitcher::RefreshSessionView() {
  view_.ShowSessions(store_.GetSessions(), store_.activeSessionId());
  view_.ShowSessionArea(!store_.activeSessionId().empty());
}

std::optional<std::string> SessionSwitcher::SessionIdAt(int index) const {
  const std::vector<SessionRecord> sessions = store_.GetSessions();
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (index < 0 || static_cast<size_t>(index) >= sessions.size()) return std::nullopt;
  return sessions[static_cast<size_t>(index)].id;
}

}  // namespace tarvelin::gui
