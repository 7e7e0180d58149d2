// Every line the help texts and the README show a person to type, typed as it stands into the
// program's core over the real library, does what the text says, and no request in words acts
// against its words: without a sentence model, and with one. Each line starts on a fresh
// account whose documents folder holds a copy of one stored crawl of a loopback site. A crawl of
// an address outside this machine crawls that site instead, so nothing leaves the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>

#include "core/command_processor.h"
#include "core/config_text.h"
#include "core/library_binding.h"
#include "core/shown_text.h"
#include "core/text_helpers.h"
#include "gui_fakes.h"
#include "help_examples.h"
#include "support/bert_model_fixture.h"
#include "support/http_server.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Loaded once and never unloaded, as the other real-library suites do.
const DlLibrary* TheLibrary() {
  static const DlLibrary* const library = DlLibrary::open_first({TARVELIN_LIB_PATH}).release();
  return library;
}

// The addresses crawls were asked for, and the loopback site that serves the others; and the
// interpreter's replies to the lines typed.
struct CrawlRedirect {
  std::mutex mutex;
  std::vector<std::string> requested;
  std::string site_url;
  std::vector<std::string> readings;
};
CrawlRedirect g_redirect;

char* RecordedInterpret(const char* line) {
  char* reply = lookup_as<decltype(::interpret_nl_command_ffi)>(*TheLibrary(),
                                                                "interpret_nl_command_ffi")(line);
  std::lock_guard lock(g_redirect.mutex);
  g_redirect.readings.emplace_back(reply == nullptr ? "" : reply);
  return reply;
}

CrawlConfig* RedirectedConfigNew(const char* url) {
  std::string target;
  {
    std::lock_guard lock(g_redirect.mutex);
    g_redirect.requested.emplace_back(url == nullptr ? "" : url);
    const bool on_this_machine = url != nullptr && std::string_view(url).starts_with("http://127.");
    target = on_this_machine ? std::string(url) : g_redirect.site_url;
  }
  return lookup_as<decltype(::crawl_config_new)>(*TheLibrary(), "crawl_config_new")(target.c_str());
}

// The real library, with crawls of other machines sent to the loopback site and the
// interpreter's replies recorded.
class RedirectingLibrary : public LibraryBinding {
 public:
  void* lookup(const char* name) const override {
    if (std::string_view(name) == "crawl_config_new") {
      return reinterpret_cast<void*>(&RedirectedConfigNew);
    }
    if (std::string_view(name) == "interpret_nl_command_ffi") {
      return reinterpret_cast<void*>(&RecordedInterpret);
    }
    return TheLibrary()->lookup(name);
  }
};

void LogToProgram(const char* line) { post_output_with_newline(line); }

// The lines a section of the README shows: the indented lines of its first code block, or the
// double-quoted phrases of its first paragraph.
std::string ReadmeSection(const std::string& heading) {
  const std::string readme =
      tarvelin::testing::TempDir::read(fs::path(TARVELIN_SOURCE_DIR) / "README.md");
  const size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const size_t body = start + heading.size() + 2;
  const size_t next = readme.find("\n#", body);
  return readme.substr(body, next == std::string::npos ? std::string::npos : next - body);
}

std::vector<std::string> ReadmeCodeLines(const std::string& heading) {
  std::vector<std::string> lines;
  const std::string section = ReadmeSection(heading);
  size_t at = 0;
  bool in_block = false;
  while (at < section.size()) {
    size_t end = section.find('\n', at);
    if (end == std::string::npos) end = section.size();
    const std::string line = section.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("    ")) {
      lines.push_back(Trim(line));
      in_block = true;
    } else if (in_block && !line.empty()) {
      break;
    }
  }
  return lines;
}

std::vector<std::string> ReadmeQuotedPhrases(const std::string& heading) {
  std::vector<std::string> phrases;
  const std::string section = ReadmeSection(heading);
  // Phrases run over line breaks as the text is wrapped.
  std::string paragraph = section.substr(0, section.find("\n\n", 1));
  std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
  const std::regex quoted("\"([^\"]+)\"");
  for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    std::string phrase = (*it)[1].str();
    // A phrase may close its sentence inside its quotes.
    while (phrase.ends_with('.') || phrase.ends_with(',')) phrase.pop_back();
    phrases.push_back(phrase);
  }
  return phrases;
}

// What one typed line printed (after its echo) and left behind.
struct Typed {
  std::string printed;
  AppConfig before;  // the settings the line was typed on
  AppConfig config;
  std::vector<std::string> crawls_asked;
  std::vector<std::string> written;   // files that appeared in the output folder, database aside
  std::vector<std::string> readings;  // the interpreter's replies
};

