// Crawls with the AI providers switched on, against loopback stand-ins for the four provider
// APIs: each page's answers land in its analysis sections, failures in its issues, and the API
// key reaches no log line, host line or stored byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crawl_logic/crawl_run.h"
#include "storage/crawl_db_fixture.h"
#include "support/fake_retry_timing.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/scoped_environment.h"

namespace tarvelin {
namespace {

using Json = nlohmann::json;
using testing::Response;

constexpr std::string_view kProviderKey = "sk-Secret-4f9Q";
// The path contains the model name, so the route answers only while the crawl uses this model. The
// fixture clears GEMINI_MODEL, and the tests leave the model at its default.
const std::string kGeminiPath = "/v1beta/models/gemini-3.5-flash-lite:generateContent";

// Runs whole crawls of a two-page loopback site, with one loopback server for each provider. A
// test registers provider replies, adds keys to `config()`, calls `run_crawl` with `seams()`, then
// reads the results from the database file through `page_outputs()`.
class ProviderCrawlTest : public LogTest {
 protected:
  ProviderCrawlTest() {
    // Clears twelve variables, three for each of four providers, so that keys, models or prompts
    // set on the developer's machine can't change what a test sees.
    for (const char* prefix : {"ANTHROPIC", "DEEPSEEK", "OPENAI", "GEMINI"}) {
      for (const char* suffix : {"_API_KEY", "_MODEL", "_PROMPT"}) {
        environment_.set(std::string(prefix) + suffix, std::nullopt);
      }
    }
    // The home page links to "/b", which is how the crawl finds its second page. Tests that count
    // results per page rely on there being exactly these two.
    site_.route("GET", "/",
                Response::html("<html><head><title>Home</title></head><body>"
                               "<a href=\"/b\">B</a></body></html>"));
    site_.route("GET", "/b",
                Response::html("<html><head><title>B</title></head><body>"
                               "<p>Bee</p></body></html>"));
  }

  // Switches on all four providers but sets no keys, so each test has to supply the ones it needs.
  CrawlConfig config() const {
    CrawlConfig config = CrawlConfig::with_url(site_.url("/"));
    config.db_path = dir_.file("crawl.db").string();
    config.rate_limit = 0;
    config.use_anthropic = config.use_deepseek = config.use_openai = config.use_gemini = true;
    return config;
  }

  CrawlRunSeams seams() {
    CrawlRunSeams seams;
    // The endpoints are matched by position: OpenAI, DeepSeek, Anthropic, Gemini. OpenAI and
    // DeepSeek use the same request path in these tests, so swapping them would send each one's
    // requests to the other's server without a routing error.
    seams.providers = SendContext{.endpoints = {openai_.base_url(), deepseek_.base_url(),
                                                anthropic_.base_url(), gemini_.base_url()},
                                  .timing = timing_.timing()};
    return seams;
  }

  // The stored output `name` ("complete_analysis", "warnings") of each crawled page (not the
  // audit's pseudo-pages), by path.
  std::map<std::string, Json> page_outputs(const std::string& name) {
    storage::RawDb db(dir_.file("crawl.db").string());
    std::map<std::string, Json> pages;
    for (const auto& row :
         db.rows("SELECT url, output_data FROM pages JOIN analyzer_outputs ON pages.id = page_id "
                 "AND analyzer_name = '" +
                 name + "'")) {
      const std::string url = *row[0];
      // The exact URL match keeps only the two site pages. Removing the base URL then leaves "/"
      // or "/b" as the map key, so tests don't depend on the server's address.
      if (url == site_.url("/") || url == site_.url("/b")) {
        pages[url.substr(site_.base_url().size())] = Json::parse(*row[1]);
      }
    }
    return pages;
  }

