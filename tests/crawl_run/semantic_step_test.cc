// The crawl run's semantic model step: the model found, verified and loaded before the pages,
// or a warning and a crawl without page vectors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/digest.h"
#include "crawl_logic/crawl_run.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/model_store/model_store.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/semantic/vector_storage.h"
#include "support/bert_model_fixture.h"
#include "support/http_server.h"
#include "support/log_lines.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Every test gets its own fixture object, and so its own temporary directory, server and log
// capture. lines_ is declared last, so it is built after the other members and destroyed before
// them.
class SemanticStepTest : public ::testing::Test {
 protected:
  SemanticStepTest() {
    // A model path or data directory set on the machine must not decide the outcome, so both
    // variables are dealt with before any crawl starts. A test that wants a model sets
    // TVLN_MODEL_PATH again.
    environment_.set("TVLN_MODEL_PATH", std::nullopt);
    environment_.set("XDG_DATA_HOME", (dir_.path() / "data").string());
    // The home page has text enough for a page vector, the second page too little.
    site_.route(
        "GET", "/",
        testing::Response::html(
            "<html><head><title>Home</title></head><body><p>Sentence embeddings of page text "
            "place every page of a site in one space, so that pages on the same topic lie close "
            "together and an audit can group them into clusters, find the pages that compete "
            "for one query and show which pages drift away from the topic of their "
            "section.</p><a href=\"/b\">b</a></body></html>"));
    site_.route("GET", "/b",
                testing::Response::html("<html><body><p>Second page.</p></body></html>"));
  }

  CrawlConfig config(bool semantic) const {
    // The crawl writes to the same db_path() that the tests open afterwards to read the vectors
    // back. A rate limit of 0 keeps the crawl from pausing between requests.
    CrawlConfig config = CrawlConfig::with_url(site_.url("/"));
    config.db_path = db_path();
    config.rate_limit = 0;
    config.enable_semantic_analysis = semantic;
    return config;
  }
  std::string db_path() const { return dir_.file("crawl.db").string(); }

  testing::TempDir dir_;
  testing::ScopedEnvironment environment_;
  testing::TestHttpServer site_;
  LogLines lines_;
};

// Random weights are enough here, because the checks look at the width and length of the vector
// and not at what it says about the text.
TEST_F(SemanticStepTest, VerifiedModelIsLoadedBeforeThePages) {
  // A model of the real shape: about 130 MB.
  const std::filesystem::path model = dir_.file("model/model.safetensors");
  testing::write_safetensors(model, testing::random_bert_weights(testing::full_shape_config(), 1));
  // The variable names the directory that holds model.safetensors, not the file itself.
  environment_.set("TVLN_MODEL_PATH", model.parent_path().string());
  CrawlRunSeams seams;
  // Names under .invalid never resolve, so a download could not succeed and the model has to come
  // from the disk.
  seams.model_store.url = "https://models.invalid/models/all-MiniLM-L12-v2/model.safetensors";
  // The digest is taken from the file just written, so this must come after write_safetensors();
  // any later change to the file would make the two disagree.
  seams.model_store.sha256 = model_store::sha256_file_hex(model).value();

  const CrawlRunResult<std::string> result = run_crawl(config(true), std::nullopt, seams);
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains("Vector store using directory: " + db_path()));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Semantic storage init failed"))));

  // The pages were embedded by the loaded model: one unit vector of its width per page with
  // text enough.
  auto store = semantic::VectorStorage::open(db_path());
  ASSERT_TRUE(store) << store.error().message();
  const std::vector<storage::PageVectorRecord> records = store.value().records();
  // Two pages are crawled but only the home page has text enough, so a second record would mean
  // that the short page was embedded too.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].url, site_.url("/"));
  EXPECT_EQ(records[0].title, "Home");
  ASSERT_EQ(records[0].vector.size(), model::kEmbeddingDimensions);
  // A vector has length 1 when its squares add up to 1, as 0.36 + 0.64 do for (0.6, 0.8). The sum
  // is kept in double, and the tolerance allows for the rounding of the float components.
  double squares = 0;
  for (const float value : records[0].vector) squares += double(value) * value;
  EXPECT_NEAR(squares, 1.0, 1e-4);
  // The page text starts with "Sentence embeddings", so finding the pair in lower case shows that
  // word pairs are stored with their case folded.
  EXPECT_NE(records[0].ngrams_2.find("sentence embeddings"), nullptr);
}

