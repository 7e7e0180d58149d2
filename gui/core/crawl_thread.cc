/*
 * Runs each crawl on a detached thread and counts those still at work. StartCrawl checks a copy of
 * the configuration, raises the count and starts a thread, which goes through CrawlThreads::Run
 * into CrawlThreadMain. There the settings reach the library under a shared lock, the ids of the
 * stored crawls are noted, the blocking crawl runs, and the list is read again to find what it
 * added. The noted ids also let PagesStoredSoFar find a running crawl from another thread. Library
 * functions are looked up by name at run time; when an optional one is absent, its step is
 * skipped.
 */
#include "core/crawl_thread.h"

#include <array>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/console_printer.h"
#include "core/crawl_error_watch.h"
#include "core/crawl_list.h"
#include "core/home_folder_path.h"
#include "core/output_folder.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

// One AI provider as data, so that one loop can serve all of them: pointers to the AppConfig
// members holding its settings, and the names of the library functions that take them. The names
// are plain strings resolved at run time, so a misspelt one still compiles and then behaves like a
// function the library lacks.
struct Provider {
  bool AppConfig::*use;
  std::string AppConfig::*key;
  std::string AppConfig::*model;
  std::string AppConfig::*prompt_file;
  std::string AppConfig::*prompt;
  const char* switch_setter;
  const char* key_setter;
  const char* model_setter;
  const char* prompt_file_setter;
  // Unlike the setters above, this function and the clearer take no CrawlConfig, so what they
  // change is not tied to one crawl.
  const char* prompt_function;
  const char* prompt_clearer;
  // Printed only after prompt_function returned true; it carries its own line break.
  std::string_view prompt_message;
};

// In the order the crawl thread applies them.
constexpr std::array<Provider, 4> kProviders = {{
    {&AppConfig::use_openai_analyzer, &AppConfig::openai_api_key, &AppConfig::openai_model,
     &AppConfig::openai_prompt_file, &AppConfig::openai_prompt, "crawl_config_set_use_openai",
     "crawl_config_set_openai_api_key", "crawl_config_set_openai_model",
     "crawl_config_set_openai_prompt_file", "set_openai_prompt", "clear_openai_prompt",
     "Set custom OpenAI prompt from config\n"},
    {&AppConfig::use_anthropic_analyzer, &AppConfig::anthropic_api_key, &AppConfig::anthropic_model,
     &AppConfig::anthropic_prompt_file, &AppConfig::anthropic_prompt,
     "crawl_config_set_use_anthropic", "crawl_config_set_anthropic_api_key",
     "crawl_config_set_anthropic_model", "crawl_config_set_anthropic_prompt_file",
     "set_anthropic_prompt", "clear_anthropic_prompt", "Set custom Anthropic prompt from config\n"},
    {&AppConfig::use_deepseek_analyzer, &AppConfig::deepseek_api_key, &AppConfig::deepseek_model,
     &AppConfig::deepseek_prompt_file, &AppConfig::deepseek_prompt, "crawl_config_set_use_deepseek",
     "crawl_config_set_deepseek_api_key", "crawl_config_set_deepseek_model",
     "crawl_config_set_deepseek_prompt_file", "set_deepseek_prompt", "clear_deepseek_prompt",
     "Set custom DeepSeek prompt from config\n"},
    {&AppConfig::use_gemini_analyzer, &AppConfig::gemini_api_key, &AppConfig::gemini_model,
     &AppConfig::gemini_prompt_file, &AppConfig::gemini_prompt, "crawl_config_set_use_gemini",
     "crawl_config_set_gemini_api_key", "crawl_config_set_gemini_model",
     "crawl_config_set_gemini_prompt_file", "set_gemini_prompt", "clear_gemini_prompt",
     "Set custom Gemini prompt from config\n"},
}};

// A provider switched on without a key is not passed at all.
bool PassesProvider(const AppConfig& config, const Provider& provider) {
  // The parentheses around the key are needed: without them .empty() would be applied to the
  // member pointer and not to the string it selects.
  return config.*provider.use && !(config.*provider.key).empty();
}