  testing::ScopedEnvironment environment_;
  testing::TestHttpServer site_;
  testing::TestHttpServer openai_;
  testing::TestHttpServer deepseek_;
  testing::TestHttpServer anthropic_;
  testing::TestHttpServer gemini_;
  testing::FakeRetryTiming timing_;
};

// The providers answer in different shapes: a JSON array inside a string, a "- " list and a "* "
// list. Each must end up as a one-item recommendation list, while "raw_response" keeps the text as
// it was received.
TEST_F(ProviderCrawlTest, EveryProviderAnswerIsStoredInItsSection) {
  openai_.route("POST", "/v1/chat/completions",
                Response(200, R"({"choices":[{"message":{"content":"[\"openai tip\"]"}}]})"));
  deepseek_.route("POST", "/v1/chat/completions",
                  Response(200, R"({"choices":[{"message":{"content":"- deepseek tip"}}]})"));
  anthropic_.route("POST", "/v1/messages",
                   Response(200, R"({"content":[{"type":"text","text":"[\"anthropic tip\"]"}]})"));
  gemini_.route(
      "POST", kGeminiPath,
      Response(200, R"({"candidates":[{"content":{"parts":[{"text":"* gemini tip"}]}}]})"));
  // `this->` is needed because the new variable hides the method of the same name from the start
  // of its own initializer.
  CrawlConfig config = this->config();
  config.anthropic_api_key = config.deepseek_api_key = config.openai_api_key =
      config.gemini_api_key = std::string(kProviderKey);

  ASSERT_TRUE(run_crawl(config, std::nullopt, seams()));

  const auto pages = page_outputs("complete_analysis");
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& [path, page] : pages) {
    SCOPED_TRACE(path);
    EXPECT_EQ(
        page["openai_analysis"],
        Json::parse(R"({"recommendations":["openai tip"],"raw_response":"[\"openai tip\"]"})"));
    EXPECT_EQ(
        page["deepseek_analysis"],
        Json::parse(R"({"recommendations":["deepseek tip"],"raw_response":"- deepseek tip"})"));
    EXPECT_EQ(page["anthropic_analysis"]["recommendations"], Json::parse(R"(["anthropic tip"])"));
    EXPECT_EQ(page["gemini_analysis"]["recommendations"], Json::parse(R"(["gemini tip"])"));
  }
  for (const auto& [path, issues] : page_outputs("warnings")) {
    EXPECT_EQ(issues.dump().find("analyzer error"), std::string::npos) << path;
  }
  for (const auto* server : {&openai_, &deepseek_, &anthropic_, &gemini_}) {
    // One request per page for each provider, so two pages give two. A higher count would mean
    // that a good answer had been asked for again.
    EXPECT_EQ(server->request_count(), 2u);
  }
}

// Every failure path at once: a missing key, a 401 and a 400 whose bodies echo the key, a 2xx
// reply that echoes it, and an unreachable provider. The key must appear nowhere afterwards.
TEST_F(ProviderCrawlTest, FailuresBecomePageIssuesAndTheKeyLeaksNowhere) {
  const std::string log = open_file("crawl.log");
  const std::string key(kProviderKey);
  openai_.route(
      "POST", "/v1/chat/completions",
      Response(401, R"({"error":{"message":"Incorrect API key provided: )" + key + R"("}})"));
  anthropic_.route("POST", "/v1/messages",
                   Response(400, R"({"error":{"type":"bad","message":"key )" + key + R"("}})"));
  gemini_.route("POST", kGeminiPath,
                Response(200, R"({"candidates":[{"content":{"parts":[{"text":"- tip for )" + key +
                                  R"("}]}}],"echo":")" + key + R"("})"));
  deepseek_.stop();  // unreachable: every attempt fails at once until the budget ends
  CrawlConfig config = this->config();
  config.anthropic_api_key = config.openai_api_key = config.gemini_api_key = key;
  config.deepseek_api_key = key;
  config.use_openai = true;
  // With a single page, the request counts and the elapsed time below belong to that page alone.
  config.max_pages = 1;

  ASSERT_TRUE(run_crawl(config, std::nullopt, seams()));

  const auto pages = page_outputs("complete_analysis");
  ASSERT_EQ(pages.size(), 1u);
  const Json& page = pages.at("/");
  const Json issues = page_outputs("warnings").at("/");
  std::vector<std::string> provider_issues;
  for (const auto& issue : issues) {
    const std::string message = issue["message"];
    // The page's warnings also hold findings from other analyzers, so only messages with this text
    // are collected.
    if (message.find(" analyzer error: ") == std::string::npos) continue;
    provider_issues.push_back(message);
    EXPECT_EQ(issue["severity"], "medium") << message;
  }
  // Three and not four, because Gemini's reply succeeds. The indexes below also fix the order:
  // Anthropic, DeepSeek, OpenAI.
  ASSERT_EQ(provider_issues.size(), 3u);
  EXPECT_EQ(
      provider_issues[0],
      R"(Anthropic analyzer error: Permanent error: Anthropic API error: Status 400 Bad Request, {"error":{"type":"bad","message":"key ***"}})");
  EXPECT_THAT(provider_issues[1],
              ::testing::StartsWith("DeepSeek analyzer error: Transient error after retries: "));
  EXPECT_EQ(
      provider_issues[2],
      R"(OpenAI analyzer error: Permanent error: OpenAI API error: Status 401 Unauthorized, {"error":{"message":"Incorrect API key provided: ***"}})");
  // The key is masked in successful answers too: the echoed key inside the tip is stored as "***".
  EXPECT_EQ(page["gemini_analysis"]["recommendations"], Json::parse(R"(["tip for ***"])"));
  EXPECT_TRUE(page["openai_analysis"].is_null());
  // A 401 or 400 is permanent, so it is sent once and never retried, unlike the unreachable
  // provider.
  EXPECT_EQ(openai_.request_count(), 1u);
  EXPECT_EQ(anthropic_.request_count(), 1u);
  // The unreachable provider held the page for its whole budget, and no longer.
  EXPECT_GT(timing_.elapsed(), std::chrono::seconds(240));
  EXPECT_LE(timing_.elapsed(), std::chrono::seconds(300));

  set_log_file_setting("");
  // Proves that the raw Gemini reply, which contained the key twice, did reach the log. The
  // searches below therefore cover text where the key would have shown.
  ASSERT_NE(testing::TempDir::read(log).find("Raw Gemini API response"), std::string::npos);
  // Looks through each entry in the test's folder, which takes in the database as well as any file
  // kept beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(testing::TempDir::read(entry.path()).find(key), std::string::npos) << entry.path();
  }
  for (const std::string& line : received_lines()) {
    EXPECT_EQ(line.find(key), std::string::npos) << line;
  }
}

