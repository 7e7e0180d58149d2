// The two graph pages: the graph documents of a small crawl database against golden texts,
// the host and link rules of the sitemap graph, similarity and clusters of the topic graph,
// the metadata extractors, the template fill and the dispatcher's routes and errors.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/html/document.h"
#include "output/output_fixture.h"
#include "quarnel/output/d3_library.h"
#include "quarnel/output/generators/page_metadata.h"
#include "quarnel/output/generators/sitemap_graph.h"
#include "quarnel/output/generators/topic_cluster_graph.h"
#include "quarnel/output/generators/topic_clusters.h"
#include "quarnel/output/report_outputs.h"
#include "quarnel/output/template_dir.h"
#include "quarnel/output/text_sink.h"
#include "quarnel/semantic/vector_storage.h"

namespace tarvelin::output {
namespace {

// The base64 SHA-384 of `bytes`, as a Subresource Integrity value carries it.
std::string base64_sha384(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha384(), nullptr);
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  text.resize(static_cast<std::size_t>(EVP_EncodeBlock(
      reinterpret_cast<unsigned char*>(text.data()), digest, static_cast<int>(size))));
  return text;
}

// A site crawled from https://site.example/: the home page (a title holding a closing script
// tag), an about page on another port and scheme, a page on a subdomain, a page whose stored
// analysis is not JSON and one whose links are not strings; a second session holds one page.
constexpr const char* kGraphSql = R"sql(
INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, end_time, total_pages,
  app_version, crawl_config) VALUES
 ('g1', 'https://site.example/', '2024-07-01T00:00:00+00:00', NULL, 5, '1', '{}'),
 ('g2', 'https://site.example/', '2024-07-02T00:00:00+00:00', NULL, 1, '1', '{}'),
 ('other', 'https://www.site.example/', '2024-07-03T00:00:00+00:00', NULL, 1, '1', '{}'),
 ('bad', 'not a url', '2024-07-04T00:00:00+00:00', NULL, 1, '1', '{}');
INSERT INTO pages (id, url, html_content, request_headers, response_headers, status_code,
  crawl_timestamp, crawl_config, app_version, crawl_session_id) VALUES
 (101, 'https://site.example/', '<title> Home </script><script>alert(1)</script> & "more" </title>
  <meta name="Description" content="capital D"><meta name="description" content="  Fresh café  ">
  <meta name="description" content="second"><meta property="og:image" content="/og.png">',
  '{}', '{}', 200, '2024-07-01T00:00:01+00:00', '{}', '1', 'g1'),
 (102, 'http://site.example:8080/about', '<title>   </title><meta name="description">
  <meta property="og:image" content=" "><meta name="twitter:image" content="https://cdn.example/t.png">',
  '{}', '{}', 301, '2024-07-01T00:00:02+00:00', '{}', '1', 'g1'),
 (103, 'https://www.site.example/', '<title>WWW</title>', '{}', '{}', 200,
  '2024-07-01T00:00:03+00:00', '{}', '1', 'g1'),
 (104, 'https://site.example/Blog', '', '{}', '{}', 404, '2024-07-01T00:00:04+00:00', '{}', '1', 'g1'),
 (105, 'https://site.example/c', '<title>C</title>', '{}', '{}', 500, '2024-07-01T00:00:05+00:00',
  '{}', '1', 'g1'),
 (106, 'https://site.example/two', '<title>Two</title><meta name="description" content="from g2">',
  '{}', '{}', 200, '2024-07-02T00:00:01+00:00', '{}', '1', 'g2'),
 (107, 'https://site.example/', '', '{}', '{}', 200, '2024-07-03T00:00:01+00:00', '{}', '1', 'other'),
 (108, 'https://site.example/', '', '{}', '{}', 200, '2024-07-04T00:00:01+00:00', '{}', '1', 'bad'),
 (109, 'https://nometa.example/', '', '{}', '{}', 200, '2024-07-04T00:00:01+00:00', '{}', '1', 'nometa');
