// The crawl thread against a stub library that records every call: the order and arguments of
// the set-up, the lines printed around the crawl, and what is claimed when a crawl fails.
#include "core/crawl_thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <semaphore>

#include "processor_fixture.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

struct CrawlStub {
  std::mutex mutex;
  std::vector<std::string> calls;
  bool db_path_result = true;
  bool config_new_fails = false;
  const char* crawl_log_line = nullptr;  // logged by the crawl, as the library logs
  // When set, set_db_path waits for `release` after telling `entered`.
  bool hold_db_path = false;
  std::counting_semaphore<8> entered{0};
  std::counting_semaphore<8> release{0};
};
CrawlStub* g_crawl = nullptr;
int g_config_token = 0;

CrawlConfig* Token() { return reinterpret_cast<CrawlConfig*>(&g_config_token); }

void Record(std::string call) {
  std::lock_guard lock(g_crawl->mutex);
  g_crawl->calls.push_back(std::move(call));
}

bool StubSetDbPath(const char* path) {
  Record(std::string("set_db_path(") + path + ")");
  bool hold = false;
  {
    std::lock_guard lock(g_crawl->mutex);
    hold = g_crawl->hold_db_path;
  }
  if (hold) {
    g_crawl->entered.release();
    g_crawl->release.acquire();
  }
  return g_crawl->db_path_result;
}
CrawlConfig* StubConfigNew(const char* url) {
  Record(std::string("crawl_config_new(") + url + ")");
  return g_crawl->config_new_fails ? nullptr : Token();
}
void StubCrawlFree(CrawlConfig* config) { Record(config == Token() ? "crawl_free" : "free?"); }
void StubCrawl(const CrawlConfig* config) {
  Record(config == Token() ? "crawl" : "crawl?");
  if (g_crawl->crawl_log_line != nullptr) post_output_with_newline(g_crawl->crawl_log_line);
}
void StubConcurrent(CrawlConfig*, uint32_t n) {
  Record("concurrent_requests(" + std::to_string(n) + ")");
}
void StubRateLimit(CrawlConfig*, uint64_t ms) { Record("rate_limit(" + std::to_string(ms) + ")"); }
void StubMaxPages(CrawlConfig*, const uint64_t* n) {
  Record("max_pages(" + (n == nullptr ? std::string("NULL") : std::to_string(*n)) + ")");
}

// Setters of one kind, told apart by name.
template <const char* kName>
void StubFlag(CrawlConfig*, int value) {
  Record(std::string(kName) + "(" + std::to_string(value) + ")");
}
template <const char* kName>
void StubText(CrawlConfig*, const char* value) {
  Record(std::string(kName) + "(" + value + ")");
}
template <const char* kName>
bool StubPrompt(const char* value) {
  Record(std::string(kName) + "(" + value + ")");
  return true;
}

#define TEXT_NAME(name) constexpr char k_##name[] = #name;
TEXT_NAME(spa)
TEXT_NAME(is_sitemap)
TEXT_NAME(disable_external_links)
TEXT_NAME(locale)
TEXT_NAME(user_agent)
TEXT_NAME(device)
TEXT_NAME(audit_profile)
TEXT_NAME(use_openai)
TEXT_NAME(openai_api_key)
TEXT_NAME(openai_model)
TEXT_NAME(openai_prompt)
TEXT_NAME(use_anthropic)
TEXT_NAME(anthropic_api_key)
TEXT_NAME(anthropic_model)
TEXT_NAME(anthropic_prompt)
TEXT_NAME(use_deepseek)
TEXT_NAME(deepseek_api_key)
TEXT_NAME(deepseek_model)
TEXT_NAME(deepseek_prompt)
TEXT_NAME(use_gemini)
TEXT_NAME(gemini_api_key)
TEXT_NAME(gemini_model)
TEXT_NAME(gemini_prompt)
#undef TEXT_NAME

class CrawlThreadTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_crawl = &stub_;
    library.add("set_db_path", StubSetDbPath);
    library.add("crawl_config_new", StubConfigNew);
    library.add("crawl_free", StubCrawlFree);
    library.add("crawl", StubCrawl);
    library.add("crawl_config_set_concurrent_requests", StubConcurrent);
    library.add("crawl_config_set_rate_limit", StubRateLimit);
    library.add("crawl_config_set_max_pages", StubMaxPages);
    library.add("crawl_config_set_spa", StubFlag<k_spa>);
    library.add("crawl_config_set_is_sitemap", StubFlag<k_is_sitemap>);
    library.add("crawl_config_set_disable_external_links", StubFlag<k_disable_external_links>);
    library.add("crawl_config_set_locale", StubText<k_locale>);
    library.add("crawl_config_set_user_agent", StubText<k_user_agent>);
    library.add("crawl_config_set_device", StubText<k_device>);
    library.add("crawl_config_set_audit_profile", StubText<k_audit_profile>);
    library.add("crawl_config_set_use_openai", StubFlag<k_use_openai>);
    library.add("crawl_config_set_openai_api_key", StubText<k_openai_api_key>);
    library.add("crawl_config_set_openai_model", StubText<k_openai_model>);
    library.add("set_openai_prompt", StubPrompt<k_openai_prompt>);
    library.add("crawl_config_set_use_anthropic", StubFlag<k_use_anthropic>);
    library.add("crawl_config_set_anthropic_api_key", StubText<k_anthropic_api_key>);
    library.add("crawl_config_set_anthropic_model", StubText<k_anthropic_model>);
    library.add("set_anthropic_prompt", StubPrompt<k_anthropic_prompt>);
    library.add("crawl_config_set_use_deepseek", StubFlag<k_use_deepseek>);
    library.add("crawl_config_set_deepseek_api_key", StubText<k_deepseek_api_key>);
    library.add("crawl_config_set_deepseek_model", StubText<k_deepseek_model>);
    library.add("set_deepseek_prompt", StubPrompt<k_deepseek_prompt>);
    library.add("crawl_config_set_use_gemini", StubFlag<k_use_gemini>);
    library.add("crawl_config_set_gemini_api_key", StubText<k_gemini_api_key>);
    library.add("crawl_config_set_gemini_model", StubText<k_gemini_model>);
    library.add("set_gemini_prompt", StubPrompt<k_gemini_prompt>);
    processor();
    RunText(("set output-dir " + config_home.path().string()).c_str());
  }

  void TearDown() override {
    ProcessorTest::TearDown();
    g_crawl = nullptr;
  }

  // Runs the line and waits for the crawl it starts; what the crawl thread printed.
  std::string Crawl(const char* line) {
    sink.clear();
    processor().DispatchCommand(line);
    EXPECT_TRUE(processor().WaitForCrawls(std::chrono::seconds(10)));
    const std::string text = sink.text();
    const size_t starting = text.find("Starting crawl for: ");
    return starting == std::string::npos ? text : text.substr(text.find('\n', starting) + 1);
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(stub_.mutex);
    return stub_.calls;
  }

  std::string DatabasePath() const { return config_home.path().string() + "/crawl.db"; }

  CrawlStub stub_;
};

TEST_F(CrawlThreadTest, SetsUpTheCrawlInOrderAndReportsItsEnd) {
  EXPECT_EQ(Crawl("crawl https://shop.test/"),
            "Attempting to set database path to: " + DatabasePath() +
                "\n"
                "set_db_path returned: 1\n"
                "Success: Database path configured\n"
                "Creating crawl configuration...\n"
                "Configuring crawl settings...\n"
                "Starting crawl...\n\n"
                "\n"
                "Crawl Complete!\n"
                "Crawl data has been saved to: " +
                DatabasePath() +
                "\n\n"
                "Next Steps:\n"
                "  1. Use list crawls to view all stored crawls\n"
                "  2. Use export <session_id> <type> to generate reports\n"
                "     (e.g., export <session_id> html-folder)\n\n");
  // No page limit: its setter is not called at all.
  EXPECT_THAT(
      Calls(),
      ElementsAre("set_db_path(" + DatabasePath() + ")", "crawl_config_new(https://shop.test/)",
                  "concurrent_requests(20)", "rate_limit(50)", "spa(0)", "is_sitemap(0)",
                  "disable_external_links(0)", "locale(en)",
                  "user_agent(Tarvelin Crawler v26.11.18)", "device(auto)", "crawl", "crawl_free"));
  EXPECT_EQ(bridge.crawls_finished, 1);
  const std::vector<Piece> pieces = sink.pieces();
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored("Crawl Complete!\n", kGreen)),
            pieces.end());
  EXPECT_NE(std::find(pieces.begin(), pieces.end(), Colored("Next Steps:\n", kTeal)), pieces.end());
}