// The paths of a crawl's copy of the configuration as the crawl uses them, each leading "~" read
// as the home folder: the output folder and the prompt file of each provider the crawl passes.
// None when every one could be read; else the first refusal.
std::optional<std::string> ExpandCrawlPaths(AppConfig& config) {
  // The output folder stands first, so its refusal is the one reported when a prompt file would be
  // refused as well.
  std::vector<std::string*> paths = {&config.output_dir};
  for (const Provider& provider : kProviders) {
    // The prompt file of a provider that is left out is not looked at, so an unusable path there
    // does not stop the crawl.
    if (PassesProvider(config, provider)) paths.push_back(&(config.*provider.prompt_file));
  }
  for (std::string* path : paths) {
    UsablePath usable = ExpandHomeFolder(*path);
    // Paths expanded before the refusal stay changed in `config`. StartCrawl returns on a refusal
    // and drops its copy, so a half-expanded configuration goes no further.
    if (!usable.usable()) return std::move(usable.refusal);
    *path = std::move(usable.path);
  }
  return std::nullopt;
}

using SwitchSetter = void(CrawlConfig*, int);
using TextSetter = void(CrawlConfig*, const char*);
using PromptFunction = bool(const char*);
using PromptClearer = void();

// The session ids of the crawl list; none when it cannot be had.
std::optional<std::set<std::string>> StoredCrawlIds(const LibraryBinding& library,
                                                    const std::string& database_path) {
  const std::optional<std::string> text = ListCrawlsText(library, database_path);
  if (!text) return std::nullopt;
  const std::optional<std::vector<CrawlListEntry>> crawls = ParseCrawlList(*text);
  if (!crawls) return std::nullopt;
  // An empty set is a real answer: the list holds no crawl, so whatever appears later is new. None
  // means there is nothing to compare with, and callers must keep the two apart.
  std::set<std::string> ids;
  for (const CrawlListEntry& entry : *crawls) ids.insert(entry.crawl_session_id);
  return ids;
}

// One crawl from set-up to release, on its own thread.
class CrawlThreadMain {
 public:
  using BeforeNote = std::function<void(std::set<std::string>)>;

  // The library, the UI bridge, the mutex and the configuration are kept by reference and must
  // outlive Run; the session id and the callback are taken over.
  CrawlThreadMain(const LibraryBinding& library, OutputSink& out, UiBridge& ui,
                  std::mutex& setup_mutex, const AppConfig& config, std::string session_id,
                  BeforeNote note_before)
      : library_(library),
        printer_(out),
        ui_(ui),
        setup_mutex_(setup_mutex),
        config_(config),
        session_id_(std::move(session_id)),
        note_before_(std::move(note_before)) {}

  void Run();

 private:
  // Steps up to the configured CrawlConfig; null when none could be made.
  CrawlConfig* SetUp(const std::string& database_path);
  // False does not stop the crawl. It goes on with the library's own choice of database, and the
  // result is kept in database_path_set_ for the report.
  bool SetDatabasePath(const std::string& database_path);
  void ConfigureCrawl(CrawlConfig* crawl_config);
  void ConfigureProviders(CrawlConfig* crawl_config);
  // An empty value is not passed, which leaves the setting as crawl_config_new made it.
  void SetText(CrawlConfig* crawl_config, const char* setter, const std::string& value);
  // The crawl this thread stored, found in the crawl list by what it held before.
  void FindStoredCrawl(const std::string& database_path, CrawlOutcome& outcome);
  void ReportOutcome(const CrawlOutcome& outcome, const std::string& database_path);

  const LibraryBinding& library_;
  const ConsolePrinter printer_;
  UiBridge& ui_;
  std::mutex& setup_mutex_;
  const AppConfig& config_;
  // Only copied into the outcome. It is not the crawl_session_id, which is read from the crawl
  // list after the crawl.
  const std::string session_id_;
  const BeforeNote note_before_;
  // The ids listed just before the crawl; none when the list could not be had, and then
  // FindStoredCrawl leaves the outcome as it is.
  std::optional<std::set<std::string>> before_;
  // Written by SetUp and read after the crawl, when it decides whether the list at the expected
  // path says anything about this crawl.
  bool database_path_set_ = false;
};

