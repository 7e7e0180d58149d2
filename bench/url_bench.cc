// URL parsing and serialization throughput: the whole test corpus (hard cases and their
// mutations), and the common case of a crawler resolving ASCII links against a page.
#include <benchmark/benchmark.h>

#include "../tests/url/url_corpus.h"
#include "base/url.h"

namespace {

using tarvelin::base::Url;

struct PreparedCase {
  std::string input;
  std::optional<Url> base;
};

const std::vector<PreparedCase>& prepared_corpus() {
  static const std::vector<PreparedCase> cases = [] {
    std::vector<PreparedCase> out;
    for (const auto& c : tarvelin::url_corpus::full_corpus()) {
      PreparedCase p{c.input, std::nullopt};
      if (c.base) {
        p.base = Url::parse(*c.base);
        if (!p.base) continue;
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return cases;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto& cases = prepared_corpus();
  for (auto _ : state) {
    for (const auto& c : cases) {
      auto url = Url::parse(c.input, c.base ? &*c.base : nullptr);
      if (url) benchmark::DoNotOptimize(url->href().data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cases.size()));
}
BENCHMARK(BM_ParseCorpus);

void BM_JoinPageLinks(benchmark::State& state) {
  const Url page = *Url::parse("https://www.example.com/blog/2024/05/post-title/?ref=home");
  const std::vector<std::string> links = {
      "/",
      "/about/",
      "../../04/older-post/",
      "https://www.example.com/contact?from=footer#form",
      "//cdn.example.net/assets/app.3f9a2c.js",
      "images/hero%20image.webp",
      "#comments",
      "?page=2",
      "https://other.example.org/path/to/resource.html",
      "mailto:hello@example.com",
      "/search?q=url+parser&lang=en",
      "https://www.example.com:443/blog/feed.xml",
  };
  for (auto _ : state) {
    for (const auto& link : links) {
      auto url = page.join(link);
      benchmark::DoNotOptimize(url->href().data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_JoinPageLinks);

void BM_ParseAbsoluteAscii(benchmark::State& state) {
  const std::vector<std::string> urls = {
      "https://www.example.com/",
      "http://Example.COM:8080/a/b/../c/./d.html?x=1&y=2#top",
      "https://user:pass@sub.example.co.uk/path/to/page?query=value",
      "http://192.168.0.1/admin",
      "https://[2001:db8::1]:8443/",
      "https://example.com/%7Euser/file%20name.pdf",
  };
  for (auto _ : state) {
    for (const auto& text : urls) {
      auto url = Url::parse(text);
      benchmark::DoNotOptimize(url->href().data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_ParseAbsoluteAscii);

}  // namespace