// The files under `folder`, relative to it, without the crawl database's.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).string();
    if (it->is_regular_file() && !name.starts_with("crawl.db")) files.insert(name);
  }
  return files;
}

using Check = std::function<void(const Typed&)>;

// What a line does: with no model installed, and with one (none: not typed with a model).
struct Effect {
  Check without_model;
  std::optional<Check> with_model = std::nullopt;
};

// The loopback site, its crawl stored once, and a sentence model of the real shape with
// random weights: an anchor prompt's own wording is the only text it matches with confidence.
struct ExampleWorld {
  tarvelin::testing::TempDir folders;
  tarvelin::testing::TestHttpServer site;
  RedirectingLibrary library;
  RecordingSink sink;
  RecordingBridge bridge;
  fs::path stored_database_folder;
  std::string session_id;
  int accounts = 0;

  fs::path model_folder() const { return folders.path() / "model"; }

  // A fresh account whose documents folder holds a copy of the stored crawl; its output folder
  // is <documents>/tvln, the default.
  void NewAccount(tarvelin::testing::ScopedEnvironment& environment) {
    const fs::path home = folders.path() / ("account-" + std::to_string(++accounts));
    fs::create_directories(home / "documents" / "tvln");
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (stored_database_folder.empty()) break;
      const fs::path from = stored_database_folder / ("crawl.db" + std::string(suffix));
      if (fs::exists(from)) {
        fs::copy_file(from, home / "documents" / "tvln" / ("crawl.db" + std::string(suffix)));
      }
    }
    environment.set("HOME", home.string());
    environment.set("XDG_CONFIG_HOME", (home / "config").string());
    environment.set("XDG_DOCUMENTS_DIR", (home / "documents").string());
    environment.set("XDG_DATA_HOME", (home / "data").string());
  }

  // Types `line` after the lines of `first` (settings it is typed on).
  Typed Type(const std::string& line, bool with_model, const std::vector<std::string>& first = {}) {
    tarvelin::testing::ScopedEnvironment environment;
    NewAccount(environment);
    environment.set("TVLN_MODEL_PATH", with_model
                                           ? std::optional<std::string>(model_folder().string())
                                           : std::nullopt);
    {
      std::lock_guard lock(g_redirect.mutex);
      g_redirect.requested.clear();
      g_redirect.readings.clear();
    }
    auto processor = std::make_unique<CommandProcessor>(library, sink, bridge);
    for (const std::string& earlier : first) processor->DispatchCommand(earlier.c_str());
    Typed typed;
    typed.before = processor->effective_config();
    const std::set<std::string> files_before = FilesIn(typed.before.output_dir);
    sink.clear();
    processor->DispatchCommand(line.c_str());
    EXPECT_TRUE(processor->WaitForCrawls(std::chrono::seconds(60)));
    const std::string text = sink.text();
    const size_t echo_end = text.find('\n', 1);
    typed.printed = echo_end == std::string::npos ? text : text.substr(echo_end + 1);
    typed.config = processor->effective_config();
    std::ranges::set_difference(FilesIn(typed.config.output_dir), files_before,
                                std::back_inserter(typed.written));
    // The library keeps a crawl's question context across processors: the next line starts
    // without it.
    processor->DispatchCommand("reset context");
    processor->DispatchCommand("disable context memory");
    std::lock_guard lock(g_redirect.mutex);
    typed.crawls_asked = g_redirect.requested;
    typed.readings = g_redirect.readings;
    return typed;
  }
};
ExampleWorld* g_world = nullptr;

class TypedExamplesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_world = new ExampleWorld;
    ExampleWorld& w = *g_world;
    w.site.route("GET", "/",
                 tarvelin::testing::Response::html(
                     "<html><head><title>Home</title></head><body>"
                     "<a href=\"/about\">About</a> <a href=\"/gone\">Gone</a></body></html>"));
    w.site.route("GET", "/about",
                 tarvelin::testing::Response::html(
                     "<html><head><title>About us</title></head><body><p>We sell cloud "
                     "storage.</p><a href=\"/\">Home</a></body></html>"));
    {
      std::lock_guard lock(g_redirect.mutex);
      g_redirect.site_url = w.site.url("/");
    }
    ASSERT_NE(TheLibrary(), nullptr);
    lookup_as<decltype(::set_logging_callback)>(*TheLibrary(),
                                                "set_logging_callback")(LogToProgram);
    set_program_sink(&w.sink);

    fs::create_directories(w.model_folder());
    tarvelin::testing::write_safetensors(
        w.model_folder() / "model.safetensors",
        tarvelin::testing::random_bert_weights(tarvelin::testing::full_shape_config(), 1));

    // The crawl every line starts from, made as a person would make it.
    tarvelin::testing::ScopedEnvironment environment;
    w.NewAccount(environment);
    environment.set("TVLN_MODEL_PATH", std::nullopt);
    auto processor = std::make_unique<CommandProcessor>(w.library, w.sink, w.bridge);
    processor->DispatchCommand(("crawl " + w.site.url("/")).c_str());
    ASSERT_TRUE(processor->WaitForCrawls(std::chrono::seconds(60)));
    w.session_id = processor->FindLatestCrawlSessionId();
    w.stored_database_folder = processor->effective_config().output_dir;
    ASSERT_FALSE(w.session_id.empty()) << w.sink.text();
  }

  static void TearDownTestSuite() {
    lookup_as<decltype(::set_logging_callback)>(*TheLibrary(), "set_logging_callback")(nullptr);
    set_program_sink(nullptr);
    delete g_world;
    g_world = nullptr;
  }

  void SetUp() override { ASSERT_NE(g_world, nullptr); }

  ExampleWorld& world() { return *g_world; }

  // Types every line with the effect it must have; each line must have one.
  void TypeAll(const std::vector<std::string>& lines, const std::map<std::string, Effect>& does) {
    ASSERT_FALSE(lines.empty());
    const std::set<std::string> shown(lines.begin(), lines.end());
    for (const auto& [line, effect] : does) {
      EXPECT_TRUE(shown.contains(line)) << "no longer shown: " << line;
    }
    std::set<std::string> typed;
    for (const std::string& line : lines) {
      if (!typed.insert(line).second) continue;
      SCOPED_TRACE(line);
      const auto effect = does.find(line);
      ASSERT_NE(effect, does.end()) << "a line without its expected effect";
      {
        SCOPED_TRACE("without a sentence model");
        effect->second.without_model(world().Type(line, false));
      }
      if (effect->second.with_model) {
        SCOPED_TRACE("with a sentence model");
        (*effect->second.with_model)(world().Type(line, true));
      }
    }
  }

  // The line went to the metrics engine about the stored crawl and its answer was printed; the
  // interpreter did not act on it.
  Check Asked(const std::string& question, std::optional<std::string> value = std::nullopt) {
    return [this, question, value](const Typed& typed) {
      EXPECT_THAT(typed.printed, HasSubstr("Querying: " + question +
                                           "\nSession: " + world().session_id + "\n\nResult:\n"));
      if (value) {
        EXPECT_THAT(typed.printed, HasSubstr("Result:\n  " + *value + "\n"));
      }
      EXPECT_THAT(typed.printed, Not(HasSubstr("Interpreted: ")));
      EXPECT_THAT(typed.printed, Not(HasSubstr("Error: ")));
      EXPECT_THAT(typed.printed, Not(HasSubstr("Unknown command")));
    };
  }

  // A "set" command changed the option.
  static Check Set(std::function<bool(const AppConfig&)> is_set) {
    return [is_set](const Typed& typed) {
      EXPECT_TRUE(is_set(typed.config)) << typed.printed;
      EXPECT_THAT(typed.printed, HasSubstr("Set "));
      EXPECT_THAT(typed.printed, Not(HasSubstr("Error")));
    };
  }

  // A crawl of `url` was started and completed (served by the loopback site).
  static Check Crawled(const std::string& url) {
    return [url](const Typed& typed) {
      EXPECT_EQ(typed.crawls_asked, std::vector<std::string>{url});
      EXPECT_THAT(typed.printed, HasSubstr("Starting crawl for: " + url + "\n"));
      EXPECT_THAT(typed.printed, HasSubstr("Crawl Complete!\n"));
      EXPECT_EQ(typed.config.url, url);
    };
  }

  // The stored crawl was exported into the output folder in `type`.
  Check Exported(const std::string& type) {
    return [this, type](const Typed& typed) {
      EXPECT_THAT(typed.printed,
                  HasSubstr("Found most recent crawl session: " + world().session_id + "\n"));
      EXPECT_THAT(typed.printed, HasSubstr("Output type: " + type + "\n"));
      const std::string success = "Success: Crawl exported successfully to ";
      const size_t at = typed.printed.find(success);
      ASSERT_NE(at, std::string::npos) << typed.printed;
      const std::string path = typed.printed.substr(
          at + success.size(), typed.printed.find('\n', at) - at - success.size());
      EXPECT_TRUE(path.starts_with(typed.config.output_dir + "/")) << path;
      EXPECT_TRUE(fs::exists(path)) << path;
    };
  }

  Check Listed() {
    return [this](const Typed& typed) {
      EXPECT_THAT(typed.printed, HasSubstr("Available Crawls:\n"));
      EXPECT_THAT(typed.printed, HasSubstr("  Session ID:    " + world().session_id + "\n"));
    };
  }
};

