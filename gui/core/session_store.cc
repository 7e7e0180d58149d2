/*
 * Keeps the session list in memory and mirrors it to sessions.json: the constructor loads the file
 * once, and the changing methods end by rewriting it whole through Save. Callers get copies of
 * records, edit them and hand them back to UpdateSession, which finds the stored one by id.
 * Transcripts live in files of their own, reached through TranscriptPath, so that saving the list
 * never touches them. A file that cannot be read goes through KeepSessionsFileAside, whose outcome
 * decides whether Save may write again.
 */
#include "core/session_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/program_files.h"
#include "core/program_folders.h"
#include "core/rtf_codec.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

// Sessions hold crawl history and configuration overrides with protected keys: the user's own.
constexpr mode_t kSessionFileMode = 0600;

// A missing key gives an empty text. A value of another type, or an element that is not an object,
// throws a Json::exception, so calls belong inside a try block as in ImportCrawls and Load.
std::string Text(const Json& object, const char* key) { return object.value(key, std::string()); }

}  // namespace

std::string DeleteSessionQuestion(const SessionRecord& record) {
  std::string question = "Delete \"" + record.displayName + "\"?";
  if (!record.crawlSessionId.empty()) {
    question += "\n\nIts stored crawl (" + record.crawlSessionId +
                ") will be deleted from the crawl database too.";
  }
  return question;
}

SessionStore::SessionStore(OutputSink& out, const Clock& clock, IdSource& ids)
    : out_(out), clock_(clock), ids_(ids), folder_(GetSessionsFolder()) {
  // When the folder exists this fails with EEXIST and leaves it as it is, its mode included.
  mkdir(folder_.c_str(), 0700);
  Load();
}

// Gives a copy, so it stays valid when the list changes, but edits to it count only once they are
// passed to UpdateSession.
std::optional<SessionRecord> SessionStore::FindSession(const std::string& id) const {
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&id](const SessionRecord& record) { return record.id == id; });
  if (found == sessions_.end()) return std::nullopt;
  return *found;
}

std::string SessionStore::CreateSession(const std::string& display_name) {
  SessionRecord record;
  record.id = ids_.NewSessionId();
  record.displayName = display_name;
  record.createdAt = NowLocalIso(clock_);
  record.updatedAt = record.createdAt;
  // Copied rather than moved, since record.id is read again below.
  sessions_.insert(sessions_.begin(), record);
  active_session_id_ = record.id;
  Save();
  return record.id;
}

void SessionStore::DeleteSession(const std::string& id) {
  if (const std::optional<std::string> path = TranscriptPath(id)) unlink(path->c_str());
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&id](const SessionRecord& record) { return record.id == id; });
  if (found != sessions_.end()) sessions_.erase(found);
  // Without this the active id would name a session that is gone. Choosing a successor is left to
  // the caller.
  if (active_session_id_ == id) active_session_id_.clear();
  Save();
}

void SessionStore::UpdateSession(const std::string& id, const SessionRecord& record) {
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&id](const SessionRecord& stored) { return stored.id == id; });
  if (found == sessions_.end()) return;
  // The fields are taken one by one. crawlSessionId is left out, so a caller that writes back a
  // copy taken earlier does not undo what RecordCrawl has stored since.
  found->displayName = record.displayName;
  found->startUrl = record.startUrl;
  found->exportType = record.exportType;
  found->exportPath = record.exportPath;
  found->overrideConfig = record.overrideConfig;
  found->scrollY = record.scrollY;
  found->updatedAt = NowLocalIso(clock_);
  Save();
}

void SessionStore::SetActiveSession(const std::string& id) {
  active_session_id_ = id;
  Save();
}

