// Real-world pages for the page-analysis benchmarks and the stored-output digest: the HTML
// documentation that Debian packages install under /usr/share/doc, the first files in sorted
// path order up to a page count and a byte budget. Empty when the machine has none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace tarvelin::bench {

inline constexpr std::size_t kDocCorpusMaxPages = 300;
inline constexpr std::uintmax_t kDocCorpusMaxPageBytes = 2u << 20;
inline constexpr std::uintmax_t kDocCorpusMaxBytes = 32u << 20;

struct DocCorpusPage {
  std::string path;  // below the documentation root, with '/' separators
  std::string html;
};

struct DocCorpus {
  std::vector<DocCorpusPage> pages;
  std::size_t bytes = 0;
};

inline std::vector<std::filesystem::path> doc_html_files(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    std::error_code entry_error;
    if ((path.extension() == ".html" || path.extension() == ".htm") &&
        it->is_regular_file(entry_error) && it->file_size(entry_error) <= kDocCorpusMaxPageBytes) {
      files.push_back(path);
    }
  }
  // Directory order differs between machines; a sorted list makes runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

inline DocCorpus load_doc_corpus() {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/share/doc";
  DocCorpus corpus;
  for (const fs::path& path : doc_html_files(root)) {
    if (corpus.pages.size() == kDocCorpusMaxPages) break;
    std::ifstream in(path, std::ios::binary);
    std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (corpus.bytes + html.size() > kDocCorpusMaxBytes) break;
    corpus.bytes += html.size();
    corpus.pages.push_back({path.lexically_relative(root).generic_string(), std::move(html)});
  }
  return corpus;
}

}  // namespace tarvelin::bench
