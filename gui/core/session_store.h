// The analysis sessions: each has a name, an optional start URL and stored crawl, an optional
// configuration override and a transcript of the output view. They are kept in sessions.json
// with one RTF transcript per session, in the sessions folder of the program folder.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/id_source.h"
#include "core/output_sink.h"
#include "core/text_run.h"

namespace tarvelin::gui {

// All texts UTF-8; an empty text means "not set".
struct SessionRecord {
  std::string id;           // 32 lower-case hex digits; names the transcript file
  std::string displayName;  // the name in the sessions list
  std::string startUrl;
  std::string exportType;  // kept and written back; nothing fills it
  std::string exportPath;  // kept and written back; nothing fills it
  std::string createdAt;   // local time "%Y-%m-%dT%H:%M:%S", or an imported crawl's start time
  std::string updatedAt;
  std::string crawlSessionId;  // the stored crawl the session stands for (imported sessions)
  std::string overrideConfig;  // configuration text laid over the base while it is active
  std::int32_t scrollY = 0;    // the view's first visible line at the last transcript save
  bool operator==(const SessionRecord&) const = default;
};

// The question to ask before a session is deleted: it names the session and, when it stands for
// a stored crawl, says that the crawl's data goes from the crawl database too.
std::string DeleteSessionQuestion(const SessionRecord& record);

// Used on the window thread only. Every change to the list, the active id or the known crawls is
// saved at once.
// A sessions.json that cannot be read is renamed aside (and reported to `out`) before a new one
// is written; one that cannot be renamed is not written over while the program runs. An id that
// is not 32 lower-case hex digits names no file: such a record keeps no transcript.
class SessionStore {
 public:
  // The sessions folder of the program folder, created when missing; then Load.
  SessionStore(OutputSink& out, const Clock& clock, IdSource& ids);
  SessionStore(const SessionStore&) = delete;
  SessionStore& operator=(const SessionStore&) = delete;

  std::vector<SessionRecord> GetSessions() const { return sessions_; }
  const std::string& activeSessionId() const { return active_session_id_; }
  bool imported() const { return imported_; }
  const std::string& folder() const { return folder_; }

  std::optional<SessionRecord> FindSession(const std::string& id) const;
  // A new session named `display_name`, first in the list and active; its id.
  std::string CreateSession(const std::string& display_name);
  // Removes the session and its transcript file (the stored crawl is the caller's business).
  void DeleteSession(const std::string& id);
  // Takes the record's editable fields (name, start URL, export type and path, override,
  // scroll line); id, creation time and crawl stay; stamps the update time.
  void UpdateSession(const std::string& id, const SessionRecord& record);
  // An empty id: no session is active.
  void SetActiveSession(const std::string& id);
  // One session per stored crawl of the library's crawl list that no session holds and that was
  // neither imported nor made in a session before, appended in list order; the active session
  // stays as it is. A list that does not parse imports nothing.
  void ImportCrawls(const std::string& crawl_list_json);
  // A crawl the session `id` started has ended, having stored `crawl_session_id` (empty: none
  // found): that crawl is never imported as a session of its own, and when it stored a page it
  // becomes the crawl the session stands for.
  void RecordCrawl(const std::string& id, const std::string& crawl_session_id, bool stored_pages);
  // Stored crawls that were imported or made in a session.
  const std::set<std::string>& known_crawls() const { return known_crawls_; }

  // The runs of the session's transcript; none for a session without one. A transcript that
  // cannot be read (or is not a regular file) is renamed aside, and reported, so that the next
  // save does not replace it.
  std::vector<TextRun> LoadTranscript(const std::string& id);
  // Writes the transcript and stamps the session's update time.
  void SaveTranscript(const std::string& id, const std::vector<TextRun>& runs);
  // The transcript file of a valid id.
  std::optional<std::string> TranscriptPath(const std::string& id) const;

  void Load();
  void Save();

 private:
  std::string SessionsFile() const { return folder_ + "/sessions.json"; }
  void KeepSessionsFileAside(const std::string& reason);

  OutputSink& out_;
  const Clock& clock_;
  IdSource& ids_;
  std::vector<SessionRecord> sessions_;  // display order: created first, imported appended
  std::string active_session_id_;
  std::string folder_;
  bool imported_ = false;
  std::set<std::string> known_crawls_;
  // sessions.json could be neither read nor renamed aside: it is never written over.
  bool file_blocked_ = false;
};

}  // namespace tarvelin::gui