// OpenAI on with key, model and prompt; Anthropic on without a key (not passed at all);
// DeepSeek on with a key and no model or prompt; Gemini off with a key (not passed).
TEST_F(CrawlThreadTest, PassesLimitsProfileAndTheProvidersThatHaveKeys) {
  const std::filesystem::path file = config_home.write(
      "providers.json", R"({"output_dir": ")" + config_home.path().string() + R"(",
        "max_pages": 25, "spa": true, "locale": "en", "user_agent": "Bot/2", "device": "auto",
        "use_openai_analyzer": true, "openai_api_key": "sk-o", "openai_model": "gpt-x",
        "openai_prompt": "Be brief",
        "use_anthropic_analyzer": true, "anthropic_api_key": "", "anthropic_model": "claude-x",
        "use_deepseek_analyzer": true, "deepseek_api_key": "sk-d", "deepseek_model": "",
        "use_gemini_analyzer": false, "gemini_api_key": "sk-g"})");
  RunText(("load " + file.string()).c_str());
  RunText("set audit-profile quick");
  sink.clear();
  processor().DispatchCommand("crawl https://shop.test/");
  ASSERT_TRUE(processor().WaitForCrawls(std::chrono::seconds(10)));
  EXPECT_THAT(
      Calls(),
      ElementsAre("set_db_path(" + DatabasePath() + ")", "crawl_config_new(https://shop.test/)",
                  "concurrent_requests(20)", "rate_limit(50)", "max_pages(25)", "spa(1)",
                  "is_sitemap(0)", "disable_external_links(0)", "locale(en)", "user_agent(Bot/2)",
                  "device(auto)", "audit_profile(quick)", "use_openai(1)", "openai_api_key(sk-o)",
                  "openai_model(gpt-x)", "openai_prompt(Be brief)", "use_deepseek(1)",
                  "deepseek_api_key(sk-d)", "crawl", "crawl_free"));
  const std::string text = sink.text();
  EXPECT_THAT(text, HasSubstr("Using audit profile: quick\nSet custom OpenAI prompt from config\n"
                              "Starting crawl...\n"));
  EXPECT_THAT(text, Not(HasSubstr("sk-o")));  // keys reach the library, never the screen
}

TEST_F(CrawlThreadTest, AFailedDatabasePathIsSaidAndNoSuccessIsClaimed) {
  stub_.db_path_result = false;
  const std::string text = Crawl("crawl https://shop.test/");
  EXPECT_THAT(text, HasSubstr("set_db_path returned: 0\nError: Failed to set database path "
                              "(returned 0), crawl will use default location in current "
                              "directory\nNote: You may need to manually move crawl.db from "
                              "current directory to output directory\nCreating crawl"));
  EXPECT_THAT(
      text, HasSubstr("\nError: Crawl finished, but its data was not saved to " + DatabasePath()));
  EXPECT_THAT(text, Not(HasSubstr("Crawl Complete!")));
  EXPECT_THAT(text, Not(HasSubstr("Next Steps")));
  EXPECT_EQ(Calls().back(), "crawl_free");  // the crawl still ran
  EXPECT_EQ(bridge.crawls_finished, 1);
}

TEST_F(CrawlThreadTest, ACrawlErrorIsAFailure) {
  for (const char* line : {"\rCRAWL ERROR: Failed to open the crawl database",
                           "\\x1b[91mPANIC in run_crawl_with_config: boom\\x1b[0m"}) {
    stub_.crawl_log_line = line;
    const std::string text = Crawl("crawl https://shop.test/");
    EXPECT_THAT(text, HasSubstr("\nError: Crawl failed: the library reported a CRAWL ERROR "
                                "(see above)\n\n"))
        << line;
    EXPECT_THAT(text, Not(HasSubstr("Crawl Complete!")));
  }
  EXPECT_EQ(bridge.crawls_finished, 2);

  // A page whose address holds the words is no failure.
  stub_.crawl_log_line = "Fetching URL: https://shop.test/CRAWL ERROR: x";
  EXPECT_THAT(Crawl("crawl https://shop.test/"), HasSubstr("Crawl Complete!"));
}

TEST_F(CrawlThreadTest, MissingFunctionsAndANullConfiguration) {
  stub_.config_new_fails = true;
  EXPECT_THAT(Crawl("crawl https://shop.test/"),
              HasSubstr("Creating crawl configuration...\nError: Failed to create crawl "
                        "configuration\n\n"));
  EXPECT_THAT(Calls(), Not(::testing::Contains("crawl")));
  EXPECT_EQ(bridge.crawls_finished, 0);

  library.add<void(CrawlConfig*)>("crawl_free", nullptr);
  EXPECT_EQ(Crawl("crawl https://shop.test/"),
            "Error: Critical FFI functions not found in the library. Please update "
            "libtarvelin_lib.so\nRequired functions: crawl_config_new, crawl_free, crawl\n\n");
}

