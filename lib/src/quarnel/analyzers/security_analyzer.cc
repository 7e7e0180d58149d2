/*
 * Reports security issues that a page's markup and URL reveal, in its inline scripts, forms and
 * external scripts and stylesheets. One walk over the page sorts the elements into groups, and the
 * steps then run group by group, so issues come out by step and not in page order. The page URL is
 * stored before any step runs, since the cross-origin test reads it from the member. Issues
 * collect in one vector, which is forwarded to the sink once the analysis has finished.
 */
#include "quarnel/analyzers/security_analyzer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "base/html/ascii_case.h"
#include "base/html/element.h"
#include "base/html/selector.h"
#include "quarnel/extraction/text_extraction.h"

namespace tarvelin {
namespace {
constexpr Category kSecurityAnalyzerGates[] = {Category::kSecurity};
// Each key issued further down has its row here, and the calls that issue it pass no severity. A
// new issue therefore needs a row as well as a call.
constexpr IssueRule kSecurityAnalyzerIssues[] = {
    {"security.inline_script_no_nonce", Severity::kLow},
    {"security.sensitive_field_autocomplete", Severity::kCritical},
    {"security.credit_card_pattern", Severity::kCritical},
    {"security.password_field_type", Severity::kCritical},
    {"security.form_missing_csrf", Severity::kCritical},
    {"security.form_insecure_http", Severity::kCritical},
    {"security.mixed_content", Severity::kCritical},
    {"security.resource_insecure_http", Severity::kCritical},
    {"security.cdn_missing_integrity", Severity::kCritical},
    {"security.missing_crossorigin", Severity::kHigh},
};
}  // namespace

// A constexpr object has internal linkage unless an earlier declaration makes it extern, so this
// definition stands outside the unnamed namespaces and relies on such a declaration to be
// reachable from other files.
constexpr CheckTable kSecurityAnalyzerTable = {
    "security", kSecurityAnalyzerGates, kSecurityAnalyzerIssues, {}};

namespace {

using base::html::Element;
using base::html::Selector;

// An inline script that begins with one of these is taken to carry its own CSP hash.
constexpr std::array<std::string_view, 3> kSriHashPrefixes = {"sha256-", "sha384-", "sha512-"};

// Names are compared whole and with case: "token" matches, while "csrf_token" does not, so a
// form's CSRF field is not treated as a sensitive one.
constexpr std::array<std::string_view, 8> kSensitiveFieldNames = {
    "password", "credit_card", "card_number", "cvv", "ssn", "tax_id", "api_key", "token"};

// cdnjs, Google Hosted Libraries and jsDelivr: public CDNs whose files should be pinned by an
// integrity hash.
constexpr std::array<std::string_view, 3> kKnownCdnHosts = {
    "cdnjs.cloudflare.com", "ajax.googleapis.com", "cdn.jsdelivr.net"};

// The position of an entry ties its selector to its count in PageElements, and the order of
// entries is the order of the reports.
struct MixedContentSource {
  std::string_view selector;
  std::string_view resource_type;
};

// Every link element with an http: href counts as a stylesheet, whatever its rel.
constexpr std::array<MixedContentSource, 4> kMixedContentSources = {{
    {"script[src^='http:']", "script"},
    {"link[href^='http:']", "stylesheet"},
    {"img[src^='http:']", "image"},
    {"iframe[src^='http:']", "iframe"},
}};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view value) {
  return std::find(table.begin(), table.end(), value) != table.end();
}

bool has_hash_prefix(std::string_view text) {
  return std::any_of(kSriHashPrefixes.begin(), kSriHashPrefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

// Opaque origins (data:, javascript: and the like) equal no origin, not even each other.
bool same_origin(const base::Url& a, const base::Url& b) {
  const std::string origin = a.origin();
  return origin != "null" && origin == b.origin();
}

// The presence of a nonce attribute is enough, even an empty one; its value is not read.
void check_inline_script(const Element& script, std::vector<WarningOutput>& issues) {
  if (script.has_attr("nonce")) return;
  if (!has_hash_prefix(script.inner_html())) {
    issues.push_back(make_simple_warning("security.inline_script_no_nonce"));
  }
}

// The tests are independent, so one input can give two issues: a "password" field of type "text"
// without autocomplete yields the autocomplete issue and then the type issue. An absent attribute
// compares unequal to the expected text and so counts as wrong.
void check_sensitive_fields(const Element& form, std::vector<WarningOutput>& issues) {
  static const Selector& inputs = Selector::builtin("input");
  for (const Element& input : form.select(inputs)) {
    const std::optional<std::string_view> name = input.attr("name");
    if (!name || !contains(kSensitiveFieldNames, *name)) continue;
    if (input.attr("autocomplete") != "off") {
      issues.push_back(make_simple_warning("security.sensitive_field_autocomplete"));
    }
    if ((*name == "credit_card" || *name == "card_number") && !input.has_attr("pattern")) {
      issues.push_back(make_simple_warning("security.credit_card_pattern"));
    }
    if (*name == "password" && input.attr("type") != "password") {
      issues.push_back(make_simple_warning("security.password_field_type"));
    }
  }
}

void check_form(const Element& form, const std::optional<base::Url>& page_url,
                std::vector<WarningOutput>& issues) {
  static const Selector& csrf_token = Selector::builtin("input[name='csrf_token']");
  // A form without a method submits by GET, as in HTML, and so never needs the token.
  const std::string_view method = form.attr("method").value_or("get");
  const std::optional<std::string_view> action_attr = form.attr("action");
  const std::string action = action_attr ? clean_attribute_value(*action_attr) : std::string();

  // Only a field of that name is looked for among the form's descendants; its value plays no part.
  // The method is compared without case, so "POST" and "post" are alike.
  if (!form.select_first(csrf_token) && base::html::detail::equals_ascii_ci(method, "post")) {
    issues.push_back(make_simple_warning("security.form_missing_csrf"));
  }
  check_sensitive_fields(form, issues);
  // Only the target test needs a base URL, so the tests above run without one.
  if (!page_url) return;
  // An empty action submits to the page itself.
  const std::optional<base::Url> target = page_url->join(action);
  // Judges the resolved target, not the text: a relative action on an http page is reported, the
  // same action on an https page is not. An action that cannot be resolved gives no issue.
  if (target && target->scheme() == "http") {
    issues.push_back(make_simple_warning("security.form_insecure_http"));
  }
}

// The elements each step examines, in document order, from one walk over the page.
struct PageElements {
  std::vector<Element> inline_scripts;
  std::vector<Element> forms;
  std::vector<Element> script_references;
  std::vector<Element> stylesheet_references;
  // Counts suffice here, because the issue names only the resource type and not the element.
  std::array<std::size_t, kMixedContentSources.size()> mixed_content{};
};

PageElements gather_elements(const PageFacts& facts) {
  struct Selectors {
    const Selector& inline_scripts;
    const Selector& forms;
    const Selector& scripts;
    const Selector& stylesheets;
    std::array<const Selector*, kMixedContentSources.size()> mixed_content;
    // Held by value because it is built here, whereas the other members refer to selectors that
    // builtin hands out and that must outlive this static.
    Selector any;  // what any of the others matches
  };
  // Built once, on the first call, and shared by later pages.
  static const Selectors selectors = [] {
    const Selector& inline_scripts = Selector::builtin("script:not([src])");
    const Selector& forms = Selector::builtin("form");
    const Selector& scripts = Selector::builtin("script[src]");
    const Selector& stylesheets = Selector::builtin("link[rel='stylesheet'][href]");
    std::array<const Selector*, kMixedContentSources.size()> mixed_content{};
    std::vector<Selector> all = {inline_scripts, forms, scripts, stylesheets};
    for (std::size_t i = 0; i < kMixedContentSources.size(); ++i) {
      mixed_content[i] = &Selector::builtin(kMixedContentSources[i].selector);
      all.push_back(*mixed_content[i]);
    }
    return Selectors{inline_scripts, forms,         scripts,
                     stylesheets,    mixed_content, Selector::any_of(all)};
  }();

  PageElements found;
  // The combined selector visits an element once even when several groups want it. The tests below
  // are separate ifs for that reason: a script whose src begins with "http:" goes into
  // script_references and also raises mixed_content[0].
  for (const Element& element : facts.select(selectors.any)) {
    if (selectors.inline_scripts.matches(element)) found.inline_scripts.push_back(element);
    if (selectors.forms.matches(element)) found.forms.push_back(element);
    if (selectors.scripts.matches(element)) found.script_references.push_back(element);
    if (selectors.stylesheets.matches(element)) found.stylesheet_references.push_back(element);
    for (std::size_t i = 0; i < kMixedContentSources.size(); ++i) {
      if (selectors.mixed_content[i]->matches(element)) ++found.mixed_content[i];
    }
  }
  return found;
}

}  // namespace

std::optional<AnalyzerError> SecurityAnalyzer::check(const PageFacts& facts, const base::Url& url,
                                                     IssueSink& sink) {
  return forward(analyze_security(facts, url), sink);
}

std::vector<WarningOutput> SecurityAnalyzer::analyze_security(const PageFacts& facts,
                                                              const base::Url& url) {
  // Must come before the reference checks, which resolve against this member.
  page_url = url;
  const PageElements elements = gather_elements(facts);
  std::vector<WarningOutput> issues;
  for (const Element& script : elements.inline_scripts) check_inline_script(script, issues);
  for (const Element& form : elements.forms) check_form(form, page_url, issues);

  const auto check_reference = [&](const Element& element, std::string_view url_attr) {
    // The dereference relies on the group's selector, which requires the attribute: src for
    // scripts, href for stylesheets.
    SriResource resource{clean_attribute_value(*element.attr(url_attr)),
                         {},
                         attribute_text(element, "integrity"),
                         attribute_text(element, "crossorigin")};
    check_resource_integrity(resource);
    std::move(resource.issues.begin(), resource.issues.end(), std::back_inserter(issues));
  };
  for (const Element& script : elements.script_references) check_reference(script, "src");
  for (const Element& link : elements.stylesheet_references) check_reference(link, "href");

  // Mixed content by resource type, in the order of the table, whatever the page's order.
  if (url.scheme() != "https") return issues;
  for (std::size_t i = 0; i < kMixedContentSources.size(); ++i) {
    // One issue per element: two images and one script give "script", "image", "image".
    for (std::size_t n = elements.mixed_content[i]; n > 0; --n) {
      issues.push_back(make_warning("security.mixed_content",
                                    {{"resource_type", kMixedContentSources[i].resource_type}}));
    }
  }
  return issues;
}

// Appends to the resource's own list. The two integrity issues exclude each other, since one needs
// the attribute absent and the other needs it present, but either can follow the http issue.
void SecurityAnalyzer::check_resource_integrity(SriResource& resource) const {
  if (resource.url.starts_with("http:")) {
    resource.issues.push_back(make_simple_warning("security.resource_insecure_http"));
  }
  // Only an absolute reference names its host; relative and protocol-relative ones are passed.
  if (const std::optional<base::Url> absolute = base::Url::parse(resource.url)) {
    // The host must equal a table entry in full, so a subdomain of a listed host does not count.
    if (absolute->has_host() && contains(kKnownCdnHosts, absolute->hostname()) &&
        !resource.integrity) {
      resource.issues.push_back(make_simple_warning("security.cdn_missing_integrity"));
    }
  }
  // Browsers verify the hash of a cross-origin file only when it is fetched with CORS, which the
  // crossorigin attribute requests. Without a hash there is nothing to verify, so the step ends.
  if (!resource.integrity || resource.crossorigin || !page_url) return;
  const std::optional<base::Url> resolved = page_url->join(resource.url);
  // Resolving first means that a relative URL takes the page's origin and passes, while a
  // protocol-relative one keeps its own host and is compared here.
  if (resolved && !same_origin(*resolved, *page_url)) {
    resource.issues.push_back(
        make_warning("security.missing_crossorigin", {{"url", resource.url}}));
  }
}

}  // namespace tarvelin
