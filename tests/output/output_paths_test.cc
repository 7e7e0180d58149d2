// Where outputs go: the name of each kind inside a folder, the base name from the session, the
// file-name helpers, and that stored data cannot name a path outside the chosen folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/time.h"
#include "output/output_fixture.h"
#include "quarnel/output/output_paths.h"
#include "quarnel/output/safe_names.h"
#include "quarnel/storage/database.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  OutputFormat format;
  const char* name;
};

// The base name is always a_b here, so a case shows just what the format adds to it.
class FolderNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FolderNameTest, KindGivesItsName) {
  EXPECT_EQ(output_name_in_folder(GetParam().format, "a_b"), GetParam().name);
}

// The two folder formats take the bare base name without an extension, and so share one name.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, FolderNameTest,
    ::testing::Values(
        NameCase{OutputFormat::kJson, "a_b.json"}, NameCase{OutputFormat::kJsonl, "a_b.jsonl"},
        NameCase{OutputFormat::kJsonlSummary, "a_b_summary.jsonl"},
        NameCase{OutputFormat::kXml, "a_b.xml"}, NameCase{OutputFormat::kCsv, "a_b.csv"},
        NameCase{OutputFormat::kCsvFlat, "a_b_flat.csv"},
        NameCase{OutputFormat::kHtmlFolder, "a_b"}, NameCase{OutputFormat::kJsonFiles, "a_b"},
        NameCase{OutputFormat::kSitemap, "a_b_sitemap.html"},
        NameCase{OutputFormat::kTopicCluster, "a_b_topic_cluster.html"},
        NameCase{OutputFormat::kBrokenLinks, "a_b_broken_links.csv"}));

// A replaced character gives one underscore whatever its length in bytes: the emoji takes four
// bytes in UTF-8 and becomes a single underscore, while the accented letters stay.
TEST(SafeNamesTest, HelpersMapCharactersOneForOne) {
  EXPECT_EQ(sanitize_host_name("a.b.c:8080"), "a_b_c_8080");
  EXPECT_EQ(sanitize_host_name("a b"), "a_b");
  EXPECT_EQ(sanitize_file_name("a-b/c?x=1.html"), "a-b_c_x_1_html");
  EXPECT_EQ(sanitize_file_name("café/menü_😀"), "café_menü__");
  EXPECT_EQ(sanitize_file_name("../../etc/passwd"), "______etc_passwd");
  std::string long_name;
  // 250 two-byte letters make 500 bytes. Cutting to 200 characters must leave 400 bytes; a cut at
  // 200 bytes would keep half as many letters.
  for (int i = 0; i < 250; ++i) long_name += "é";
  EXPECT_EQ(truncate_chars(long_name, 200), long_name.substr(0, 400));
  EXPECT_EQ(truncate_chars("abc", 200), "abc");
  // The limit of 200 applies to the name before the extension, so the result is 205 characters
  // long.
  EXPECT_EQ(page_file_name(std::string(300, 'a'), ".json"), std::string(200, 'a') + ".json");
}

class BuildOutputPathTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir_.path().string(); }
  testing::TempDir dir_;
};

TEST_F(BuildOutputPathTest, FilePathIsUsedAsGiven) {
  // A path that is neither an existing folder nor ends in a separator counts as a file. Its
  // extension is left alone even where it disagrees with the format, and an empty path stays
  // empty.
  EXPECT_EQ(build_output_path("report.json", OutputFormat::kCsv, "s", "a_b"), "report.json");
  EXPECT_EQ(build_output_path("", OutputFormat::kCsv, "s", "a_b"), "");
}

TEST_F(BuildOutputPathTest, FolderReceivesTheBaseNameOrTheSessionId) {
  // A base name wins over the session id, which is used when the base name is nullopt. A folder
  // given with a final slash gets no second one.
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kXml, "s", "a_b_8443"),
            folder() + "/a_b_8443.xml");
  EXPECT_EQ(build_output_path(folder() + "/", OutputFormat::kCsvFlat, "1700-abc", std::nullopt),
            folder() + "/1700-abc_flat.csv");
  // The final separator alone marks a folder; the test creates none called out. A backslash counts
  // as such a mark too, but a slash is still added after it.
  EXPECT_EQ(build_output_path("out/", OutputFormat::kJson, "s", "h"), "out/h.json");
  EXPECT_EQ(build_output_path("out\\", OutputFormat::kJson, "s", "h"), "out\\/h.json");
}