INSERT INTO analyzer_outputs (page_id, analyzer_name, output_data, created_at) VALUES
 (101, 'complete_analysis', '{"internal_links":["https://site.example/","http://site.example:8080/about","http://site.example:8080/about","https://site.example/blog","https://site.example/Blog/","https://www.site.example/","https://site.example/c"]}', 'x'),
 (101, 'warnings', '{"internal_links":["https://site.example/c"]}', 'x'),
 (102, 'complete_analysis', 'not json', 'x'),
 (104, 'complete_analysis', '{"internal_links":["https://site.example/", 1]}', 'x'),
 (105, 'complete_analysis', '{"internal_links":["https://site.example/Blog"]}', 'x');
)sql";

class GraphPagesTest : public OutputFixture {
 protected:
  void SetUp() override {
    OutputFixture::SetUp();
    run_sql(db_path_, kGraphSql);
    auto database = storage::open_crawl_database(db_path_);
    ASSERT_TRUE(database) << database.error().message();
    database_.emplace(std::move(*database));
  }

  // Page vectors of 8 dimensions: a, b = a + e1, c = e1 (a chain a-b-c), d = e2 alone, e at
  // exactly 0.35 from d (7, 18, 5, 1, 1 has the norm 20), f = 2a (similarity 1.0 to a). The
  // pages of a and b lie in two sessions; c has no page row.
  void store_vectors() {
    auto store = semantic::VectorStorage::open(db_path_);
    ASSERT_TRUE(store) << store.error().message();
    struct Vector {
      const char* url;
      const char* title;
      std::vector<float> values;
      const char* session;
    };
    const std::vector<Vector> vectors = {
        {"https://site.example/", "Brand: Home Page | Site", {1, 0, 0, 0, 0, 0, 0, 0}, "g1"},
        {"https://site.example/two", "Two", {1, 1, 0, 0, 0, 0, 0, 0}, "g2"},
        {"https://site.example/gone", "<b>Gone</b> & away", {0, 1, 0, 0, 0, 0, 0, 0}, "g1"},
        {"https://site.example/c", "", {0, 0, 1, 0, 0, 0, 0, 0}, "g1"},
        {"https://site.example/e", "E", {0, 0, 7, 18, 5, 1, 1, 0}, "g1"},
        {"https://site.example/f", "F", {2, 0, 0, 0, 0, 0, 0, 0}, "g1"},
    };
    for (const Vector& v : vectors) {
      ASSERT_TRUE(store->add_page(v.url, v.title, v.values, {}, {}, 10, v.session).ok());
    }
  }

  std::string sitemap_json(const std::string& session) {
    std::string json;
    StringSink sink(json);
    GraphJsonWriter writer(sink);
    const OutputStatus status = sitemap_graph_json(*database_, session, writer);
    EXPECT_TRUE(status.ok()) << status.message();
    return json;
  }

  std::optional<storage::CrawlDatabase> database_;
};

TEST_F(GraphPagesTest, SitemapDocumentMatchesGoldenFile) {
  expect_golden("sitemap_graph.json", sitemap_json("g1"));
}

TEST_F(GraphPagesTest, SitemapKeepsOnlyTheStartHost) {
  // The start URL has one more leading label than the stored home page: no nodes.
  EXPECT_EQ(sitemap_json("other"), R"({"nodes":[],"links":[]})");
}

TEST_F(GraphPagesTest, TopicDocumentMatchesGoldenFile) {
  store_vectors();
  std::string json;
  StringSink sink(json);
  GraphJsonWriter writer(sink);
  const OutputStatus status = topic_cluster_json(*database_, writer);
  ASSERT_TRUE(status.ok()) << status.message();
  expect_golden("topic_cluster_graph.json", json);
}

struct GraphError {
  const char* session;
  OutputFormat format;
  const char* message;
};

class GraphErrorTest : public GraphPagesTest, public ::testing::WithParamInterface<GraphError> {};