TEST_F(CrawlThreadTest, WithoutSetDbPathTheCrawlRunsButIsNotCalledSaved) {
  library.add<bool(const char*)>("set_db_path", nullptr);
  const std::string text = Crawl("crawl https://shop.test/");
  EXPECT_THAT(text,
              HasSubstr("Error: set_db_path function not available in the library\nDatabase will "
                        "be created in current working directory\nNote: Update "
                        "libtarvelin_lib.so to get database path configuration support\n"));
  EXPECT_THAT(text, Not(HasSubstr("Crawl Complete!")));
  EXPECT_EQ(Calls().front(), "crawl_config_new(https://shop.test/)");
}

TEST_F(CrawlThreadTest, RefusesWithoutAFolderOrAUrl) {
  // An empty file empties every text, the folder and the URL included.
  RunText(("load " + config_home.write("empty.json", "").string()).c_str());
  EXPECT_EQ(RunText("crawl"),
            "Error: No URL provided for crawl command and no URL set in config\nUsage: crawl "
            "<url> or set url <url> then crawl\nExample: crawl https://example.com\n\n");
  EXPECT_EQ(Crawl("crawl https://shop.test/"),
            "Error: Output directory is not specified. Use the 'set output-dir' command.\n\n");
  EXPECT_TRUE(Calls().empty());
}

TEST_F(CrawlThreadTest, AFolderEndingInASlashGetsNoSecondOne) {
  RunText(("set output-dir " + config_home.path().string() + "/").c_str());
  Crawl("crawl https://shop.test/");
  EXPECT_EQ(Calls().front(), "set_db_path(" + DatabasePath() + ")");
}

// The crawl works on a copy: a change made while it is being set up does not reach it. A second
// crawl's set-up waits until the first one's is done, so neither takes the other's database.
TEST_F(CrawlThreadTest, CrawlsUseTheirOwnCopyAndSetUpOneAtATime) {
  stub_.hold_db_path = true;
  processor().DispatchCommand("crawl https://first.test/");
  ASSERT_TRUE(stub_.entered.try_acquire_for(std::chrono::seconds(10)));
  processor().DispatchCommand("set url https://changed.test/");
  processor().DispatchCommand("set concurrent-requests 3");
  processor().DispatchCommand("crawl https://second.test/");
  // The second crawl's thread is waiting for the first one's set-up.
  EXPECT_FALSE(stub_.entered.try_acquire_for(std::chrono::milliseconds(50)));
  EXPECT_EQ(processor().running_crawls(), 2);
  stub_.release.release();
  ASSERT_TRUE(stub_.entered.try_acquire_for(std::chrono::seconds(10)));
  stub_.release.release();
  ASSERT_TRUE(processor().WaitForCrawls(std::chrono::seconds(10)));

  // The first crawl runs and is freed outside the set-up lock, so those calls may fall anywhere.
  std::vector<std::string> calls = Calls();
  std::erase_if(calls,
                [](const std::string& call) { return call == "crawl" || call == "crawl_free"; });
  const auto first = std::find(calls.begin(), calls.end(), "crawl_config_new(https://first.test/)");
  const auto second =
      std::find(calls.begin(), calls.end(), "crawl_config_new(https://second.test/)");
  ASSERT_NE(first, calls.end());
  ASSERT_NE(second, calls.end());
  EXPECT_EQ(*(first + 1), "concurrent_requests(20)");
  EXPECT_EQ(*(second + 1), "concurrent_requests(3)");
  // Each set-up runs from set_db_path to the last setter without the other in between.
  EXPECT_EQ(*(first - 1), "set_db_path(" + DatabasePath() + ")");
  EXPECT_EQ(*(second - 1), "set_db_path(" + DatabasePath() + ")");
  EXPECT_EQ(*(first + 8), "device(auto)");
  EXPECT_EQ(*(second + 8), "device(auto)");
  EXPECT_EQ(bridge.crawls_finished, 2);
  const std::vector<Piece> pieces = sink.pieces();
  EXPECT_EQ(std::count(pieces.begin(), pieces.end(), Colored("Crawl Complete!\n", kGreen)), 2);
}

}  // namespace
}  // namespace tarvelin::gui::testing