TEST_F(BuildOutputPathTest, StoredSessionIdCannotLeaveTheFolder) {
  // Each dot and slash of the id becomes an underscore: the six characters of ../../ give six, and
  // the slash between x and y one more, which leaves a single path component.
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kJson, "../../x/y", std::nullopt),
            folder() + "/______x_y.json");
}

TEST_F(BuildOutputPathTest, HtmlFolderTakesATimeSuffixWhenTheNameIsTaken) {
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kHtmlFolder, "s", "a_b"), folder() + "/a_b");
  fs::create_directory(dir_.file("a_b"));
  // Reading the clock before and after the call gives a range, so the test also holds when the
  // second changes in between.
  const std::int64_t before = base::unix_seconds_now();
  const std::string taken = build_output_path(folder(), OutputFormat::kHtmlFolder, "s", "a_b");
  const std::int64_t after = base::unix_seconds_now();
  const std::string prefix = folder() + "/a_b_";
  // Has to be fatal: on a shorter result, the substr below would throw.
  ASSERT_TRUE(taken.starts_with(prefix)) << taken;
  const std::int64_t seconds = std::stoll(taken.substr(prefix.size()));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  // The per-page folder keeps its plain name and is written into.
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kJsonFiles, "s", "a_b"), folder() + "/a_b");
}

// The suffix is the second the clock gives, read only when the plain name is taken.
TEST_F(BuildOutputPathTest, TheSuffixIsTheSecondTheClockGives) {
  int reads = 0;
  // Counts its calls, so the test can tell that the clock was not consulted as well as what was
  // done with its value.
  const SecondsClock clock = [&reads] {
    ++reads;
    return std::int64_t{1700000000};
  };
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kHtmlFolder, "s", "a_b", clock),
            folder() + "/a_b");
  EXPECT_EQ(reads, 0);
  fs::create_directory(dir_.file("a_b"));
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kHtmlFolder, "s", "a_b", clock),
            folder() + "/a_b_1700000000");
  EXPECT_EQ(reads, 1);
  // The name is still taken, yet this format keeps it and leaves the count at 1.
  EXPECT_EQ(build_output_path(folder(), OutputFormat::kJsonFiles, "s", "a_b", clock),
            folder() + "/a_b");
  EXPECT_EQ(reads, 1);
}

class ResolveOutputPathTest : public OutputFixture {
 protected:
  // Opens the database afresh on each call, so rows a test has added beforehand are seen. On
  // failure it records the error and returns an empty string, which then fails the caller's
  // comparison too.
  std::string resolve(const std::string& session, OutputFormat format) {
    auto database = storage::open_crawl_database(db_path_);
    EXPECT_TRUE(database);
    auto path = resolve_output_path(*database, session, format, dir_.path().string());
    EXPECT_TRUE(path) << path.error().message();
    return path ? *path : std::string();
  }
};

// The four sessions take four routes: s1 gives host and port, old gives a host without port, serp1
// has snippet rows but no metadata and gets a fixed name, and an id found nowhere is used itself,
// its hyphen kept.
TEST_F(ResolveOutputPathTest, BaseNameComesFromTheSession) {
  const std::string folder = dir_.path().string();
  EXPECT_EQ(resolve("s1", OutputFormat::kXml), folder + "/example_com_8443.xml");
  EXPECT_EQ(resolve("old", OutputFormat::kJson), folder + "/old_example.json");
  EXPECT_EQ(resolve("serp1", OutputFormat::kJson), folder + "/serp_report.json");
  EXPECT_EQ(resolve("no-metadata", OutputFormat::kCsvFlat), folder + "/no-metadata_flat.csv");
}

TEST_F(ResolveOutputPathTest, StartUrlWithoutHostFallsBackToTheSessionId) {
  run_sql(db_path_,
          "INSERT INTO crawl_metadata (crawl_session_id, start_url, start_time, app_version, "
          "crawl_config) VALUES ('x.y', 'not a url', '2020-01-01T00:00:00+00:00', 'v', '{}')");
  // The fallback id is sanitised as well, so x.y turns into x_y.
  EXPECT_EQ(resolve("x.y", OutputFormat::kJson), dir_.path().string() + "/x_y.json");
}

}  // namespace
}  // namespace tarvelin::output