void CrawlThreadMain::Run() {
  // The `::` is required here: inside its own initializer the plain name would mean the local
  // variable being declared, not the library's function.
  auto crawl_config_new = lookup_as<decltype(::crawl_config_new)>(library_, "crawl_config_new");
  auto crawl_free = lookup_as<decltype(::crawl_free)>(library_, "crawl_free");
  auto crawl = lookup_as<decltype(::crawl)>(library_, "crawl");
  // These three have no fallback, so they are checked before anything else is touched. SetUp looks
  // up crawl_config_new again and calls it without a check, relying on this one.
  if (crawl_config_new == nullptr || crawl_free == nullptr || crawl == nullptr) {
    printer_.print(ConsoleMessage()
                       .error("Critical FFI functions not found in the library. Please update "
                              "libtarvelin_lib.so\n")
                       .plain("Required functions: crawl_config_new, crawl_free, crawl\n\n"));
    return;
  }

  // Register builds its path with the same function, so PagesStoredSoFar looks in the database
  // that this thread asks the library to use.
  const std::string database_path = CrawlDatabasePath(config_.output_dir);
  printer_.plain("Attempting to set database path to: " + database_path + "\n");
  CrawlConfig* crawl_config = SetUp(database_path);
  if (crawl_config == nullptr) return;

  // The ids must be read before the crawl starts, or its own entry would count as an old one and
  // never be found. The callback gets a copy, since FindStoredCrawl still needs before_.
  before_ = StoredCrawlIds(library_, database_path);
  if (before_) note_before_(*before_);
  printer_.plain("Starting crawl...\n\n");
  CrawlOutcome outcome;
  outcome.session_id = session_id_;
  {
    // The watch has to exist before the crawl begins and be asked before the scope ends; the block
    // keeps it to the crawl call alone.
    const CrawlErrorWatch watch;
    crawl(crawl_config);
    outcome.failed = watch.saw_error();
  }
  FindStoredCrawl(database_path, outcome);
  ReportOutcome(outcome, database_path);
  // Last use of the configuration: crawl() has returned and the report needs only the outcome and
  // the path.
  crawl_free(crawl_config);
}

CrawlConfig* CrawlThreadMain::SetUp(const std::string& database_path) {
  // crawl_config_new copies the database path set just before it, and the prompt setters are
  // process-wide: another crawl's set-up in between would mix the two.
  std::lock_guard setup(setup_mutex_);
  // Must come before crawl_config_new, which takes up the path in force at that moment; a path set
  // later would not reach this configuration.
  database_path_set_ = SetDatabasePath(database_path);
  printer_.plain("Creating crawl configuration...\n");
  auto crawl_config_new = lookup_as<decltype(::crawl_config_new)>(library_, "crawl_config_new");
  CrawlConfig* crawl_config = crawl_config_new(config_.url.c_str());
  if (crawl_config == nullptr) {
    printer_.error("Failed to create crawl configuration\n\n");
    return nullptr;
  }
  printer_.plain("Configuring crawl settings...\n");
  // Still under the lock, because ConfigureProviders sets or clears prompts for the whole process.
  // The lock ends with this function, so the crawls themselves can overlap.
  ConfigureCrawl(crawl_config);
  ConfigureProviders(crawl_config);
  return crawl_config;
}

bool CrawlThreadMain::SetDatabasePath(const std::string& database_path) {
  auto set_db_path = lookup_as<decltype(::set_db_path)>(library_, "set_db_path");
  if (set_db_path == nullptr) {
    printer_.print(
        ConsoleMessage()
            .error("set_db_path function not available in the library\n")
            .plain("Database will be created in current working directory\n")
            .note("Update libtarvelin_lib.so to get database path configuration support\n"));
    return false;
  }
  // Turned into a number because the messages below print the result as 1 or 0.
  const int result = set_db_path(database_path.c_str()) ? 1 : 0;
  printer_.plain("set_db_path returned: " + std::to_string(result) + "\n");
  if (result == 1) {
    printer_.success("Database path configured\n");
    return true;
  }
  printer_.print(
      ConsoleMessage()
          .error("Failed to set database path (returned " + std::to_string(result) +
                 "), crawl will use default location in current directory\n")
          .note("You may need to manually move crawl.db from current directory to output "
                "directory\n"));
  return false;
}

void CrawlThreadMain::SetText(CrawlConfig* crawl_config, const char* setter,
                              const std::string& value) {
  if (value.empty()) return;
  // The function type is written out by hand for names held in strings, so the compiler cannot
  // compare it with the library's header as decltype does elsewhere. A new setter used here must
  // take a CrawlConfig* and a C string.
  if (auto set = lookup_as<TextSetter>(library_, setter)) set(crawl_config, value.c_str());
}