TEST_P(GraphErrorTest, EndsWithTheText) {
  const std::string path = dir_.file("graph.html").string();
  const auto status =
      generate_report_outputs(db_path_, GetParam().session, GetParam().format, path, {});
  EXPECT_EQ(status.message(), GetParam().message);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(dir_.file(std::string(kD3ScriptFileName))));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GraphErrorTest,
    ::testing::Values(
        GraphError{"nometa", OutputFormat::kSitemap, "Crawl metadata not found"},
        GraphError{"bad", OutputFormat::kSitemap, "relative URL without a base"},
        GraphError{"none", OutputFormat::kTopicCluster, "No pages found for this session"},
        GraphError{"g1", OutputFormat::kTopicCluster,
                   "No page vectors found in database. Topic clustering requires semantic "
                   "analysis to be enabled during crawl. Please re-crawl with 'set "
                   "enable-semantic-analysis true' before running the crawl."}));

TEST_F(GraphPagesTest, DispatcherWritesBothPagesWithTheDocumentInTheScript) {
  store_vectors();
  for (const OutputFormat format : {OutputFormat::kSitemap, OutputFormat::kTopicCluster}) {
    const std::string path = dir_.file("graph.html").string();
    ASSERT_TRUE(generate_report_outputs(db_path_, "g2", format, path, {}).ok());
    const std::string page = testing::TempDir::read(path);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 40);
    EXPECT_EQ(page.find("{json_data}"), std::string::npos);
    EXPECT_NE(page.find("const graphData = {\"nodes\":["), std::string::npos);
    // D3 from the copy beside the page, the pinned file from the network only without it.
    EXPECT_NE(page.find("<script src=\"d3-7.9.0.min.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("integrity=\"sha384-"), std::string::npos);
    // Only the page's own script elements ever close: the D3 copy, its fallback and the graph.
    std::size_t closes = 0;
    for (std::size_t at = page.find("</script>"); at != std::string::npos;
         at = page.find("</script>", at + 1)) {
      ++closes;
    }
    EXPECT_EQ(closes, 3u);
  }
}

TEST_F(GraphPagesTest, TheD3CopyAndItsLicenceStandBesideThePage) {
  const std::string path = dir_.file("graph.html").string();
  ASSERT_TRUE(generate_report_outputs(db_path_, "g2", OutputFormat::kSitemap, path, {}).ok());
  const std::string script = testing::TempDir::read(dir_.file(std::string(kD3ScriptFileName)));
  EXPECT_TRUE(script.starts_with("// https://d3js.org v7.9.0 ")) << script.substr(0, 40);
  // The file whose digest the page pins for its network fallback.
  const std::string page = testing::TempDir::read(path);
  const std::size_t pinned = page.find("integrity=\"sha384-");
  ASSERT_NE(pinned, std::string::npos);
  EXPECT_EQ(page.substr(pinned + 18, 64), base64_sha384(script));
  const std::string licence = testing::TempDir::read(dir_.file(std::string(kD3LicenceFileName)));
  EXPECT_TRUE(licence.starts_with("Copyright 2010-2023 Mike Bostock")) << licence;
  EXPECT_NE(licence.find("Permission to use, copy, modify, and/or distribute"), std::string::npos);
}

TEST_F(GraphPagesTest, FolderTemplateReceivesTheDocumentAtEveryMarker) {
  testing::TempDir templates;
  templates.write("sitemap_graph.html", "A{json_data}B{json_data}C");
  ASSERT_FALSE(configure_template_dir(templates.path().string()).has_value());
  const std::string path = dir_.file("graph.html").string();
  const OutputStatus status = generate_force_directed_graph(*database_, "other", path);
  EXPECT_FALSE(configure_template_dir(std::nullopt).has_value());
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(testing::TempDir::read(path), R"(A{"nodes":[],"links":[]}B{"nodes":[],"links":[]}C)");
}

// Topic clusters on record lists written in the test: the threshold, the search limit and the
// numbering of clusters.
storage::PageVectorRecord record(std::string url, std::vector<float> vector) {
  storage::PageVectorRecord r;
  r.url = std::move(url);
  r.vector = std::move(vector);
  return r;
}

