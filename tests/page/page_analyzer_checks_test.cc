// The accessibility, security, internationalisation and certificate steps of the page pipeline.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"
#include "support/log_lines.h"
#include "support/offline_certificate.h"
#include "support/repeat.h"
#include "support/tls_server.h"

namespace tarvelin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using Json = nlohmann::ordered_json;

// Each call builds fresh settings and returns them through a non-const pointer, so a test can
// still change them (a custom filter, the network guard) before handing them to an analyzer, which
// takes them as const. With external links disabled, links that leave the site are not requested.
std::shared_ptr<AnalyzerSettings> settings_for(AuditProfile profile) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->category_filter = CategoryFilter(profile);
  settings->disable_external_links = true;
  return settings;
}

// Failure is reported with EXPECT because gtest's ASSERT macros need a function that returns void.
// The settings pointer is moved into the analyzer, so a caller that wants to keep its own passes a
// copy.
PageAnalyzer analyzer_for(std::string_view url, std::shared_ptr<const AnalyzerSettings> settings,
                          bool offline = true) {
  auto created =
      PageAnalyzer::create(url, "https://example.com", true, true, "utf-8", std::move(settings));
  EXPECT_TRUE(created.ok());
  PageAnalyzer analyzer = std::move(created).value();
  if (offline) analyzer.check_certificate = offline_certificate_check;
  return analyzer;
}

using IssueKeys = std::vector<std::string>;

// Returns the keys in the order the page holds its issues and keeps duplicates, so comparing with
// a one-element list also proves that the issue was stored once. Issues without a key, such as a
// failed certificate check, are skipped.
IssueKeys keys_with_prefix(const PageAnalyzer& analyzer, std::string_view prefix) {
  std::vector<std::string> keys;
  for (const WarningOutput& issue : analyzer.warnings) {
    if (issue.key && issue.key->starts_with(prefix)) keys.push_back(*issue.key);
  }
  return keys;
}

using testing::repeat;

// Ten identical images give ten violations, and these bring the score from the 100 of a clean page
// down to 50. On the page's own list the ten share one message, so the merge keeps a single issue.
// The score therefore has to come from the violations and not from the page's issues.
TEST(PageAccessibility, ScoreCountsViolationsWhileThePageKeepsOneIssue) {
  PageAnalyzer analyzer =
      analyzer_for("https://example.com/", settings_for(AuditProfile::kCritical));
  const std::string html =
      "<html lang=en><body>" + repeat("<img src=\"/i.png\">", 10) + "</body></html>";
  ASSERT_TRUE(analyze_page_content(analyzer, html, {}));
  ASSERT_TRUE(analyzer.accessibility_analysis);
  EXPECT_EQ(analyzer.accessibility_analysis->violations.size(), 10u);
  EXPECT_EQ(analyzer.accessibility_analysis->score, 50.0);
  EXPECT_THAT(keys_with_prefix(analyzer, "acc."), ElementsAre("acc.missing_alt_text"));

  const Json json = Json::parse(page_output_json(analyzer));
  const Json& section = json["accessibility_analysis"];
  EXPECT_EQ(section["score"], 50.0);
  // A parsed 50.0 compares equal to 50, so only a search of the raw text can tell whether the
  // fraction was written.
  EXPECT_NE(page_output_json(analyzer).find("\"score\": 50.0"), std::string::npos)
      << "the score is written with a fraction";
  ASSERT_EQ(section["violations"].size(), 10u);
  // Json is the ordered variant, so this comparison covers the order of the members as well as
  // their values. Absent optional values must appear as null and not be dropped.
  EXPECT_EQ(section["violations"][0], Json({{"key", "acc.missing_alt_text"},
                                            {"guideline", "WCAG 1.1.1"},
                                            {"link", nullptr},
                                            {"element", "<img src=\"/i.png\">"},
                                            {"location", nullptr},
                                            {"message", "Image missing alt text"}}));
}

TEST(PageAccessibility, CleanPageScoresAHundredAndXmlPagesGetNoSection) {
  PageAnalyzer clean = analyzer_for("https://example.com/", settings_for(AuditProfile::kFull));
  ASSERT_TRUE(analyze_page_content(clean, "<html lang=en><body><p>Hi</p></body></html>", {}));
  ASSERT_TRUE(clean.accessibility_analysis);
  EXPECT_TRUE(clean.accessibility_analysis->violations.empty());
  EXPECT_EQ(clean.accessibility_analysis->score, 100.0);

  // The feed holds an image without alt text, which an HTML page would be marked down for. The
  // section must stay unset all the same, which is different from a section with no violations and
  // a score of 100.
  PageAnalyzer feed =
      analyzer_for("https://example.com/feed.xml", settings_for(AuditProfile::kFull));
  ASSERT_TRUE(analyze_page_content(feed, "<?xml version=\"1.0\"?><rss><img/></rss>", {}));
  EXPECT_FALSE(feed.accessibility_analysis);
  EXPECT_TRUE(Json::parse(page_output_json(feed))["accessibility_analysis"].is_null());
}