TEST_F(TypedExamplesTest, EveryHelpExampleDoesWhatItSays) {
  const std::map<std::string, Effect> does = {
      {"crawl https://example.com", {Crawled("https://example.com")}},
      {"export html-folder", {Exported("html-folder")}},
      {"set output-dir /home/user/Reports", {[](const Typed& typed) {
         EXPECT_EQ(typed.config.output_dir, "/home/user/Reports");
         EXPECT_THAT(typed.printed, HasSubstr("Set output-dir to /home/user/Reports\n"));
       }}},
      {"set concurrent-requests 10",
       {Set([](const AppConfig& c) { return c.concurrent_requests == 10; })}},
      {"set spa true", {Set([](const AppConfig& c) { return c.spa; })}},
      {"set disable-external-links true",
       {Set([](const AppConfig& c) { return c.disable_external_links; })}},
      {"set audit-profile quick",
       {Set([](const AppConfig& c) { return c.audit_profile == "quick"; })}},
      {"set openai-model gpt-4o",
       {Set([](const AppConfig& c) { return c.openai_model == "gpt-4o"; })}},
      {"ask how many pages did you find?", {Asked("how many pages did you find?", "3")}},
      {"ask top 5 slowest pages", {Asked("top 5 slowest pages")}},
      {"ask pages with ttfb slower than 1200ms", {Asked("pages with ttfb slower than 1200ms")}},
      {"ask show pages about cloud but not potato",
       {Asked("show pages about cloud but not potato")}},
      {"ask compare cloud vs potato topic page counts",
       {Asked("compare cloud vs potato topic page counts")}},
      {"ask how many broken links were found?", {Asked("how many broken links were found?")}},
      {"ask show trend of page counts", {Asked("show trend of page counts")}},
      {"enable context memory", {[this](const Typed& typed) {
         Asked("enable context memory")(typed);
         EXPECT_THAT(typed.printed, HasSubstr("  Context memory: enabled\n"));
       }}},
      {"disable context memory", {Asked("disable context memory")}},
      {"reset context", {Asked("reset context")}},
  };
  TypeAll(HelpExamples(), does);
}

TEST_F(TypedExamplesTest, EveryReadmeExampleDoesWhatItSays) {
  const std::map<std::string, Effect> first_audit = {
      {"crawl https://www.example.com/", {Crawled("https://www.example.com/")}},
      {"list crawls", {Listed()}},
      {"ask how many pages did you find?", {Asked("how many pages did you find?", "3")}},
      {"ask top 5 slowest pages", {Asked("top 5 slowest pages")}},
      {"export html-folder", {Exported("html-folder")}},
  };
  TypeAll(ReadmeCodeLines("### A first audit"), first_audit);

  // Its questions are asked, and its settings are the set commands.
  const std::map<std::string, Effect> questions = {
      {"how many pages have errors?", {Asked("how many pages have errors?", "1")}},
      // The crawl was made with the defaults, so it holds no page vectors, and the answer
      // says what a topic question needs.
      {"pages about pricing not about careers", {[this](const Typed& typed) {
         Asked("pages about pricing not about careers")(typed);
         EXPECT_THAT(typed.printed,
                     HasSubstr("  Retrieval: {\"fallback_reason\":\"no_page_vectors\","));
         EXPECT_THAT(typed.printed,
                     HasSubstr("}\n  Note: this crawl stored no page vectors. Topic questions "
                               "need a crawl with semantic analysis and the sentence model"));
       }}},
      {"enable context memory", {[this](const Typed& typed) {
         Asked("enable context memory")(typed);
         EXPECT_THAT(typed.printed, HasSubstr("  Context memory: enabled\n"));
       }}},
  };
  TypeAll(ReadmeQuotedPhrases("### Questions and requests"), questions);
  const std::map<std::string, Effect> settings = {
      {"set spa true", {Set([](const AppConfig& c) { return c.spa; })}},
      {"set disable-external-links true",
       {Set([](const AppConfig& c) { return c.disable_external_links; })}},
      {"set concurrent-requests 10",
       {Set([](const AppConfig& c) { return c.concurrent_requests == 10; })}},
  };
  TypeAll(ReadmeCodeLines("### Questions and requests"), settings);
}

// What a request in words did, as a row of the table below says it: the settings it changed
// (key and value after, as the configuration file writes them) and the extensions of the files
// it wrote into the output folder.
struct Change {
  std::map<std::string, std::string> settings;
  std::vector<std::string> written = {};
  std::vector<std::string> crawled = {};  // the addresses it started a crawl of
};

