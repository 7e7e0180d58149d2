/*
 * Feeds small HTML fragments to the security analyzer and compares the issues it returns, in
 * order, with an expected list. Most checks are rows of one parameterized table: each fragment is
 * wrapped into a page, parsed, run with a page URL and reduced to short strings that the row
 * spells out. Separate tests cover message texts, links and severities, call the resource check
 * directly on a hand-built resource, and build the analyzer through its factory. The page URL is
 * state on the analyzer that must be set before origins can be compared, so several tests look at
 * it before or after a run.
 */
#include "quarnel/analyzers/security_analyzer.h"
#include "quarnel/analyzers/run_on_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "base/html/document.h"
#include "quarnel/page/analyzer_registry.h"

namespace tarvelin {
namespace {

constexpr const char* kHttpsPage = "https://example.com/shop/page";
constexpr const char* kHttpPage = "http://example.com/shop/page";

const std::string kCrossorigin = "security.missing_crossorigin";
const std::string kMixed = "security.mixed_content";

// The key of each issue; for the two keys with a named value, the key and the message.
std::vector<std::string> describe(const std::vector<WarningOutput>& issues) {
  // Order and duplicates are kept, so three inline scripts without a nonce give three equal
  // entries. An issue without a key becomes an empty string and still counts in the comparison.
  std::vector<std::string> out;
  for (const WarningOutput& issue : issues) {
    const std::string key = issue.key.value_or("");
    // The messages of these two carry the URL or the kind of element. The key alone could not tell
    // a script's mixed content from an image's.
    out.push_back(key == kCrossorigin || key == kMixed ? key + " " + issue.message : key);
  }
  return out;
}

std::string mixed(const std::string& type) {
  return kMixed + " Mixed content detected: " + type + " loaded over HTTP on HTTPS page";
}

std::string crossorigin(const std::string& url) {
  return kCrossorigin +
         " Cross-origin resource has an integrity hash but no crossorigin attribute, so the "
         "browser blocks it: " +
         url;
}

std::vector<WarningOutput> run(const std::string& body, const char* page_url) {
  // The head is left open on purpose-neutral markup: the HTML parser keeps script and link
  // elements in it, and closes it by itself at the first form, input, img or iframe.
  const auto document = base::html::Document::parse("<!doctype html><html><head>" + body);
  SecurityAnalyzer analyzer;
  // The URL is dereferenced unchecked, so page_url must be one that parses.
  AnalyzerResult result = run_on_document(analyzer, document, *base::Url::parse(page_url));
  // Shows that run_on_document fills in the analyzer's page URL, which the origin test depends on.
  // EXPECT is needed here because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(analyzer.page_url, base::Url::parse(page_url));
  // A result holding any other alternative makes std::get throw, which fails the test instead of
  // passing as an empty list.
  return std::get<std::vector<WarningOutput>>(std::move(result));
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string html;
  // Compared element by element with the output of describe, so the order of the entries matters
  // as much as their number.
  std::vector<std::string> expected;
  // Rows that leave this out run on the https page.
  const char* page_url = kHttpsPage;
};

// GoogleTest prints the parameter through this when a row fails; otherwise it would dump the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class SecurityRules : public ::testing::TestWithParam<Case> {};

TEST_P(SecurityRules, ReportTheIssuesInStepOrder) {
  const Case& c = GetParam();
  EXPECT_EQ(describe(run(c.html, c.page_url)), c.expected);
}

const std::string kNoNonce = "security.inline_script_no_nonce";
const std::string kCsrf = "security.form_missing_csrf";
const std::string kAutocomplete = "security.sensitive_field_autocomplete";
const std::string kCardPattern = "security.credit_card_pattern";
const std::string kPasswordType = "security.password_field_type";
// A form without an action, or with a relative one, is judged by the page: action="/search" is
// reported on the http page and passes on the https one. An absolute http action is reported on
// both.
const std::string kInsecureForm = "security.form_insecure_http";
const std::string kInsecureResource = "security.resource_insecure_http";
const std::string kCdnIntegrity = "security.cdn_missing_integrity";

// Expected lists follow the analyzer's steps, not the markup: form issues come first within their
// step, then resources, then mixed content. In the last row the second image stands after the
// iframe, yet both images are listed before it. Its canonical link counts as a stylesheet for
// mixed content but not as a resource reference, so there is one insecure resource issue, not two.
INSTANTIATE_TEST_SUITE_P(
    Pages, SecurityRules,
    ::testing::Values(
        Case{"EmptyPage", "", {}},
        Case{"EveryInlineScriptWithoutNonce",
             "<script>a()</script><script>b()</script><script>c()</script>",
             {kNoNonce, kNoNonce, kNoNonce}},
        Case{"HashPrefixOnlyAtTheVeryStart",
             "<script>sha256-abc</script><script>sha512-x</script><script> sha256-abc</script>"
             "<script>SHA256-abc</script>",
             {kNoNonce, kNoNonce}},
        Case{"EmptyNonceCounts", "<script nonce>a()</script>", {}},
        Case{"JsonLdIsAnInlineScriptToo",
             "<script type=\"application/ld+json\">{\"@type\":\"Thing\"}</script>",
             {kNoNonce}},
        Case{"PostFormWithoutToken", "<form method=POST action=/buy></form>", {kCsrf}},
        Case{"GetAndMethodlessFormsNeedNoToken",
             "<form method=get action=/a></form><form action=/b></form>",
             {}},
        Case{"TokenOutsideTheFormDoesNotCount",
             "<input name=csrf_token><form method=post action=/buy></form>",
             {kCsrf}},
        Case{"TokenInsideTheForm",
             "<form method=post action=/buy><div><input type=hidden name=csrf_token></div></form>",
             {}},
        Case{"SensitiveNamesAreCaseSensitive", "<form><input name=Password></form>", {}},
        Case{"PasswordAsTextWithAutocomplete",
             "<form><input name=password type=text></form>",
             {kAutocomplete, kPasswordType}},
        Case{"PasswordFieldDoneRight",
             "<form><input name=password type=password autocomplete=off></form>",
             {}},
        Case{"AutocompleteOffMustBeLowerCase",
             "<form><input name=password type=password autocomplete=OFF></form>",
             {kAutocomplete}},
        Case{"CardNumberWithPatternAndNoAutocomplete",
             "<form><input name=card_number autocomplete=off pattern=\"[0-9]+\"></form>",
             {}},
        Case{"CreditCardWithoutPattern",
             "<form><input name=credit_card autocomplete=off></form>",
             {kCardPattern}},
        Case{"EveryOtherSensitiveName",
             "<form><input name=cvv><input name=ssn><input name=tax_id><input name=api_key>"
             "<input name=token><input name=email></form>",
             {kAutocomplete, kAutocomplete, kAutocomplete, kAutocomplete, kAutocomplete}},
        Case{"FormIssuesInSubStepOrder",
             "<form method=post action=\"http://example.com/login\"><input name=password></form>",
             {kCsrf, kAutocomplete, kPasswordType, kInsecureForm}},
        Case{"FormWithoutActionOnAnHttpPage", "<form></form>", {kInsecureForm}, kHttpPage},
        Case{"RelativeActionOnAnHttpPage",
             "<form action=\"/search\"></form>",
             {kInsecureForm},
             kHttpPage},
        Case{"FormWithoutActionOnAnHttpsPage", "<form></form><form action=/search></form>", {}},
        Case{"AbsoluteHttpActionOnAnHttpsPage",
             "<form action=\"http://example.com/s\"></form>",
             {kInsecureForm}},
        Case{"QuotedActionIsCleaned",
             "<form action='\\\"https://example.com/s\\\"'></form>",
             {},
             kHttpPage},
        Case{"UpperCaseSchemeIsNotPlainHttp",
             "<script src=\"HTTP://example.org/a.js\"></script>",
             {},
             kHttpPage},
        Case{"PlainHttpScriptAndStylesheetOnAnHttpPage",
             "<script src=\"http://example.org/a.js\"></script>"
             "<link rel=stylesheet href=\"http://example.org/a.css\">",
             {kInsecureResource, kInsecureResource},
             kHttpPage},
        Case{"ProtocolRelativeCdnReferencePasses",
             "<script src=\"//cdnjs.cloudflare.com/ajax/libs/x.js\"></script>",
             {}},
        Case{"KnownCdnsWithoutIntegrity",
             "<script src=\"https://cdnjs.cloudflare.com/ajax/libs/x.js\"></script>"
             "<script src=\"https://ajax.googleapis.com/ajax/libs/y.js\"></script>"
             "<link rel=STYLESHEET href=\"https://cdn.jsdelivr.net/npm/z.css\">",
             {kCdnIntegrity, kCdnIntegrity, kCdnIntegrity}},
        Case{"KnownCdnWithIntegrityAndCrossorigin",
             "<script src=\"https://cdn.jsdelivr.net/x.js\" integrity=\"sha384-a\" "
             "crossorigin=anonymous></script>",
             {}},
        Case{"OtherHostIsNoKnownCdn", "<script src=\"https://cdn.example.net/x.js\"></script>", {}},
        Case{"IntegrityWithoutCrossoriginOnTheSameOrigin",
             "<link rel=stylesheet href=\"/a.css\" integrity=\"sha384-a\">"
             "<script src=\"https://example.com/b.js\" integrity></script>",
             {}},
        // Scripts first, then stylesheets, whatever their order in the page.
        Case{"IntegrityWithoutCrossoriginElsewhere",
             "<link rel=stylesheet href='\\\"https://other.org/a.css\\\"' integrity=\"sha384-a\">"
             "<script src=\"http://example.com/b.js\" integrity=x></script>",
             {kInsecureResource, crossorigin("http://example.com/b.js"),
              crossorigin("https://other.org/a.css"), mixed("script")}},
        Case{"DataUrlHasAnOpaqueOrigin",
             "<script src=\"data:text/javascript,1\" integrity=\"sha256-x\"></script>",
             {crossorigin("data:text/javascript,1")}},
        Case{"OnlyPlainStylesheetLinksAreReferences",
             "<link rel=\"alternate stylesheet\" href=\"https://cdn.jsdelivr.net/a.css\">",
             {}},
        Case{"HttpSubresourcesOnAnHttpPage",
             "<script src=\"http://example.com/a.js\"></script>"
             "<link rel=canonical href=\"http://example.com/page\"><img "
             "src=\"http://example.com/i\">",
             {kInsecureResource},
             kHttpPage},
        Case{"HttpSubresourcesOnAnHttpsPage",
             "<script src=\"http://example.com/a.js\"></script>"
             "<link rel=canonical href=\"http://example.com/page\"><img "
             "src=\"http://example.com/i\">"
             "<iframe src=\"http://example.com/f\"></iframe><img src=\"http://example.com/j\">",
             {kInsecureResource, mixed("script"), mixed("stylesheet"), mixed("image"),
              mixed("image"), mixed("iframe")}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SecurityIssues, CarryTheirCatalogueTextsLinksAndSeverities) {
  // Five issues result: the inline script (0), the missing token (1), the card field's
  // autocomplete (2) and pattern (3), and the CDN script without integrity (4). The form has no
  // action, which on an https page adds nothing.
  const auto issues =
      run("<script>x()</script><form method=post><input name=card_number></form>"
          "<script src=\"https://cdnjs.cloudflare.com/a.js\"></script>",
          kHttpsPage);
  // Stops the test on a wrong count, since the lines below index up to 3 without checking.
  ASSERT_EQ(issues.size(), 5u);
  EXPECT_EQ(issues[0].message,
            "Inline script found without a 'nonce' attribute or valid hash. Consider using Content "
            "Security Policy (CSP) with nonces or hashes.");
  EXPECT_EQ(issues[0].severity, Severity::kLow);
  EXPECT_EQ(issues[1].message,
            "Form is missing a CSRF token. This can lead to Cross-Site Request Forgery attacks.");
  EXPECT_EQ(issues[3].message,
            "Credit card pattern detected in input field without proper security measures");
  // Starts at 1 because the inline script at 0 is the low one.
  for (std::size_t i = 1; i < issues.size(); ++i) {
    EXPECT_EQ(issues[i].severity, Severity::kCritical) << issues[i].message;
  }
  for (const WarningOutput& issue : issues) EXPECT_TRUE(issue.link) << issue.message;

  // An https URL on a host that is no known CDN, so the missing crossorigin is the only issue and
  // its severity can be read alone.
  const auto crossorigin_issue =
      run("<script src=\"https://other.org/b.js\" integrity=x></script>", kHttpsPage);
  ASSERT_EQ(crossorigin_issue.size(), 1u);
  EXPECT_EQ(crossorigin_issue[0].severity, Severity::kHigh);
}

TEST(SecurityResources, IntegrityTestNeedsThePageUrl) {
  SecurityAnalyzer analyzer;
  // Has an integrity value and no crossorigin, so only the missing page URL can keep the first
  // call from reporting it.
  SriResource resource{"https://other.org/a.js", {}, "sha256-x", std::nullopt};
  analyzer.check_resource_integrity(resource);
  EXPECT_TRUE(resource.issues.empty());
  analyzer.page_url = base::Url::parse(kHttpsPage);
  // Issues are collected on the resource itself. The first call left none, so the list after this
  // one holds just what the second call found.
  analyzer.check_resource_integrity(resource);
  EXPECT_EQ(describe(resource.issues),
            std::vector<std::string>{crossorigin("https://other.org/a.js")});
}

TEST(SecurityResources, UnresolvableReferenceSkipsOnlyTheTestsThatNeedAUrl) {
  SecurityAnalyzer analyzer;
  analyzer.page_url = base::Url::parse(kHttpsPage);
  // The bracket is never closed, so this does not parse as a URL and has no origin to compare. The
  // plain http test still reports it, while the integrity value without crossorigin goes
  // unreported.
  SriResource resource{"http://[bad/a.js", {}, "sha256-x", std::nullopt};
  analyzer.check_resource_integrity(resource);
  EXPECT_EQ(describe(resource.issues), std::vector<std::string>{kInsecureResource});
}

TEST(SecurityAnalyzerFactory, BuildsAFreshOneWithoutAPageUrl) {
  const AnalyzerSettings settings = AnalyzerSettings::defaults();
  std::unique_ptr<Analyzer> check =
      create_page_check(AnalyzerKind::kSecurity, {.page_url = kHttpsPage, .settings = settings});
  auto* security = dynamic_cast<SecurityAnalyzer*>(check.get());
  ASSERT_NE(security, nullptr);
  // The factory is given a page URL but does not copy it into the analyzer; in the table tests it
  // arrives only with run_on_document.
  EXPECT_FALSE(security->page_url);
}

}  // namespace
}  // namespace tarvelin