// A page with something for each of the two category-gated checks to report.
constexpr const char* kGatedPage =
    "<html><head><script>track()</script></head><body><p>x</p></body></html>";

// The page has an inline script without a nonce, no lang and no charset, so each check finds
// something whenever it runs. An empty key list therefore means that the check was switched off,
// not that it had nothing to report.
TEST(PageChecks, SecurityAndInternationalisationRunOnlyWhereTheirCategoryIsOn) {
  struct Case {
    CategoryFilter filter;
    bool security;
    bool i18n;
  };
  const CategoryFilter::CategorySet none;
  // Category 14 gates security and 16 internationalisation. The second argument of CategoryFilter
  // switches categories on for the custom profile and the third switches them off: the last case
  // starts from the full profile, takes 14 away and is left with internationalisation only.
  for (const Case& c : {
           Case{CategoryFilter(AuditProfile::kFull), true, true},
           Case{CategoryFilter(AuditProfile::kStandard), false, false},
           Case{CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(14), none),
                true, false},
           Case{CategoryFilter(AuditProfile::kCustom, CategoryFilter::CategorySet().set(16), none),
                false, true},
           Case{CategoryFilter(AuditProfile::kFull, none, CategoryFilter::CategorySet().set(14)),
                false, true},
       }) {
    auto settings = settings_for(AuditProfile::kFull);
    settings->category_filter = c.filter;
    PageAnalyzer analyzer = analyzer_for("https://example.com/", settings);
    ASSERT_TRUE(analyze_page_content(analyzer, kGatedPage, {}));
    const IssueKeys security = {"security.inline_script_no_nonce"};
    const IssueKeys i18n = {"i18n.missing_lang", "i18n.missing_charset"};
    EXPECT_EQ(keys_with_prefix(analyzer, "security."), c.security ? security : IssueKeys());
    EXPECT_EQ(keys_with_prefix(analyzer, "i18n."), c.i18n ? i18n : IssueKeys());
  }
}

// The full profile has both categories on, so only the XML path can explain the empty lists. The
// address has no .xml ending; it is the body that marks this page as XML. The script element is
// there to tempt the security check.
TEST(PageChecks, XmlPagesGetNeitherSecurityNorInternationalisation) {
  PageAnalyzer analyzer =
      analyzer_for("https://example.com/feed", settings_for(AuditProfile::kFull));
  ASSERT_TRUE(analyze_page_content(analyzer,
                                   "<?xml version=\"1.0\"?><feed><script>x()</script></feed>", {}));
  EXPECT_THAT(keys_with_prefix(analyzer, "security."), IsEmpty());
  EXPECT_THAT(keys_with_prefix(analyzer, "i18n."), IsEmpty());
}

// Three inline scripts are three issues of the check and one on the page.
TEST(PageChecks, RepeatedSecurityMessagesAreKeptOnce) {
  PageAnalyzer analyzer = analyzer_for("https://example.com/", settings_for(AuditProfile::kFull));
  ASSERT_TRUE(analyze_page_content(analyzer, repeat("<script>a()</script>", 3), {}));
  EXPECT_THAT(keys_with_prefix(analyzer, "security."),
              ElementsAre("security.inline_script_no_nonce"));
}

// The fixture adds log capture to these tests: received_lines() shows what reached the host, and
// open_file() starts a log file that can be read back.
class PageCertificate : public LogTest {};

// The check runs even under the quick profile, so no category gates it. The recorded list proves
// that it is asked exactly once and with the page's own address; both values must then reach the
// JSON unchanged.
TEST_F(PageCertificate, DataFillsBothFields) {
  PageAnalyzer analyzer = analyzer_for("https://example.com/", settings_for(AuditProfile::kQuick));
  std::vector<std::string> asked;
  analyzer.check_certificate = [&asked](std::string_view url) {
    asked.emplace_back(url);
    return CertificateCheckResult(
        std::optional<SslCertificate>({"2031-03-04", "C=US, O=Example CA, CN=Example Issuing CA"}));
  };
  ASSERT_TRUE(analyze_page_content(analyzer, "<p>x</p>", {}));
  EXPECT_THAT(asked, ElementsAre("https://example.com/"));
  const Json json = Json::parse(page_output_json(analyzer));
  EXPECT_EQ(json["ssl_expiration_date"], "2031-03-04");
  EXPECT_EQ(json["ssl_issuer_name"], "C=US, O=Example CA, CN=Example Issuing CA");
}

// The fields start with old values because a check that finds no certificate must overwrite them.
// Were they only written on success, a page could carry another check's date and issuer.
TEST_F(PageCertificate, NoDataClearsBothFields) {
  PageAnalyzer analyzer = analyzer_for("https://example.com/", settings_for(AuditProfile::kFull));
  analyzer.ssl_expiration_date = "2020-01-01";
  analyzer.ssl_issuer_name = "CN=old";
  ASSERT_TRUE(analyze_page_content(analyzer, "<p>x</p>", {}));
  EXPECT_FALSE(analyzer.ssl_expiration_date);
  EXPECT_FALSE(analyzer.ssl_issuer_name);
}

