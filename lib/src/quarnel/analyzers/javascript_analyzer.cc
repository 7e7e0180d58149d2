#include "quarnel/analyzers/javascript_analyzer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/html/element.h"
#include "base/html/selector.h"
#include "base/regex.h"
#include "base/utf8.h"
#include "quarnel/extraction/node_walk.h"
#include "quarnel/extraction/text_extraction.h"
#include "quarnel/page_result/entry_room.h"
#include "quarnel/page_result/stored_size.h"

namespace tarvelin {
namespace {
constexpr Category kJavaScriptAnalyzerGates[] = {Category::kJavaScript};
constexpr IssueRule kJavaScriptAnalyzerIssues[] = {
    {"js.redundant_attributes", Severity::kLow},
    {"js.blocking_render", Severity::kLow},
    {"js.module_without_async", Severity::kLow},
    {"js.unnecessary_type", Severity::kLow},
    {"js.unknown_script_type", Severity::kLow},
    {"js.missing_preload_hint", Severity::kLow},
    {"js.sync_script_in_head", Severity::kLow},
    {"js.insecure_http", Severity::kLow},
    {"js.missing_integrity", Severity::kLow},
    {"js.missing_crossorigin", Severity::kLow},
    {"js.large_inline_script", Severity::kLow},
    {"js.console_log", Severity::kLow},
    {"js.document_write", Severity::kLow},
    {"js.eval_usage", Severity::kLow},
    {"js.deprecated_api", Severity::kLow},
    {"js.inline_event_handler", Severity::kLow},
    {"js.third_party_script_loaded", Severity::kLow},
    {"js.third_party_script_blocking", Severity::kLow},
};
}  // namespace

constexpr CheckTable kJavaScriptAnalyzerTable = {
    "JavaScript", kJavaScriptAnalyzerGates, kJavaScriptAnalyzerIssues, {}};

namespace {

using base::html::Element;
using base::html::Selector;

// One host per public script CDN: Google Hosted Libraries, jsDelivr, cdnjs, unpkg, the jQuery
// CDN, BootstrapCDN, the AMP Project's CDN and Cloudflare Web Analytics' beacon.
constexpr std::array<std::string_view, 8> kTrustedScriptCdnHosts = {
    "ajax.googleapis.com",  "cdn.jsdelivr.net",
    "cdnjs.cloudflare.com", "unpkg.com",
    "code.jquery.com",      "stackpath.bootstrapcdn.com",
    "cdn.ampproject.org",   "static.cloudflareinsights.com"};

struct DeprecatedApi {
  std::string_view api;
  std::string_view suggestion;
};

constexpr std::array<DeprecatedApi, 5> kDeprecatedJsApis = {{
    {"document.write", "Use DOM manipulation methods instead"},
    {"escape(", "Use encodeURIComponent() instead"},
    {"unescape(", "Use decodeURIComponent() instead"},
    {"onload=", "Use addEventListener('load') instead"},
    {"onclick=", "Use addEventListener('click') instead"},
}};

// The attributes that select an element for the inline-handler pass.
constexpr std::array<std::string_view, 4> kHandlerAttributes = {"onclick", "onload", "onsubmit",
                                                                "onchange"};

constexpr std::size_t kSnippetBytes = 30;

const base::Regex& inline_handler_regex() {
  static const base::Regex& regex =
      base::Regex::builtin("on(click|load|submit|change|keyup|keydown|mouseover|mouseout)");
  return regex;
}
const base::Regex& console_call_regex() {
  static const base::Regex& regex = base::Regex::builtin(R"(console\.(log|debug|info|warn|error))");
  return regex;
}
const base::Regex& document_write_regex() {
  static const base::Regex& regex = base::Regex::builtin(R"(document\.write)");
  return regex;
}
const base::Regex& eval_call_regex() {
  static const base::Regex& regex = base::Regex::builtin(R"(eval\s*\()");
  return regex;
}

// An external script, its URL as checked, and where its grandparent's subtree lies in the
// document order of the page's elements: positions after `scope_begin`, up to but not including
// `scope_end`.
struct ExternalScript {
  Element element;
  std::string url;  // the src attribute, cleaned
  bool has_grandparent = false;
  std::uint32_t scope_begin = 0;
  std::uint32_t scope_end = 0;
};

// The elements the passes look at, as the page's facts hold them.
struct PageScripts {
  std::vector<ExternalScript> external;  // "script[src]"
  std::vector<Element> inline_scripts;   // "script:not([src])"
  std::vector<Element> with_handlers;    // "[onclick], [onload], [onsubmit], [onchange]"
  // The positions of the "link[rel='preload'][href]" elements by href, in document order;
  // only for a page where a script's preload hint is looked up.
  std::unordered_map<std::string_view, std::vector<std::uint32_t>> preloads;