void CrawlThreadMain::ConfigureCrawl(CrawlConfig* crawl_config) {
  // Each setting is passed only if its setter exists. A library without it still crawls, with its
  // own value for that setting.
  if (auto set = lookup_as<decltype(::crawl_config_set_concurrent_requests)>(
          library_, "crawl_config_set_concurrent_requests")) {
    set(crawl_config, config_.concurrent_requests);
  }
  if (auto set = lookup_as<decltype(::crawl_config_set_rate_limit)>(
          library_, "crawl_config_set_rate_limit")) {
    set(crawl_config, config_.rate_limit);
  }
  // No limit is expressed by not calling the setter at all, not by passing zero.
  if (config_.max_pages) {
    if (auto set = lookup_as<decltype(::crawl_config_set_max_pages)>(
            library_, "crawl_config_set_max_pages")) {
      // The setter takes an address, so the count is put into a local of exactly the type it
      // points to, which lives until the call has returned.
      const std::uint64_t max_pages = *config_.max_pages;
      set(crawl_config, &max_pages);
    }
  }
  // The semantic switch is passed either way: crawl_config_new takes the process setting as its
  // default, which another host may have left on.
  const std::array<std::pair<const char*, bool>, 4> flags = {{
      {"crawl_config_set_spa", config_.spa},
      {"crawl_config_set_is_sitemap", config_.is_sitemap},
      {"crawl_config_set_disable_external_links", config_.disable_external_links},
      {"crawl_config_set_enable_semantic_analysis", config_.enable_semantic_analysis},
  }};
  // False is passed as 0 and not skipped, unlike an empty text, so each of these switches is
  // stated outright.
  for (const auto& [setter, value] : flags) {
    if (auto set = lookup_as<SwitchSetter>(library_, setter)) set(crawl_config, value ? 1 : 0);
  }
  SetText(crawl_config, "crawl_config_set_locale", config_.locale);
  SetText(crawl_config, "crawl_config_set_user_agent", config_.user_agent);
  SetText(crawl_config, "crawl_config_set_device", config_.device);
  // Tested here as well as in SetText, so that the message appears only when a profile was chosen.
  if (!config_.audit_profile.empty()) {
    SetText(crawl_config, "crawl_config_set_audit_profile", config_.audit_profile);
    printer_.plain("Using audit profile: " + config_.audit_profile + "\n");
  }
  SetText(crawl_config, "crawl_config_set_semantic_query", config_.semantic_query);
  if (auto set = lookup_as<decltype(::crawl_config_set_query_limit)>(
          library_, "crawl_config_set_query_limit")) {
    set(crawl_config, static_cast<std::uint32_t>(config_.query_limit));
  }
}

// The prompt setters are process-wide, so a provider passed without a prompt of its own has the
// prompt of an earlier crawl cleared: a crawl uses the prompt "show config" shows for it.
void CrawlThreadMain::ConfigureProviders(CrawlConfig* crawl_config) {
  for (const Provider& provider : kProviders) {
    if (!PassesProvider(config_, provider)) continue;
    // PassesProvider has already required the switch to be on, so 1 is the only value ever sent.
    if (auto set = lookup_as<SwitchSetter>(library_, provider.switch_setter)) set(crawl_config, 1);
    // Set directly and not through SetText: the key is known to be non-empty here.
    if (auto set = lookup_as<TextSetter>(library_, provider.key_setter)) {
      set(crawl_config, (config_.*provider.key).c_str());
    }
    SetText(crawl_config, provider.model_setter, config_.*provider.model);
    SetText(crawl_config, provider.prompt_file_setter, config_.*provider.prompt_file);
    const std::string& prompt = config_.*provider.prompt;
    if (prompt.empty()) {
      // Clearing happens only for a provider this crawl passes; the prompt of one left out stays
      // as it was.
      if (auto clear = lookup_as<PromptClearer>(library_, provider.prompt_clearer)) clear();
      continue;
    }
    // A missing function and a refused prompt both go without the message, and the crawl continues
    // either way.
    auto set_prompt = lookup_as<PromptFunction>(library_, provider.prompt_function);
    if (set_prompt != nullptr && set_prompt(prompt.c_str()))
      printer_.plain(provider.prompt_message);
  }
}