// The failure issue goes past the merge: it is added even when the page holds its message.
TEST_F(PageCertificate, ErrorBecomesALogLineAndAnIssueOfItsOwn) {
  const std::string path = open_file("page.log");
  PageAnalyzer analyzer = analyzer_for("https://example.com/", settings_for(AuditProfile::kFull));
  // This equals the issue the pipeline builds from the error below: a fixed prefix plus the
  // error's message, no key, medium severity. Placing it on the page first is what would make a
  // merge drop the second one.
  const WarningOutput failure{"Failed to check SSL certificate: no trust store", std::nullopt,
                              std::nullopt, Severity::kMedium};
  analyzer.warnings.push_back(failure);
  analyzer.check_certificate = [](std::string_view) {
    return CertificateCheckResult(CertificateCheckError{"no trust store"});
  };
  ASSERT_TRUE(analyze_page_content(analyzer, "<html lang=en><p>x</p></html>", {}));
  // The first entry is the one placed by the test and the last is the pipeline's own. Had that
  // been dropped as a duplicate, the list would end with one of the page's other issues, such as
  // the missing charset.
  EXPECT_EQ(analyzer.warnings.front(), failure);
  EXPECT_EQ(analyzer.warnings.back(), failure);
  EXPECT_FALSE(analyzer.ssl_expiration_date);
  EXPECT_FALSE(analyzer.ssl_issuer_name);
  EXPECT_THAT(received_lines(), IsEmpty());
  const auto lines = split_lines(testing::TempDir::read(path));
  std::vector<std::string> rests;
  for (const std::string& line : lines) rests.push_back(file_line_rest(line));
  // Contains is used because the log file also receives other lines, among them the one that names
  // the page's kind.
  EXPECT_THAT(rests, Contains("[ERROR] tarvelin_lib::quarnel::page::analyzer: Error extracting SSL "
                              "info for https://example.com/: no trust store"));
}

TEST_F(PageCertificate, XmlPagesAreNotChecked) {
  PageAnalyzer analyzer =
      analyzer_for("https://example.com/feed.xml", settings_for(AuditProfile::kFull));
  bool asked = false;
  analyzer.check_certificate = [&asked](std::string_view) {
    asked = true;
    return offline_certificate_check("");
  };
  ASSERT_TRUE(analyze_page_content(analyzer, "<?xml version=\"1.0\"?><rss/>", {}));
  EXPECT_FALSE(asked);
}

// Without a stand-in the page's own server is asked, with the system's trust and the crawl's
// guard: a loopback server with a certificate of this test's making fails either way.
TEST_F(PageCertificate, RealCheckUsesSystemTrustAndTheCrawlsGuard) {
  // This authority is made for the test and is unknown to the system's trust store, so the
  // handshake has to fail although the server answers.
  const testing::TestCertificateAuthority authority(
      std::vector<testing::NameAttribute>{{"CN", "Test Root"}});
  testing::LoopbackTlsServer server(authority.issue());
  const std::string page = "https://localhost:" + std::to_string(server.port()) + "/";

  PageAnalyzer unguarded = analyzer_for(page, settings_for(AuditProfile::kFull), false);
  ASSERT_TRUE(analyze_page_content(unguarded, "<p>x</p>", {}));
  EXPECT_THAT(received_lines(), ElementsAre(StartsWith("TLS handshake failed for localhost: ")));
  // One connection shows that the failure came from the handshake and not from a refusal to
  // connect.
  EXPECT_EQ(server.connections(), 1);

  // Lines pile up across analyses, so they are cleared before each step for the exact matches to
  // hold.
  host_.clear();
  auto guarded_settings = settings_for(AuditProfile::kFull);
  guarded_settings->network_guard = true;
  PageAnalyzer guarded = analyzer_for(page, guarded_settings, false);
  ASSERT_TRUE(analyze_page_content(guarded, "<p>x</p>", {}));
  EXPECT_THAT(received_lines(), ElementsAre(HasSubstr("private or internal address")));
  // The count is still one: the guard turned the loopback address down before any connection was
  // opened.
  EXPECT_EQ(server.connections(), 1);

  host_.clear();
  // A plain http page has no certificate to look at, so nothing is logged, not even a failed
  // connection.
  PageAnalyzer plain =
      analyzer_for("http://localhost:1/", settings_for(AuditProfile::kFull), false);
  ASSERT_TRUE(analyze_page_content(plain, "<p>x</p>", {}));
  EXPECT_THAT(received_lines(), IsEmpty());
  // A failed handshake and a refused address both count as no data. Neither leaves the keyless
  // issue that a CertificateCheckError puts on the page, as the earlier test shows.
  for (const PageAnalyzer* analyzer : {&unguarded, &guarded, &plain}) {
    EXPECT_FALSE(analyzer->ssl_expiration_date);
    EXPECT_THAT(analyzer->warnings,
                Not(Contains(::testing::Field(&WarningOutput::key, std::nullopt))));
  }
}

}  // namespace
}  // namespace tarvelin