  // Whether a preload link whose href is exactly `url` lies below the script's grandparent.
  bool has_preload(const ExternalScript& script, std::string_view url) const {
    const auto found = preloads.find(url);
    if (found == preloads.end()) return false;
    const std::vector<std::uint32_t>& positions = found->second;
    const auto first = std::upper_bound(positions.begin(), positions.end(), script.scope_begin);
    return first != positions.end() && *first < script.scope_end;
  }
};

bool has_handler_attribute(const Element& element) {
  for (const base::html::Attribute attribute : element.attributes()) {
    if (!attribute.prefix.empty()) continue;
    if (std::find(kHandlerAttributes.begin(), kHandlerAttributes.end(), attribute.name) !=
        kHandlerAttributes.end()) {
      return true;
    }
  }
  return false;
}

const Selector& preload_selector() {
  static const Selector& preload = Selector::builtin("link[rel='preload'][href]");
  return preload;
}

// Places the external scripts' grandparents and the preload links in document order, in one
// walk of the page. A script's preload lookup then costs a hash lookup and a binary search
// instead of a walk of its grandparent's subtree, which for scripts in the head is the whole
// page. The facts hold no document order to compare a link with a script's grandparent by.
void place_in_document_order(const base::html::Document& document, PageScripts& page) {
  // The open elements, outermost first, with their positions; and for each open element the
  // scripts whose grandparent it is, which learn where their scope ends when it closes.
  std::vector<std::uint32_t> open;
  std::vector<std::vector<std::size_t>> awaiting_scope_end;
  std::uint32_t next_position = 0;
  std::size_t next_script = 0;
  walk_elements_and_text(
      document.root(),
      [&](const Element& element) {
        const std::uint32_t position = next_position++;
        const std::string_view name = element.name();
        // The walk meets the external scripts in the order the facts gave them.
        if (name == "script" && element.has_attr("src")) {
          const std::size_t script = next_script++;
          if (open.size() >= 2) {
            page.external[script].scope_begin = open[open.size() - 2];
            awaiting_scope_end[open.size() - 2].push_back(script);
          }
        } else if (name == "link" && preload_selector().matches(element)) {
          page.preloads[*element.attr("href")].push_back(position);
        }
        open.push_back(position);
        if (awaiting_scope_end.size() < open.size()) awaiting_scope_end.emplace_back();
        return true;
      },
      [&](const Element&) {
        open.pop_back();
        for (const std::size_t script : awaiting_scope_end[open.size()]) {
          page.external[script].scope_end = next_position;
        }
        awaiting_scope_end[open.size()].clear();
      },
      [](std::string_view) {});
}

PageScripts gather_scripts(const PageFacts& facts) {
  static const Selector& external = Selector::builtin("script[src]");
  static const Selector& inline_script = Selector::builtin("script:not([src])");
  // The selector's HTML attribute names compare in any case: the handler test keeps exactly
  // the elements with one of the attributes as written.
  static const Selector& handlers =
      Selector::builtin("[onclick], [onload], [onsubmit], [onchange]");

  PageScripts page;
  for (const Element& element : facts.select(external)) {
    const std::optional<Element> parent = element.parent_element();
    page.external.push_back({element, clean_attribute_value(*element.attr("src")),
                             parent && parent->parent_element().has_value()});
  }
  page.inline_scripts = facts.select(inline_script);
  page.with_handlers = facts.select(handlers);
  std::erase_if(page.with_handlers,
                [](const Element& element) { return !has_handler_attribute(element); });

  // A script's hint is looked up only when it has a grandparent; the walk is needed only when
  // some such script has a preload link of its URL at all.
  std::unordered_set<std::string_view> preload_hrefs;
  for (const Element& link : facts.select(preload_selector())) {
    preload_hrefs.insert(*link.attr("href"));
  }
  for (const ExternalScript& script : page.external) {
    if (script.has_grandparent && preload_hrefs.contains(script.url)) {
      place_in_document_order(facts.document(), page);
      break;
    }
  }
  return page;
}

// The host of a URL, compared as text; none for a URL without one.
std::optional<std::string_view> host_of(const base::Url& url) {
  if (!url.has_host()) return std::nullopt;
  return url.hostname();
}

bool is_trusted_cdn(std::string_view host) {
  return std::find(kTrustedScriptCdnHosts.begin(), kTrustedScriptCdnHosts.end(), host) !=
         kTrustedScriptCdnHosts.end();
}

// Up to 30 bytes of the text, "..." when cut, with line feeds as blanks.
std::string snippet_of(std::string_view text) {
  std::string snippet(base::utf8_prefix(text, kSnippetBytes));
  if (snippet.size() < text.size()) snippet += "...";
  std::replace(snippet.begin(), snippet.end(), '\n', ' ');
  return snippet;
}

void check_loading(const ScriptInfo& info, const Element& element, bool in_head,
                   IssueSink& issues) {
  const std::string_view url = *info.url;
  if (info.is_async && info.is_defer) {
    issues.add(make_warning("js.redundant_attributes", {{"url", url}}));
  } else if (!info.is_async && !info.is_defer && in_head) {
    issues.add(make_warning("js.blocking_render", {{"url", url}}));
  }
  if (const std::optional<std::string_view> type = element.attr("type")) {
    if (*type == "module") {
      if (!info.is_async) issues.add(make_warning("js.module_without_async", {{"url", url}}));
    } else if (*type == "text/javascript" || *type == "application/javascript") {
      issues.add(make_warning("js.unnecessary_type", {{"url", url}}));
    } else {
      issues.add(make_warning("js.unknown_script_type", {{"type", *type}}));
    }
  }
}

// The host of a script's URL parsed without a base, which pass 4 reads: none for a URL that does
// not parse or has no host.
using ScriptHost = std::optional<std::string>;

// Pass 1 for one script; `host` keeps its URL's host for pass 4.
ScriptInfo check_external_script(const ExternalScript& script, const PageScripts& page,
                                 const std::optional<base::Url>& page_url, ScriptHost& host,
                                 IssueSink& issues) {
  const Element& element = script.element;
  ScriptInfo info;
  info.url = script.url;
  info.is_async = element.has_attr("async");
  info.is_defer = element.has_attr("defer");
  info.integrity_hash = attribute_text(element, "integrity");
  info.crossorigin = attribute_text(element, "crossorigin");
  const std::string& url = *info.url;
  const std::optional<Element> parent = element.parent_element();
  const bool in_head = parent && parent->name() == "head";

  check_loading(info, element, in_head, issues);
  if (script.has_grandparent && !page.has_preload(script, url)) {
    issues.add(make_warning("js.missing_preload_hint", {{"url", url}}));
  }
  if (in_head && !info.is_async && !info.is_defer) {
    issues.add(make_warning("js.sync_script_in_head", {{"url", url}}));
  }
  if (url.starts_with("http:")) {
    issues.add(make_warning("js.insecure_http", {{"url", url}}));
  }
  const std::optional<base::Url> parsed = base::Url::parse(url);
  if (parsed && parsed->has_host() && is_trusted_cdn(parsed->hostname()) && !info.integrity_hash) {
    issues.add(make_warning("js.missing_integrity", {{"url", url}}));
  }
  if (parsed && page_url && !info.crossorigin && host_of(*parsed) != host_of(*page_url)) {
    issues.add(make_warning("js.missing_crossorigin", {{"url", url}}));
  }
  if (parsed && parsed->has_host()) host.emplace(parsed->hostname());
  return info;
}

void check_inline_script(const JavaScriptAnalyzer& analyzer, const Element& element,
                         IssueSink& issues) {
  // Measured and searched as serialised with its text escaped, as the checks have always
  // judged inline scripts: "&" counts five bytes.
  const std::string text = element.escaped_inner_html();
  const std::string snippet = snippet_of(text);
  if (text.size() > analyzer.max_inline_script_size) {
    const std::string size = std::to_string(text.size());
    issues.add(make_warning("js.large_inline_script", {{"size", size}, {"snippet", snippet}}));
  }
  // The serialiser writes the parsed document's text, which is valid UTF-8.
  const base::Utf8View subject = base::Utf8View::trusted(text);
  if (console_call_regex().is_match(subject)) {
    issues.add(make_warning("js.console_log", {{"snippet", snippet}}));
  }
  if (document_write_regex().is_match(subject)) {
    issues.add(make_warning("js.document_write", {{"snippet", snippet}}));
  }
  if (eval_call_regex().is_match(subject)) {
    issues.add(make_warning("js.eval_usage", {{"snippet", snippet}}));
  }
  if (analyzer.check_deprecated_apis) {
    for (const DeprecatedApi& row : kDeprecatedJsApis) {
      if (text.find(row.api) == std::string::npos) continue;
      issues.add(
          make_warning("js.deprecated_api", {{"api", row.api}, {"suggestion", row.suggestion}}));
    }
  }
}

void check_event_handlers(const Element& element, IssueSink& issues) {
  for (const base::html::Attribute attribute : element.attributes()) {
    std::string name(attribute.prefix);
    if (!name.empty()) name += ':';
    name += attribute.name;
    if (!inline_handler_regex().is_match(base::Utf8View::trusted(name))) continue;
    issues.add(
        make_warning("js.inline_event_handler", {{"handler", name}, {"element", element.name()}}));
  }
}

void check_third_party(JavaScriptAnalyzer& analyzer, const Element& element,
                       const ScriptHost& script_host, const std::optional<base::Url>& page_url,
                       IssueSink& issues) {
  if (!script_host || !page_url) return;
  const std::string_view host = *script_host;
  if (page_url->has_host() && page_url->hostname() == host) return;
  analyzer.third_party_domains.emplace(host);
  if (!analyzer.report_third_party_scripts) return;
  std::optional<std::string_view> timing = element.attr("async");
  if (!timing) timing = element.attr("defer");
  if (timing) {
    issues.add(
        make_warning("js.third_party_script_loaded", {{"domain", host}, {"timing", *timing}}));
  } else {
    issues.add(make_warning("js.third_party_script_blocking", {{"domain", host}}));
  }
}

}  // namespace

std::optional<AnalyzerError> JavaScriptAnalyzer::check(const PageFacts& facts, const base::Url& url,
                                                       IssueSink& sink) {
  if (!page_url) page_url = std::string(url.href());
  const std::optional<base::Url> page = base::Url::parse(*page_url);
  const PageScripts found = gather_scripts(facts);
  // One record per script element, built while the page's stored result has room for it.
  EntryRoom room(facts.room(OutputSection::kJavaScript));
  const auto add = [&](ScriptInfo info) {
    if (room.keep([&] { return stored_size(info); })) scripts.push_back(std::move(info));
  };

  std::vector<ScriptHost> script_hosts(found.external.size());
  for (std::size_t i = 0; i < found.external.size(); ++i) {
    add(check_external_script(found.external[i], found, page, script_hosts[i], sink));
  }
  for (const Element& element : found.inline_scripts) {
    check_inline_script(*this, element, sink);
    add(ScriptInfo());
  }
  scripts_not_built += room.not_built();
  for (const Element& element : found.with_handlers) check_event_handlers(element, sink);
  for (std::size_t i = 0; i < found.external.size(); ++i) {
    check_third_party(*this, found.external[i].element, script_hosts[i], page, sink);
  }
  return std::nullopt;
}

void JavaScriptAnalyzer::hand_over(SectionSink& sections) {
  sections.put(JavaScriptAnalysis{std::move(scripts), std::move(third_party_domains),
                                  std::exchange(scripts_not_built, 0)});
  scripts.clear();
  third_party_domains.clear();
}

}  // namespace tarvelin