// A prompt-file setting that names a folder: its read fails as a value, so the crawl warns and
// asks with the default prompt instead of ending.
TEST_F(ProviderCrawlTest, APromptFileThatIsAFolderWarnsAndTheDefaultPromptIsUsed) {
  openai_.route("POST", "/v1/chat/completions",
                Response(200, R"({"choices":[{"message":{"content":"[\"openai tip\"]"}}]})"));
  CrawlConfig config = this->config();
  // Leaves OpenAI as the only provider, so the others, which have no key here, add no issues or
  // requests.
  config.use_anthropic = config.use_deepseek = config.use_gemini = false;
  config.openai_api_key = std::string(kProviderKey);
  config.openai_prompt_file = dir_.path().string();
  config.max_pages = 1;

  ASSERT_TRUE(run_crawl(config, std::nullopt, seams()));

  EXPECT_THAT(
      received_lines(),
      ::testing::Contains(::testing::HasSubstr("Error reading prompt file " + dir_.path().string() +
                                               " for OpenAI: Is a directory.")));
  EXPECT_THAT(received_lines(), ::testing::Not(::testing::Contains(::testing::HasSubstr("PANIC"))));
  const auto pages = page_outputs("complete_analysis");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages.at("/")["openai_analysis"]["recommendations"], Json::parse(R"(["openai tip"])"));
  EXPECT_EQ(openai_.request_count(), 1u);
}

TEST_F(ProviderCrawlTest, MissingKeyIsAMediumIssueOnEveryPage) {
  CrawlConfig config = this->config();
  config.use_anthropic = config.use_deepseek = config.use_gemini = false;
  // A key made only of spaces counts as missing. The constructor has cleared OPENAI_API_KEY, so
  // there is no fallback and the issue text names both sources.
  config.openai_api_key = "   ";

  ASSERT_TRUE(run_crawl(config, std::nullopt, seams()));

  const auto pages = page_outputs("warnings");
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& [path, issues] : pages) {
    int found = 0;
    for (const auto& issue : issues) {
      if (issue["message"] !=
          "OpenAI analyzer error: OpenAI API key not configured and "
          "OPENAI_API_KEY is not set") {
        continue;
      }
      ++found;
      EXPECT_EQ(issue["severity"], "medium");
    }
    // Each page must carry the issue exactly once. The dump is printed on failure to show what was
    // stored instead.
    EXPECT_EQ(found, 1) << path << issues.dump();
  }
  // The missing key is noticed before anything is sent, so the server sees no request even though
  // two pages were analyzed.
  EXPECT_EQ(openai_.request_count(), 0u);
}

}  // namespace
}  // namespace tarvelin