TEST(TopicClustersTest, OneVectorIsOneGroupWithoutLinks) {
  const std::vector<storage::PageVectorRecord> records = {record("a", {0.3f, 0.4f})};
  const TopicClusters clusters = find_topic_clusters(records);
  ASSERT_EQ(clusters.nodes.size(), 1u);
  EXPECT_EQ(clusters.nodes[0].group, 1u);
  EXPECT_TRUE(clusters.links.empty());
}

TEST(TopicClustersTest, UnlinkableVectorsFormGroupsOfTheirOwnInListOrder) {
  // Different lengths, an empty and a zero vector never link, even when pointing one way.
  const std::vector<storage::PageVectorRecord> records = {
      record("a", {1, 0}), record("b", {1, 0, 0}), record("c", {}),
      record("d", {0, 0}), record("e", {0, 1}),    record("f", {-1, 0})};
  const TopicClusters clusters = find_topic_clusters(records);
  EXPECT_TRUE(clusters.links.empty());
  ASSERT_EQ(clusters.nodes.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(clusters.nodes[i].record, i);
    EXPECT_EQ(clusters.nodes[i].group, i + 1);
  }
}

TEST(TopicClustersTest, EachSearchKeepsOnlyTheFiveHundredMostSimilar) {
  // A hub and 600 copies of its direction: the hub's own search keeps the hub and the first
  // 499 copies (ties in list order), so the other 101 copies link to the hub from their own.
  std::vector<storage::PageVectorRecord> records = {record("hub", {1, 0})};
  for (int i = 0; i < 600; ++i) records.push_back(record("p." + std::to_string(i) + ".", {1, 0}));
  const TopicClusters clusters = find_topic_clusters(records);
  std::size_t from_hub = 0;
  std::size_t to_hub = 0;
  for (const TopicLink& link : clusters.links) {
    from_hub += link.source == 0 ? 1 : 0;
    to_hub += link.target == 0 ? 1 : 0;
  }
  EXPECT_EQ(from_hub, kTopicSearchLimit - 1);
  EXPECT_EQ(to_hub, 101u);
  for (const TopicNode& node : clusters.nodes) EXPECT_EQ(node.group, 1u);
}

struct MetadataCase {
  const char* name;
  const char* html;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> image;
};

class PageMetadataTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(PageMetadataTest, ReadsTheFirstMatchingElement) {
  storage::PageRecord page;
  page.html_content = GetParam().html;
  EXPECT_EQ(extract_page_title(page), GetParam().title);
  EXPECT_EQ(extract_meta_description(page), GetParam().description);
  EXPECT_EQ(extract_meta_image(page), GetParam().image);
}

INSTANTIATE_TEST_SUITE_P(
    Extractors, PageMetadataTest,
    ::testing::Values(
        MetadataCase{"Empty", "", std::nullopt, std::nullopt, std::nullopt},
        MetadataCase{"BlankTitle", "<title> \u3000\n</title>", std::nullopt, std::nullopt,
                     std::nullopt},
        MetadataCase{"TrimmedTitleWithMarkupAsText", "<title>\n <b>Hi</b> \u00a0</title>",
                     "<b>Hi</b>", std::nullopt, std::nullopt},
        MetadataCase{"FirstDescriptionOnlyAndExactCase",
                     R"(<meta name="DESCRIPTION" content="no"><meta name="description">)"
                     R"(<meta name="description" content="later">)",
                     std::nullopt, std::nullopt, std::nullopt},
        MetadataCase{"EmptyOgImageFallsBackToTwitter",
                     R"(<meta property="og:image" content=""><meta name="twitter:image" )"
                     R"(content=" /t.png ">)",
                     std::nullopt, std::nullopt, "/t.png"},
        MetadataCase{"OgImageWins",
                     R"(<meta name="twitter:image" content="t"><meta property="og:image" )"
                     R"(content="o"><title>T</title><title>U</title>)",
                     "T", std::nullopt, "o"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvelin::output
