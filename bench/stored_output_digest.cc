// Digests of what the page analysis stores, so that work on the analysis can show its output
// unchanged byte for byte. Not a benchmark: it prints, for
//   - the page-analysis benchmark's corpus (the documentation pages of doc_corpus.h, analysed as
//     BM_AnalyzePageContent analyses them), the SHA-256 over every page's stored
//     "complete_analysis" text and its stored "warnings" list;
//   - a crawl of the same pages served by a loopback site (an index page links to all of them,
//     each content served once),
//     the SHA-256 over every stored page's URL, "complete_analysis" and "warnings" outputs, in
//     URL order. The two fetch timings are set to null first and the site's port is replaced
//     by "PORT": they differ from run to run.
// With a file name as its argument it also writes one line per page (where, which output, its
// digest), so two runs can be compared with diff to find the pages that changed.
#include <malloc.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/digest.h"
#include "base/percent_encode.h"
#include "crawl_logic/crawl_run.h"
#include "doc_corpus.h"
#include "quarnel/config/crawl_config.h"
#include "quarnel/issues/warning_json.h"
#include "quarnel/page/page_analyzer.h"
#include "quarnel/page/page_output_assembly.h"
#include "quarnel/page_result/page_output_json.h"
#include "quarnel/storage/database.h"
#include "quarnel/storage/statements_pages.h"
#include "site_process.h"

namespace tarvelin {
namespace {

// One digest over many texts, and the lines of the per-page list.
class Digest {
 public:
  explicit Digest(std::ofstream* list) : list_(list) {}

  void add(std::string_view where, std::string_view what, std::string_view text) {
    whole_.update(where);
    whole_.update(std::string_view("\0", 1));
    whole_.update(what);
    whole_.update(std::string_view("\0", 1));
    whole_.update(text);
    whole_.update(std::string_view("\0", 1));
    if (list_ != nullptr) {
      base::Sha256 one;
      one.update(text);
      *list_ << where << ' ' << what << ' ' << one.finish_hex() << '\n';
    }
  }
  std::string finish() { return whole_.finish_hex(); }

 private:
  base::Sha256 whole_;
  std::ofstream* list_;
};

std::string corpus_digest(const bench::DocCorpus& corpus, std::ofstream* list) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->disable_external_links = true;
  const http::HeaderMap headers = {{"content-type", "text/html; charset=utf-8"}};
  Digest digest(list);
  for (const bench::DocCorpusPage& page : corpus.pages) {
    const std::string url = "https://docs.example.org/" + page.path;
    auto analyzer =
        PageAnalyzer::create(url, "https://docs.example.org", true, true, "utf-8", settings);
    if (!analyzer) return "failed: " + analyzer.error().message;
    analyzer->check_certificate = [](std::string_view) {
      return CertificateCheckResult(std::optional<SslCertificate>());
    };
    if (auto analyzed = analyze_page_content(*analyzer, page.html, headers); !analyzed) {
      digest.add(url, "error", analyzed.error().message);
      continue;
    }
    PageOutput output = build_page_output(std::move(*analyzer));
    digest.add(url, "warnings", warning_outputs_to_value(output.warnings).dump());
    digest.add(url, "complete_analysis", page_output_stored_text(output));
  }
  return digest.finish();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The stored text with what differs between two crawls of the same site made equal.
std::string steady(std::string text, std::string_view port_text) {
  replace_all(text, port_text, ":PORT");
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_object()) {
    for (const char* timing : {"ttfb_millis", "total_load_time_millis"}) {
      if (value.contains(timing)) value[timing] = nullptr;
    }
    return value.dump();
  }
  return text;
}

std::string crawl_digest(const bench::DocCorpus& corpus, std::ofstream* list) {
  std::map<std::string, const std::string*, std::less<>> pages;
  std::string index =
      "<!DOCTYPE html><html lang=\"en\"><head><title>Documentation</title></head>"
      "<body><h1>Documentation</h1><ul>";
  // The crawl stores one page of each content (links to a copy are a race between them), so
  // the site serves each content once.
  std::set<std::string_view> contents;
  for (const bench::DocCorpusPage& page : corpus.pages) {
    if (!contents.insert(page.html).second) continue;
    pages.emplace("/" + page.path, &page.html);
    index += "<li><a href=\"/" + page.path + "\">" + page.path + "</a></li>";
  }
  index += "</ul></body></html>";
  const bench::SiteProcess site([&](std::string_view path) -> std::optional<std::string> {
    if (path == "/") return index;
    const std::string decoded = base::percent_decode(path.substr(0, path.find('?')));
    auto found = pages.find(decoded);
    // The site's 404 page is one content for every path, and which of them the crawl keeps
    // would be a race too: a path the corpus lacks gets a small page of its own.
    if (found == pages.end()) {
      return "<html><head><title>Not in the corpus</title></head><body><p>" + std::string(path) +
             "</p></body></html>";
    }
    return *found->second;
  });

  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("tarvelin-output-digest-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string db_path = (folder / "crawl.db").string();
  CrawlConfig config = CrawlConfig::with_url(site.url("/"));
  config.rate_limit = 0;
  config.concurrent_requests = 8;
  config.disable_external_links = true;
  config.db_path = db_path;
  auto session = run_crawl(config, std::nullopt);
  if (!session) {
    std::filesystem::remove_all(folder);
    return "failed: " + session.error().message;
  }
  const std::string port_text = ":" + std::to_string(site.port());
  Digest digest(list);
  std::string result;
  {
    auto database = storage::open_crawl_database(db_path);
    if (!database) return "failed: the crawl database does not open";
    auto ids = storage::get_session_page_ids(*database, *session);
    if (!ids) return "failed: the crawl's pages cannot be read";
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> stored;
    for (std::int64_t id : *ids) {
      auto page = storage::get_page_by_id(*database, id);
      if (!page || !*page) return "failed: a stored page cannot be read";
      auto outputs = storage::get_analyzer_outputs(*database, id);
      if (!outputs) return "failed: a page's outputs cannot be read";
      std::string url = (**page).url;
      replace_all(url, port_text, ":PORT");
      auto& texts = stored[url];
      for (const auto& output : *outputs) {
        texts.emplace_back(output.analyzer_name, steady(output.output_data, port_text));
      }
    }
    for (const auto& [url, texts] : stored) {
      for (const auto& [name, text] : texts) digest.add(url, name, text);
    }
    result = std::to_string(stored.size()) + " pages, " + digest.finish();
  }
  std::filesystem::remove_all(folder);
  return result;
}

}  // namespace
}  // namespace tarvelin

int main(int argc, char** argv) {
  using namespace tarvelin;
  std::unique_ptr<std::ofstream> list;
  if (argc > 1) list = std::make_unique<std::ofstream>(argv[1]);
  const bench::DocCorpus corpus = bench::load_doc_corpus();
  if (corpus.pages.empty()) {
    std::fprintf(stderr, "no HTML files under /usr/share/doc\n");
    return 1;
  }
  std::printf("corpus: %zu pages, %s\n", corpus.pages.size(),
              corpus_digest(corpus, list.get()).c_str());
  std::fflush(stdout);
  std::printf("crawl: %s\n", crawl_digest(corpus, list.get()).c_str());
  return 0;
}