void CrawlThreadMain::FindStoredCrawl(const std::string& database_path, CrawlOutcome& outcome) {
  // Without the earlier ids a new entry cannot be told from an old one, and without the path set
  // the crawl's data is in another database. stored_pages then stays unset, meaning unknown.
  if (!before_ || !database_path_set_) return;
  const std::optional<std::string> text = ListCrawlsText(library_, database_path);
  if (!text) return;
  const std::optional<std::vector<CrawlListEntry>> crawls = ParseCrawlList(*text);
  if (!crawls) return;
  // With ids {a, b} noted before and a, b, c listed now, c is the crawl; if c has 12 pages,
  // stored_pages becomes 12. If nothing new is listed, the count is 0, which ReportOutcome treats
  // as a failure.
  const CrawlListEntry* stored = NewCrawlOf(*crawls, *before_, config_.url);
  outcome.stored_pages = stored == nullptr ? 0 : stored->total_pages;
  if (stored != nullptr) outcome.crawl_session_id = stored->crawl_session_id;
}

// Success is claimed only for a crawl that logged no failure, whose data went to the database
// of the output folder, and that stored a page.
void CrawlThreadMain::ReportOutcome(const CrawlOutcome& outcome, const std::string& database_path) {
  ConsoleMessage ending;
  ending.plain("\n");
  // An unset count is not zero: a crawl whose list could not be read afterwards is not reported as
  // having stored nothing.
  const bool stored_nothing = outcome.stored_pages && *outcome.stored_pages == 0;
  // The order decides which message is shown when several apply: a logged failure comes before an
  // unset path, and that before an empty result.
  if (outcome.failed) {
    ending.error("Crawl failed: the library reported a CRAWL ERROR (see above)\n\n");
  } else if (!database_path_set_) {
    ending.error(
        "Crawl finished, but its data was not saved to " + database_path +
        ": the database path could not be set, so the library used crawl.db in the current "
        "directory\n\n");
  } else if (stored_nothing) {
    ending.error("Crawl failed: no page was stored in " + database_path +
                 " (the lines above say why)\n\n");
  } else {
    ending.command("Crawl Complete!\n")
        .plain("Crawl data has been saved to: " + database_path + "\n\n");
  }
  printer_.print(ending);
  // Called on the crawl thread, for failed crawls as well as good ones; the bridge must cope with
  // calls from there.
  ui_.crawl_finished(outcome);
  // The same three conditions as above, so the advice on listing and exporting follows only the
  // completion message.
  if (outcome.failed || !database_path_set_ || stored_nothing) return;
  printer_.print(ConsoleMessage()
                     .colored("Next Steps:\n", kHeadingColor)
                     .plain("  1. Use ")
                     .command("list crawls")
                     .plain(" to view all stored crawls\n")
                     .plain("  2. Use ")
                     .command("export <session_id> <type>")
                     .plain(" to generate reports\n")
                     .plain("     (e.g., ")
                     .colored("export <session_id> html-folder", kExampleColor)
                     .plain(")\n\n"));
}

}  // namespace

// All three references are used by the crawl threads, so their objects must outlive this one.
CrawlThreads::CrawlThreads(const LibraryBinding& library, OutputSink& out, UiBridge& ui)
    : library_(library), out_(out), ui_(ui) {}

// Waits without a time limit, because the detached threads use this object's members until their
// last step. A caller that cannot wait that long can ask WaitForAll first.
CrawlThreads::~CrawlThreads() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