// A crawl is imported once: afterwards it is known, whether or not its session is kept.
void SessionStore::ImportCrawls(const std::string& crawl_list_json) {
  // An empty list returns before imported_ is set, so it does not count as an import.
  if (crawl_list_json.empty() || crawl_list_json == "[]") return;
  std::vector<SessionRecord> imported;
  try {
    const Json crawls = Json::parse(crawl_list_json);
    if (!crawls.is_array()) return;
    // Holds the crawls to skip: those known from before, those of present sessions and, as the
    // loop goes on, those already taken from this list, so a crawl listed twice gives one session.
    std::set<std::string> held = known_crawls_;
    for (const SessionRecord& record : sessions_) held.insert(record.crawlSessionId);
    for (const Json& entry : crawls) {
      SessionRecord record;
      record.crawlSessionId = Text(entry, "crawl_session_id");
      if (record.crawlSessionId.empty() || held.contains(record.crawlSessionId)) continue;
      held.insert(record.crawlSessionId);
      record.startUrl = Text(entry, "start_url");
      record.displayName = record.startUrl.empty() ? record.crawlSessionId : record.startUrl;
      record.createdAt =
          entry.contains("start_time") ? Text(entry, "start_time") : NowLocalIso(clock_);
      record.updatedAt = record.createdAt;
      imported.push_back(std::move(record));
    }
  } catch (const Json::exception&) {
    // The records were gathered aside, so a bad tenth entry also discards the nine before it and
    // leaves the store unchanged.
    return;
  }
  for (SessionRecord& record : imported) {
    record.id = ids_.NewSessionId();
    // The crawl id has to be copied here before the record is moved into the list on the next
    // line.
    known_crawls_.insert(record.crawlSessionId);
    sessions_.push_back(std::move(record));
  }
  // The first list that parses is saved even if it brought nothing new, because imported_ changes
  // then. Later ones without news cause no write.
  if (imported.empty() && imported_) return;
  imported_ = true;
  Save();
}

void SessionStore::RecordCrawl(const std::string& id, const std::string& crawl_session_id,
                               bool stored_pages) {
  if (crawl_session_id.empty()) return;
  // Noted before the session is looked up, so that a crawl whose session was deleted while it ran
  // is not imported later.
  known_crawls_.insert(crawl_session_id);
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&id](const SessionRecord& stored) { return stored.id == id; });
  // A crawl that stored no page leaves the session with the crawl it stood for before.
  if (found != sessions_.end() && stored_pages) found->crawlSessionId = crawl_session_id;
  Save();
}

std::optional<std::string> SessionStore::TranscriptPath(const std::string& id) const {
  // The id becomes part of a file name, so a text such as "../x" from an edited sessions.json must
  // give no path. Loading, saving and deleting a transcript all rely on this check.
  if (!IsValidSessionId(id)) return std::nullopt;
  return folder_ + "/" + id + ".rtf";
}

std::vector<TextRun> SessionStore::LoadTranscript(const std::string& id) {
  const std::optional<std::string> path = TranscriptPath(id);
  if (!path) return {};
  const FileContents file = ReadWholeFile(*path);
  if (file.status == FileContents::Status::kUnreadable) {
    if (const std::optional<std::string> aside = KeepAside(*path, clock_)) {
      out_.post(OutputMessage{
          {"Warning: ", kWarningColor},
          {"The transcript " + *path + " could not be read (" + file.error + "). It was kept as " +
               *aside + ", and the session's output starts afresh.\n\n",
           std::nullopt}});
    }
    return {};
  }
  if (file.status != FileContents::Status::kRead) return {};
  return ReadRtf(file.bytes);
}

void SessionStore::SaveTranscript(const std::string& id, const std::vector<TextRun>& runs) {
  // An empty id means that no session is active, so there is nothing to save for.
  if (id.empty()) return;
  if (const std::optional<std::string> path = TranscriptPath(id)) {
    WriteFileAtomically(*path, WriteRtf(runs), kSessionFileMode);
  }
  const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                  [&id](const SessionRecord& stored) { return stored.id == id; });
  if (found == sessions_.end()) return;
  found->updatedAt = NowLocalIso(clock_);
  Save();
}