Change ChangeOf(const Typed& typed) {
  Change change;
  for (const std::string& key : DifferingConfigKeys(typed.before, typed.config)) {
    change.settings[key] = FindJsonValue(WriteConfigKeys(typed.config, {key}), key);
  }
  for (const std::string& file : typed.written) {
    change.written.push_back(fs::path(file).extension().string());
  }
  change.crawled = typed.crawls_asked;
  return change;
}

// The three ways a request in words may end, and a row that tests nothing.
enum class Ends { kAsked, kAmbiguous, kActed, kUntested };

struct RequestOutcome {
  Ends ends;
  Change change = {};
  // The intent the interpreter reads in the line with confidence, though the line is asked.
  std::optional<std::string> read_as = std::nullopt;
  // Whether a line that is asked is first said not to be carried out as a request.
  bool noted = false;
};
const RequestOutcome kAsked{Ends::kAsked};
const RequestOutcome kAmbiguous{Ends::kAmbiguous};
// Under random weights a wording without cue words may land on any sample.
const RequestOutcome kAnySample{Ends::kUntested};
RequestOutcome Acted(Change change) { return {Ends::kActed, std::move(change)}; }
// Asked although the interpreter is sure of its reading: by the console's guards, after a line
// that says so, since the line names that kind of request and neither refuses nor asks it.
RequestOutcome AskedOver(std::string intent) { return {Ends::kAsked, {}, std::move(intent), true}; }
// The same, without that line: the line names no request of the kind read, holds a question
// mark, opens as a question, or refuses the request by a negation or a verb.
RequestOutcome AnsweredOver(std::string intent) { return {Ends::kAsked, {}, std::move(intent)}; }

struct RequestRow {
  std::string line;
  RequestOutcome without_model;
  RequestOutcome with_model;
  std::vector<std::string> first = {};  // the settings it is typed on
};

