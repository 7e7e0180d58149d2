// Every line the help texts and the README show a person to type, typed as it stands into the
// program's core over the real library, does what the text says: without a sentence model,
// and, for the requests the interpreter may act on, with one. Each line starts on a fresh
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
#include <optional>
#include <regex>
#include <set>

#include "core/command_processor.h"
#include "core/library_binding.h"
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

// The addresses crawls were asked for, and the loopback site that serves the others.
struct CrawlRedirect {
  std::mutex mutex;
  std::vector<std::string> requested;
  std::string site_url;
};
CrawlRedirect g_redirect;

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

// The real library, with crawls of other machines sent to the loopback site.
class RedirectingLibrary : public LibraryBinding {
 public:
  void* lookup(const char* name) const override {
    if (std::string_view(name) == "crawl_config_new") {
      return reinterpret_cast<void*>(&RedirectedConfigNew);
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
  AppConfig config;
  std::vector<std::string> crawls_asked;
};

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

  Typed Type(const std::string& line, bool with_model) {
    tarvelin::testing::ScopedEnvironment environment;
    NewAccount(environment);
    environment.set("TVLN_MODEL_PATH", with_model
                                           ? std::optional<std::string>(model_folder().string())
                                           : std::nullopt);
    {
      std::lock_guard lock(g_redirect.mutex);
      g_redirect.requested.clear();
    }
    auto processor = std::make_unique<CommandProcessor>(library, sink, bridge);
    sink.clear();
    processor->DispatchCommand(line.c_str());
    EXPECT_TRUE(processor->WaitForCrawls(std::chrono::seconds(60)));
    Typed typed;
    const std::string text = sink.text();
    const size_t echo_end = text.find('\n', 1);
    typed.printed = echo_end == std::string::npos ? text : text.substr(echo_end + 1);
    typed.config = processor->effective_config();
    // The library keeps a crawl's question context across processors: the next line starts
    // without it.
    processor->DispatchCommand("reset context");
    processor->DispatchCommand("disable context memory");
    std::lock_guard lock(g_redirect.mutex);
    typed.crawls_asked = g_redirect.requested;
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

  // The interpreter acted with confidence and set the option, and nothing was asked.
  Check Interpreted(const std::string& intent, const std::string& set_line,
                    std::function<bool(const AppConfig&)> is_set) {
    return [intent, set_line, is_set](const Typed& typed) {
      EXPECT_THAT(typed.printed, HasSubstr("Interpreted: intent \"" + intent + "\" (high"));
      EXPECT_THAT(typed.printed, HasSubstr(set_line));
      EXPECT_TRUE(is_set(typed.config)) << typed.printed;
      EXPECT_THAT(typed.printed, Not(HasSubstr("Querying: ")));
      EXPECT_THAT(typed.printed, Not(HasSubstr("Error")));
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
  const auto spa_on = [](const AppConfig& c) { return c.spa; };
  const auto external_off = [](const AppConfig& c) { return c.disable_external_links; };
  const std::map<std::string, Effect> first_audit = {
      {"crawl https://www.example.com/", {Crawled("https://www.example.com/")}},
      {"list crawls", {Listed()}},
      {"ask how many pages did you find?", {Asked("how many pages did you find?", "3")}},
      {"ask top 5 slowest pages", {Asked("top 5 slowest pages")}},
      {"export html-folder", {Exported("html-folder")}},
  };
  TypeAll(ReadmeCodeLines("### A first audit"), first_audit);

  // The README says which requests need the model; the others are acted on either way.
  const std::map<std::string, Effect> questions_and_requests = {
      {"how many pages have errors?", {Asked("how many pages have errors?", "1")}},
      {"pages about pricing not about careers", {Asked("pages about pricing not about careers")}},
      {"enable context memory", {[this](const Typed& typed) {
         Asked("enable context memory")(typed);
         EXPECT_THAT(typed.printed, HasSubstr("  Context memory: enabled\n"));
       }}},
      {"turn on spa mode",
       {Interpreted("set_safety_flags", "Set spa to true\n", spa_on),
        Interpreted("set_safety_flags", "Set spa to true\n", spa_on)}},
      {"disable external links",
       {Interpreted("set_safety_flags", "Set disable-external-links to true\n", external_off),
        Interpreted("set_safety_flags", "Set disable-external-links to true\n", external_off)}},
      {"stay on this site only",
       {[this, external_off](const Typed& typed) {
          Asked("stay on this site only")(typed);
          EXPECT_FALSE(external_off(typed.config));
        },
        Interpreted("set_safety_flags", "Set disable-external-links to true\n", external_off)}},
  };
  TypeAll(ReadmeQuotedPhrases("### Questions and requests"), questions_and_requests);
}

}  // namespace
}  // namespace tarvelin::gui::testing