// A damaged file empties the list and the active id but keeps `imported` as far as it was
// read, so that a file that failed in its records does not bring a second import.
void SessionStore::Load() {
  const FileContents file = ReadWholeFile(SessionsFile());
  // No file yet, as on a first run: the members keep their initial values.
  if (file.status == FileContents::Status::kMissing) return;
  if (file.status == FileContents::Status::kUnreadable) {
    KeepSessionsFileAside("it cannot be read: " + file.error);
    return;
  }
  try {
    const Json root = Json::parse(file.bytes);
    // These three go straight into the members while the records are gathered in `loaded`. A
    // failure in a record therefore keeps the known crawls as well, and crawls of lost sessions
    // are not imported again.
    active_session_id_ = Text(root, "activeSessionId");
    imported_ = root.value("imported", false);
    known_crawls_ = root.value("knownCrawlIds", std::set<std::string>());
    std::vector<SessionRecord> loaded;
    // A missing "sessions" key, or one that is not an array, counts as an empty list and not as
    // damage.
    if (const auto sessions = root.find("sessions");
        sessions != root.end() && sessions->is_array()) {
      for (const Json& element : *sessions) {
        SessionRecord record;
        record.id = Text(element, "id");
        record.displayName = Text(element, "displayName");
        record.startUrl = Text(element, "startUrl");
        record.exportType = Text(element, "exportType");
        record.exportPath = Text(element, "exportPath");
        record.crawlSessionId = Text(element, "crawlSessionId");
        record.overrideConfig = Text(element, "overrideConfig");
        record.scrollY = element.value("scrollY", 0);
        record.createdAt = Text(element, "createdAt");
        record.updatedAt = Text(element, "updatedAt");
        // The empty id is reserved for "no session active", so a record without an id is dropped.
        if (!record.id.empty()) loaded.push_back(std::move(record));
      }
    }
    sessions_ = std::move(loaded);
  } catch (const Json::exception& error) {
    sessions_.clear();
    active_session_id_.clear();
    KeepSessionsFileAside(error.what());
  }
}

void SessionStore::KeepSessionsFileAside(const std::string& reason) {
  if (const std::optional<std::string> aside = KeepAside(SessionsFile(), clock_)) {
    out_.post(
        OutputMessage{{"Warning: ", kWarningColor},
                      {"The sessions file " + SessionsFile() + " could not be read (" + reason +
                           "). It was kept as " + *aside + ", and the sessions start afresh.\n\n",
                       std::nullopt}});
    return;
  }
  // From here on Save does nothing. The sessions still work in memory, and the file keeps its
  // content.
  file_blocked_ = true;
  out_.post(OutputMessage{{"Error: ", kErrorColor},
                          {"The sessions file " + SessionsFile() + " could not be read (" + reason +
                               ") nor renamed aside. Changes to the sessions are not saved while "
                               "the program runs.\n\n",
                           std::nullopt}});
}

void SessionStore::Save() {
  if (file_blocked_) return;
  Json sessions = Json::array();
  for (const SessionRecord& record : sessions_) {
    // A braced list made up of pairs that start with a text becomes a JSON object. One entry of
    // another shape would turn the whole list into an array, which Load could not read back.
    sessions.push_back(Json{
        {"crawlSessionId", record.crawlSessionId},
        {"createdAt", record.createdAt},
        {"displayName", record.displayName},
        {"exportPath", record.exportPath},
        {"exportType", record.exportType},
        {"id", record.id},
        {"overrideConfig", record.overrideConfig},
        {"scrollY", record.scrollY},
        {"startUrl", record.startUrl},
        {"updatedAt", record.updatedAt},
    });
  }
  const Json root{{"activeSessionId", active_session_id_},
                  {"imported", imported_},
                  {"knownCrawlIds", known_crawls_},
                  {"sessions", sessions}};
  // Text that is not valid UTF-8 (a hand-edited name) is written with U+FFFD in its place
  // rather than failing the whole save.
  WriteFileAtomically(SessionsFile(), root.dump(2, ' ', false, Json::error_handler_t::replace),
                      kSessionFileMode);
}

}  // namespace tarvelin::gui