bool CrawlThreads::WaitForAll(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns the condition as it stands when the wait ends, so a timeout of zero simply asks
  // whether any crawl is running.
  return idle_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

int CrawlThreads::running() const {
  // The number can be out of date once the lock is released. It includes a crawl from just before
  // its thread is created.
  std::lock_guard lock(mutex_);
  return running_;
}

std::optional<long long> CrawlThreads::PagesStoredSoFar() const {
  // The list is copied under the lock and the databases are read without it, so slow reads do not
  // hold up crawls that start or end meanwhile.
  std::vector<RunningCrawl> crawls;
  {
    std::lock_guard lock(mutex_);
    crawls.assign(crawls_.begin(), crawls_.end());
  }
  long long pages = 0;
  for (const RunningCrawl& crawl : crawls) {
    // One unknown crawl makes the whole sum unknown: a partial sum would look like a complete one.
    // With counts of 30 and 12 the result is 42; with 30 and an unknown it is none. With no crawl
    // registered it is 0.
    if (!crawl.before) return std::nullopt;
    const std::optional<std::string> text = ListCrawlsText(library_, crawl.database_path);
    if (!text) return std::nullopt;
    const std::optional<std::vector<CrawlListEntry>> listed = ParseCrawlList(*text);
    if (!listed) return std::nullopt;
    const CrawlListEntry* running = NewCrawlOf(*listed, *crawl.before, crawl.url);
    if (running == nullptr) return std::nullopt;
    const std::optional<long long> stored =
        CountStoredPages(library_, crawl.database_path, running->crawl_session_id);
    if (!stored) return std::nullopt;
    pages += *stored;
  }
  return pages;
}

std::list<CrawlThreads::RunningCrawl>::iterator CrawlThreads::Register(const AppConfig& config) {
  std::lock_guard lock(mutex_);
  // A std::list keeps this iterator valid while other crawls are added and erased, so each thread
  // can hold on to its own entry. `before` starts as none until the thread has read the ids.
  return crawls_.insert(crawls_.end(),
                        RunningCrawl{CrawlDatabasePath(config.output_dir), config.url, {}});
}

void CrawlThreads::NoteCrawlsBefore(std::list<RunningCrawl>::iterator crawl,
                                    std::set<std::string> before) {
  // Needed although only one thread writes this entry, because PagesStoredSoFar may be copying it
  // at that moment.
  std::lock_guard lock(mutex_);
  crawl->before = std::move(before);
}

void CrawlThreads::Unregister(std::list<RunningCrawl>::iterator crawl) {
  std::lock_guard lock(mutex_);
  crawls_.erase(crawl);
}

void CrawlThreads::Run(const AppConfig& config, const std::string& session_id) {
  // The entry must exist before the crawl runs and is erased only after it, since the callback
  // below writes through this iterator.
  const auto registered = Register(config);
  CrawlThreadMain(library_, out_, ui_, setup_mutex_, config, session_id,
                  [this, registered](std::set<std::string> before) {
                    NoteCrawlsBefore(registered, std::move(before));
                  })
      .Run();
  // Comes before Finished, so no entry is left in the list once the count has reached zero.
  Unregister(registered);
}

void CrawlThreads::Finished() {
  // Notifying under the lock matters: the destructor cannot get past its wait and destroy idle_
  // until this call has let go of the mutex.
  std::lock_guard lock(mutex_);
  --running_;
  idle_.notify_all();
}

void StartCrawl(CrawlThreads& crawl_context, const AppConfig& effective_config,
                const std::string& session_id) {
  // Everything below works on this copy: its paths are rewritten and the thread takes it over, so
  // the caller's configuration is neither changed nor read by a running crawl.
  AppConfig config = effective_config.Clone();
  const ConsolePrinter printer(crawl_context.out_);
  if (config.output_dir.empty()) {
    printer.error("Output directory is not specified. Use the 'set output-dir' command.\n\n");
    return;
  }
  if (config.url.empty()) {
    printer.error("URL is not specified.\n\n");
    return;
  }
  // Must precede PrepareOutputFolder, which would otherwise be given a path that still starts with
  // \"~\".
  if (const std::optional<std::string> refusal = ExpandCrawlPaths(config)) {
    printer.error(*refusal + " The crawl was not started.\n\n");
    return;
  }
  // The database goes into the folder: it must exist and take files before the path is set.
  if (const std::optional<std::string> problem = PrepareOutputFolder(config.output_dir)) {
    printer.error("The output folder " + config.output_dir +
                  " cannot be created or written: " + *problem + "\n\n");
    return;
  }
  {
    std::lock_guard lock(crawl_context.mutex_);
    // Counted here and not in the new thread: otherwise a destructor running before the thread got
    // going would find zero and not wait for it.
    ++crawl_context.running_;
  }
  try {
    // The thread owns the configuration and a copy of the session id, because StartCrawl returns
    // at once. The context is captured by reference, which holds because its destructor waits for
    // the count.
    std::thread([&crawl_context, config = std::move(config), session_id] {
      crawl_context.Run(config, session_id);
      // Must stay the thread's last step: after it the context may be destroyed.
      crawl_context.Finished();
    }).detach();
  } catch (const std::system_error&) {
    // Takes back the count raised above, as no thread exists to do it; otherwise the destructor
    // would wait forever.
    crawl_context.Finished();
    printer.error("The crawl could not be started: no thread is available.\n\n");
  }
}

}  // namespace tarvelin::gui