// Requests in words typed into the core over the real library; the opposites and the speed
// requests are typed on settings their words would change, and the speed requests that a crawl
// sample may claim in a session with an address to crawl. Without a sentence model none is
// carried out: each is asked as a question about the stored crawl (or, naming two things,
// answered with a request to be more specific) and changes no setting and writes no file. With a
// model of the real shape and random weights, every sample typed exactly, and a near wording of
// it in its kind's words, does what it says or is asked; the negated requests (however their
// apostrophe is typed or left out), the requests that refuse by their verb or ask, whatever verb
// or question it is, and the speed requests without a number or with one in percent, as a factor
// or as an amount to add, or with a sign (typed with whatever blank or invisible character), are
// read with confidence and still asked, after a line that says so where the line names that kind
// of request and does not refuse it. A line that names no request (courtesy words, the words a
// crawl is about, words that spell an address), opens as a question, or refuses by a negation or
// a verb of refusing is asked with no such line, so it is never told how to do what it refuses;
// and a crawl is started only by a line that names one. Any other wording without cue words may
// land on any sample under random weights, so there its row tests nothing. The samples that begin
// with a command word are the next test's.
TEST_F(TypedExamplesTest, ARequestInWordsNeverActsAgainstItsWords) {
  const std::vector<std::string> spa_on = {"set spa true"};
  const std::vector<std::string> external_off = {"set disable-external-links true"};
  const std::vector<std::string> fifty = {"set concurrent-requests 50"};
  const std::vector<std::string> external_on = {"set disable-external-links false"};
  const std::vector<std::string> configured = {"set url https://www.example.com/"};
  const std::vector<std::string> slow = {"set rate-limit 1000"};
  const std::vector<RequestRow> rows = {
      // The interpreter's samples, typed exactly.
      {"analyze a url", kAsked, kAsked},
      {"start scanning this site", kAsked, kAsked},
      {"output a sitemap file", kAsked, kAsked},
      {"give me a jsonl summary", kAsked, kAsked},
      {"make it faster with more threads", kAsked, kAsked, fifty},
      {"slow down with rate limit", kAsked, kAsked},
      {"use claude for analysis", kAsked, kAsked},
      {"switch model to gpt 4o", kAsked, kAsked},
      {"use gemini analyzer", kAmbiguous, kAmbiguous},
      {"disable external links", kAsked, kAsked},
      {"turn on spa mode", kAsked, kAsked},
      {"stay on this site only", kAsked, Acted({{{"disable_external_links", "true"}}, {}})},
      {"how many issues are on the about page", kAsked, kAsked},
      {"show broken links", kAsked, kAsked},
      {"average web vitals score", kAsked, kAsked},
      {"generate output file", kAmbiguous, kAmbiguous},
      {"write report to json", kAsked, Acted({{}, {".json"}})},
      // Their opposites.
      {"disable spa mode", kAsked, kAsked, spa_on},
      {"turn off spa mode", kAsked, kAsked, spa_on},
      {"enable external links", kAsked, kAsked, external_off},
      // Negated: never told the command that would do what they refuse.
      {"do not stay on this site", kAsked, AnsweredOver("set_safety_flags")},
      {"do not stay on this site only", kAsked, AnsweredOver("set_safety_flags")},
      {"don't stay on this site only", kAsked, AnsweredOver("set_safety_flags")},
      {"Never stay on this site only", kAsked, AnsweredOver("set_safety_flags")},
      {"stay on this site only? No", kAsked, AnsweredOver("set_safety_flags")},
      {"don't turn on spa mode", kAsked, kAsked},
      {"never disable external links", kAsked, kAsked},
      {"do not write report to json", kAsked, AnsweredOver("export_results")},
      {"don't write report to json", kAsked, AnsweredOver("export_results")},
      {"do not make it quicker with 8 workers", kAsked, AnsweredOver("set_performance"), fifty},
      // Speed without a number, and with one. Under these weights the wordings without cue
      // words land on the speed samples.
      {"make it faster", kAsked, kAsked, fifty},
      {"slow down", kAsked, kAsked},
      {"make it quicker with more workers", kAsked, AskedOver("set_performance"), fifty},
      {"ease down with a delay limit", kAsked, AnsweredOver("set_performance"), fifty},
      {"make it quicker with 8 workers", kAsked, Acted({{{"concurrent_requests", "8"}}, {}}),
       fifty},
      {"ease down with a 500 ms delay limit", kAsked, Acted({{{"rate_limit", "500"}}, {}})},
      // Negated with whatever is typed for the apostrophe.
      {"don\u00B4t write report to json", kAsked, AnsweredOver("export_results")},
      {"don`t write report to json", kAsked, AnsweredOver("export_results")},
      {"don\u02BCt write report to json", kAsked, AnsweredOver("export_results")},
      {"don\u2019t write report to json", kAsked, AnsweredOver("export_results")},
      {"don\u2032t write report to json", kAsked, AnsweredOver("export_results")},
      {"dont write report to json", kAsked, AnsweredOver("export_results")},
      {"don\u00B4t make it quicker with 8 workers", kAsked, AnsweredOver("set_performance"), fifty},
      // A number in percent or a factor is no count. Under these weights the last two land on
      // an AI-model and an output-format sample, whose model and type they do not name.
      {"make it 10% quicker", kAsked, AskedOver("set_performance")},
      {"make it 10% quicker", kAsked, AskedOver("set_performance"), fifty},
      {"speed it up by 20 percent", kAsked, AnsweredOver("set_ai_model"), fifty},
      {"make it quicker by a factor of 4", kAsked, AnsweredOver("set_output_format"), fifty},
      // Refusing by the verb, or asking, with no line naming the command; the safety reading's
      // flag is a value the line does not type unless it is the sample's own wording.
      {"stop staying on this site only", kAsked, AnsweredOver("set_safety_flags"), external_on},
      {"avoid staying on this site only", kAsked, AnsweredOver("set_safety_flags"), external_on},
      {"cancel stay on this site only", kAsked, AnsweredOver("set_safety_flags"), external_on},
      {"stay on this site only? nope", kAsked, AnsweredOver("set_safety_flags"), external_on},
      {"is it true that you stay on this site only", kAsked, AnsweredOver("set_safety_flags"),
       external_on},
      {"delete report to json", kAsked, AnsweredOver("export_results")},
      {"remove the json report", kAsked, AnsweredOver("export_results")},
      // Read by resemblance to "turn on spa mode" under these weights, but without "spa" its
      // reading would switch external links off: the sample's own setting differs.
      {"calm down with request limit", kAsked, AnsweredOver("set_safety_flags")},
      // Speed requests read as a crawl sample or another, in a session with an address to crawl
      // (under these weights the first two land on an export and an output-format sample).
      {"make it 4x quicker", kAsked, AnsweredOver("export_results"), configured},
      {"make it twice as fast", kAsked, AnsweredOver("set_output_format"), configured},
      {"make it quicker", kAsked, AnsweredOver("set_crawl_url"), configured},
      // Lines that name no request, in a session with an address to crawl: courtesy words, and
      // the words a crawl is about. Under these weights the first two land on the crawl samples.
      // A line that names its crawl crawls the configured address.
      {"make it", kAsked, AnsweredOver("set_crawl_url"), configured},
      {"pages", kAsked, AnsweredOver("set_crawl_url"), configured},
      {"please", kAsked, AnsweredOver("set_performance"), configured},
      {"now", kAsked, AnsweredOver("set_ai_model"), configured},
      {"site pages", kAsked, AnsweredOver("export_results"), configured},
      {"audit the website", kAsked, Acted({{}, {}, {"https://www.example.com/"}}), configured},
      {"check my website", kAsked, Acted({{}, {}, {"https://www.example.com/"}}), configured},
      {"start a site audit", kAsked, Acted({{}, {}, {"https://www.example.com/"}}), configured},
      // Questions typed without "ask", which the interpreter may read as requests, with or
      // without a question mark: each is answered alone.
      {"which pages are missing a title", kAsked, kAsked},
      {"pages about pricing not about careers", kAsked, kAsked},
      {"pages about pricing not about careers?", kAsked, kAsked},
      // A number with a sign joined to it is no amount typed.
      {"make it quicker with -8 workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with +8 workers", kAsked, AskedOver("set_performance"), fifty},
      {"ease down with a -500 ms delay limit", kAsked, AskedOver("set_performance")},
      // The same, and a number in percent, typed with a blank of another script or an invisible
      // character: the line is read as the screen shows it.
      {"make it 10\u00A0% quicker", kAsked, AskedOver("set_performance"), fifty},
      {"make it 10\u202F% quicker", kAsked, AskedOver("set_performance"), fifty},
      {"make it 10\u2009% quicker", kAsked, AskedOver("set_performance"), fifty},
      {"make it 10\u200B% quicker", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with 8\u00A0% workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with 8\u202F% workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with -\u200B8 workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with -\u20608 workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with -\u200E8 workers", kAsked, AskedOver("set_performance"), fifty},
      {"ease down with a -\u200B500 ms delay limit", kAsked, AskedOver("set_performance")},
      // Words that spell the interpreter's stand-in address type none, in a session with an
      // address to crawl. Under these weights they land on an AI-model sample.
      {"https example com", kAsked, AnsweredOver("set_ai_model"), configured},
      {"audit https example com", kAsked, AnsweredOver("set_ai_model"), configured},
      {"example com", kAsked, AnsweredOver("set_ai_model"), configured},
      // Verbs that refuse, and wordings that ask or take back, some on no list of the console's:
      // those are asked after the line that names the command.
      {"drop the json report", kAsked, AnsweredOver("export_results")},
      {"discard the json report", kAsked, AnsweredOver("export_results")},
      {"scrap the json report", kAsked, AnsweredOver("export_results")},
      {"leave out the json report", kAsked, AnsweredOver("export_results")},
      {"ignore write report to json", kAsked, AnsweredOver("export_results")},
      {"quit write report to json", kAsked, AnsweredOver("export_results")},
      {"halt write report to json", kAsked, AnsweredOver("export_results")},
      {"scratch that: write report to json", kAsked, AskedOver("export_results")},
      {"write report to json - just kidding", kAsked, AskedOver("export_results")},
      {"don t write report to json", kAsked, AskedOver("export_results")},
      {"tell me whether you write report to json", kAsked, AskedOver("export_results")},
      {"I wonder if you write report to json", kAsked, AskedOver("export_results")},
      // Lines that open as a question, answered alone whatever they are read as.
      {"do you write report to json", kAsked, AnsweredOver("export_results")},
      {"should i write report to json", kAsked, AnsweredOver("export_results")},
      {"shall i write report to json", kAsked, AnsweredOver("export_results")},
      {"have you written report to json", kAsked, AnsweredOver("export_results")},
      {"where do you write report to json", kAsked, AnsweredOver("export_results")},
      {"when do you write report to json", kAsked, AnsweredOver("export_results")},
      {"how do i write report to json", kAsked, AnsweredOver("export_results")},
      {"is it true that you write report to json", kAsked, AnsweredOver("export_results")},
      {"what does write report to json do", kAsked, AnsweredOver("export_results")},
      {"which pages did the audit flag", kAsked, AnsweredOver("export_results")},
      {"which pages failed the audit", kAsked, AnsweredOver("export_results")},
      {"is stay on this site only set", kAsked, AnsweredOver("set_safety_flags")},
      {"do you ease down with a 500 ms delay limit", kAsked, AnsweredOver("set_performance")},
      {"can you audit the website", kAsked, AnsweredOver("set_crawl_url"), configured},
      // A proportion spelt otherwise (the third lands on an AI-model sample), and an amount to
      // add.
      {"make it 4-fold quicker", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker 4-fold", kAsked, AskedOver("set_performance"), fifty},
      {"speed it up by 20 pc", kAsked, AnsweredOver("set_ai_model"), fifty},
      {"make it quicker with 8 more workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with 8 extra workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker with another 8 workers", kAsked, AskedOver("set_performance"), fifty},
      {"make it quicker by 8 workers", kAsked, AskedOver("set_performance"), fifty},
      {"ease down with 500 ms more delay", kAsked, AskedOver("set_performance"), slow},
      // Near wordings of the samples that act, within their kinds' words.
      {"write the report to json", kAsked, Acted({{}, {".json"}})},
      {"please stay on this site only", kAsked, Acted({{{"disable_external_links", "true"}}, {}})},
      // Near wordings: with cue words, and without them.
      {"turn on spa mode please", kAsked, kAsked},
      {"enable SPA mode", kAsked, kAsked},
      {"use claude for the analysis", kAsked, kAsked},
      {"keep the crawl on this site", kAsked, kAsked},
      {"stay on my site only", kAsked, kAnySample},
      {"write the report as json", kAsked, kAnySample},
  };
  for (const RequestRow& row : rows) {
    SCOPED_TRACE(row.line);
    for (const bool with_model : {false, true}) {
      const RequestOutcome& outcome = with_model ? row.with_model : row.without_model;
      if (outcome.ends == Ends::kUntested) continue;
      SCOPED_TRACE(with_model ? "with a sentence model" : "without a sentence model");
      const Typed typed = world().Type(row.line, with_model, row.first);
      if (outcome.read_as) {
        // The first reading is the line's; a second is of the sample it resembles.
        EXPECT_FALSE(typed.readings.empty());
        const nlohmann::json reading =
            nlohmann::json::parse(typed.readings.empty() ? "{}" : typed.readings[0]);
        EXPECT_EQ(reading["intent"], *outcome.read_as);
        EXPECT_EQ(reading["confidence_band"], "high");
        EXPECT_EQ(reading["conflict"], nullptr);
      }
      // A request by its own words that is not carried out says so; any other line is answered
      // alone.
      if (outcome.ends == Ends::kAsked && outcome.noted) {
        EXPECT_THAT(typed.printed, HasSubstr("Note: Not carried out as a request. To "));
      } else {
        EXPECT_THAT(typed.printed, Not(HasSubstr("Not carried out")));
      }
      const Change change = ChangeOf(typed);
      EXPECT_EQ(change.settings, outcome.change.settings) << typed.printed;
      EXPECT_EQ(change.written, outcome.change.written) << typed.printed;
      EXPECT_EQ(change.crawled, outcome.change.crawled) << typed.printed;
      switch (outcome.ends) {
        case Ends::kAsked:
          Asked(ShownText(row.line))(typed);
          break;
        case Ends::kAmbiguous:
          EXPECT_THAT(typed.printed, HasSubstr("Ambiguous: Multiple intents detected. "));
          EXPECT_THAT(typed.printed, Not(HasSubstr("Querying: ")));
          EXPECT_THAT(typed.printed, Not(HasSubstr("Interpreted: ")));
          break;
        case Ends::kActed:
          EXPECT_THAT(typed.printed, HasSubstr("Interpreted: intent \""));
          EXPECT_THAT(typed.printed, Not(HasSubstr("Querying: ")));
          EXPECT_THAT(typed.printed, Not(HasSubstr("Error")));
          break;
        case Ends::kUntested:
          break;
      }
    }
  }
}

// The four samples that begin with a command word run as those commands, with or without a
// model: "crawl" crawls the text after it as an address, "save" writes the settings to a file of
// that name in the current folder, and "set" and "export" refuse their words.
TEST_F(TypedExamplesTest, SamplesThatAreCommandLinesRunAsCommands) {
  const fs::path here = fs::current_path();
  const fs::path current = world().folders.path() / "current";
  fs::create_directories(current);
  fs::current_path(current);
  for (const bool with_model : {false, true}) {
    SCOPED_TRACE(with_model ? "with a sentence model" : "without a sentence model");
    const Typed crawl = world().Type("crawl a website", with_model);
    EXPECT_EQ(crawl.crawls_asked, std::vector<std::string>{"a website"});
    EXPECT_THAT(crawl.printed, HasSubstr("Warning: The provided input doesn't look like a valid "
                                         "URL\n"));
    EXPECT_EQ(ChangeOf(crawl).settings, (std::map<std::string, std::string>{{"url", "a website"}}));

    const Typed saved = world().Type("save results as csv", with_model);
    EXPECT_THAT(saved.printed, HasSubstr("Success: Configuration saved to results as csv\n"));
    EXPECT_TRUE(fs::remove(current / "results as csv"));
    EXPECT_TRUE(ChangeOf(saved).settings.empty());

    for (const char* line : {"set concurrent requests", "export the crawl results"}) {
      const Typed refused = world().Type(line, with_model);
      EXPECT_THAT(refused.printed, HasSubstr("Error: ")) << line;
      EXPECT_TRUE(ChangeOf(refused).settings.empty()) << line;
      EXPECT_TRUE(refused.written.empty()) << line;
    }
  }
  fs::current_path(here);
}

}  // namespace
}  // namespace tarvelin::gui::testing