TEST_F(SemanticStepTest, WithoutAVerifiableModelTheCrawlGoesOnWithAWarning) {
  CrawlRunSeams seams;
  // The address is on the test's own server, so that an attempted download would show up in its
  // request count.
  seams.model_store.url = site_.url("/models/all-MiniLM-L12-v2/model.safetensors");
  seams.model_store.sha256.clear();
  const CrawlRunResult<std::string> result = run_crawl(config(true), std::nullopt, seams);
  // The missing model costs the crawl its vectors only: the run itself must still return a value.
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<std::string> lines = lines_.lines();
  EXPECT_THAT(lines, Contains(HasSubstr("Failed to initialize database: Semantic storage init "
                                        "failed: this build has no SHA-256")));
  EXPECT_THAT(lines, Contains(HasSubstr("Crawl completed")));
  // No request at all means the step gave up before the download, not after a failed one.
  EXPECT_EQ(site_.request_count("/models/all-MiniLM-L12-v2/model.safetensors"), 0u);
}

// A build without the model's digest uses the copy the user names through TVLN_MODEL_PATH once
// loading it has checked its layout and tensor shapes, says once that it was not verified, and
// downloads or deletes nothing; every page with text enough gets its vector, and the topic
// clusters of the session can be drawn.
TEST_F(SemanticStepTest, WithoutADigestTheUsersOwnCopyIsUsedUnverified) {
  // This replaces the short page of the fixture with one that has text enough, so that two vectors
  // are expected instead of one.
  site_.route("GET", "/b",
              testing::Response::html(
                  "<html><head><title>Pricing</title></head><body><p>Every plan of the service "
                  "comes with the full audit of a site, the reports in eleven formats and the "
                  "questions about a stored crawl; the larger plans add more pages per crawl, "
                  "more crawls per month and the sentence model for topic clusters.</p>"
                  "</body></html>"));
  const std::filesystem::path model = dir_.file("mine/model.safetensors");
  testing::write_safetensors(model, testing::random_bert_weights(testing::full_shape_config(), 2));
  // The size is noted before the crawl and compared after it: a deleted file would make
  // file_size() throw, and one cut short would differ.
  const std::uintmax_t model_bytes = std::filesystem::file_size(model);
  environment_.set("TVLN_MODEL_PATH", model.parent_path().string());
  CrawlRunSeams seams;
  seams.model_store.url = site_.url("/models/all-MiniLM-L12-v2/model.safetensors");
  seams.model_store.sha256.clear();

  const CrawlRunResult<std::string> result = run_crawl(config(true), std::nullopt, seams);
  ASSERT_TRUE(result) << result.error().message;
  const std::vector<std::string> lines = lines_.lines();
  const std::string warning = model_store::unverified_model_warning(model);
  // Contains() would also pass if the warning came twice, so the matching lines are counted.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1);
  EXPECT_THAT(lines, Contains("Vector store using directory: " + db_path()));
  EXPECT_THAT(lines, Not(Contains(HasSubstr("Semantic storage init failed"))));
  EXPECT_EQ(site_.request_count("/models/all-MiniLM-L12-v2/model.safetensors"), 0u);
  EXPECT_EQ(std::filesystem::file_size(model), model_bytes);

  auto store = semantic::VectorStorage::open(db_path());
  ASSERT_TRUE(store) << store.error().message();
  std::vector<std::string> urls;
  for (const storage::PageVectorRecord& record : store.value().records()) {
    urls.push_back(record.url);
    EXPECT_EQ(record.vector.size(), model::kEmbeddingDimensions);
  }
  // Sorting makes the comparison independent of the order of the records. The home page comes
  // first because its URL is a prefix of the other.
  std::sort(urls.begin(), urls.end());
  EXPECT_EQ(urls, (std::vector<std::string>{site_.url("/"), site_.url("/b")}));

  const std::string graph = dir_.file("topics.html").string();
  // The report is drawn for the crawl whose string run_crawl() returned, from the same database.
  const output::OutputStatus drawn = output::generate_report_outputs(
      db_path(), *result, output::OutputFormat::kTopicCluster, graph, {});
  ASSERT_TRUE(drawn.ok()) << drawn.message();
  const std::string page = testing::TempDir::read(graph);
  // The search for the URLs starts at the graph's data, so a URL that stands only earlier in the
  // page does not count.
  const std::size_t data = page.find("const graphData = {\"nodes\":[");
  ASSERT_NE(data, std::string::npos);
  for (const std::string& url : urls) {
    // The quotes matter: without the closing one, the home page's URL would also be found inside
    // that of /b.
    EXPECT_NE(page.find("\"" + url + "\"", data), std::string::npos) << url;
  }
}

TEST_F(SemanticStepTest, NothingOfTheStepRunsWithSemanticAnalysisOff) {
  ASSERT_TRUE(run_crawl(config(false), std::nullopt));
  // The two phrases cover both outcomes the other tests look for, the failure warning and the line
  // naming the store's directory, so neither may appear.
  EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("Semantic storage"))));
  EXPECT_THAT(lines_.lines(), Not(Contains(HasSubstr("Vector store"))));
}

}  // namespace
}  // namespace tarvelin
