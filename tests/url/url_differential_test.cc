// Differential test: our URL parser against Node's built-in URL on the whole corpus. Node
// reads the same cases through node_url_oracle.js; every component of the URL API and
// failure itself must agree, except for the few cases listed below with the rule we follow.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include "base/url.h"
#include "support/temp_dir.h"
#include "url_corpus.h"

namespace tarvelin::base {
namespace {

using url_corpus::Case;

// Node 20's URL (its parser and its IDNA tables) departs from the URL Standard in a few
// places. Each class below names the rule that our answer follows; a mismatch counts as known
// only when the case fits its class exactly.
struct KnownDifference {
  const char* rule;
  bool (*fits)(const Case& c, const nlohmann::json& node, const nlohmann::json& ours);
};

bool succeeded(const nlohmann::json& answer) { return !answer.contains("failure"); }

// The errors that ICU's UTS 46 reports for `domain` with the URL Standard's flags.
std::uint32_t idna_errors(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status);
  char buffer[1024];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), buffer,
                         sizeof buffer, &info, &status);
  uidna_close(idna);
  return info.errors;
}

// Node accepted a host that ICU rejects with one of `errors`: either the whole URL (we fail)
// or the host of a blob: URL's inner URL (our origin is opaque, Node's is not).
bool node_host_has_idna_error(const nlohmann::json& node, const nlohmann::json& ours,
                              std::uint32_t errors) {
  if (!succeeded(node)) return false;
  if (!succeeded(ours)) {
    return (idna_errors(node["hostname"].get<std::string>()) & errors) != 0;
  }
  nlohmann::json patched = node;
  patched["origin"] = "null";
  const std::string origin = node["origin"];
  const std::size_t host = origin.find("://");
  return patched == ours && host != std::string::npos &&
         (idna_errors(origin.substr(host + 3)) & errors) != 0;
}

bool is_dot_segment(std::string_view s) {
  std::string lower(s);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower == "." || lower == ".." || lower == "%2e" || lower == ".%2e" || lower == "%2e." ||
         lower == "%2e%2e";
}

const std::vector<KnownDifference>& known_differences() {
  static const std::vector<KnownDifference> list = {
      {"No scheme state: a base URL with an opaque path (mailto:, data:, about:blank) takes "
       "only a fragment-only reference (\"#...\"); any other relative reference fails. Node "
       "resolves every reference that holds a \"#\" anywhere.",
       [](const Case& c, const nlohmann::json& node, const nlohmann::json& ours) {
         if (!c.base || succeeded(ours) || !succeeded(node)) return false;
         const auto base = Url::parse(*c.base);
         const std::size_t first = c.input.find_first_not_of(std::string("\0 \t\n\r", 5));
         return base && base->has_opaque_path() && c.input.find('#') != std::string::npos &&
                first != std::string::npos && c.input[first] != '#' &&
                node["protocol"] == std::string(base->protocol());
       }},
      {"Path state: a final \"..\" segment shortens the path and then appends an empty "
       "segment, so the path of a non-special URL is \"/\", never empty. Node leaves the "
       "path empty when \"..\" removes its first segment (\"sc:/..\" gives \"sc:\").",
       [](const Case&, const nlohmann::json& node, const nlohmann::json& ours) {
         if (!succeeded(node) || !succeeded(ours) || node["pathname"] != "" ||
             ours["pathname"] != "/") {
           return false;
         }
         nlohmann::json patched = node;
         patched["pathname"] = "/";
         patched["href"] = ours["href"];
         if (patched != ours) return false;
         // The hrefs differ by that one "/".
         const std::string theirs = node["href"], mine = ours["href"];
         std::size_t i = 0;
         while (i < theirs.size() && theirs[i] == mine[i]) ++i;
         return mine.size() == theirs.size() + 1 && mine[i] == '/' &&
                mine.compare(i + 1, std::string::npos, theirs, i) == 0;
       }},
      {"Domain to ASCII with CheckBidi (UTS 46, RFC 5893 section 2): once a domain holds a "
       "right-to-left label, every label must pass the Bidi rule (\"1.\u05d0\u05d1\" and "
       "\"a\u05d0.com\" fail). Node skips the rule.",
       [](const Case&, const nlohmann::json& node, const nlohmann::json& ours) {
         return node_host_has_idna_error(node, ours, UIDNA_ERROR_BIDI);
       }},
      {"Domain to ASCII (UTS 46 validity criteria): an \"xn--\" label whose Punycode decodes "
       "to ASCII only, or does not decode, is invalid (\"xn--abc-\"). Node accepts it.",
       [](const Case&, const nlohmann::json& node, const nlohmann::json& ours) {
         return node_host_has_idna_error(node, ours,
                                         UIDNA_ERROR_INVALID_ACE_LABEL | UIDNA_ERROR_PUNYCODE);
       }},
      {"Domain to ASCII with CheckJoiners (RFC 5892 appendix A): a ZERO WIDTH JOINER must "
       "follow a virama, so a second joiner in a row fails. Node accepts it.",
       [](const Case&, const nlohmann::json& node, const nlohmann::json& ours) {
         return node_host_has_idna_error(node, ours, UIDNA_ERROR_CONTEXTJ);
       }},
      {"Path state: every \".\" and \"..\" segment of a hierarchical path is resolved, so a "
       "serialized path never holds one. Node leaves them in place after a segment that starts "
       "with a dot (\"http://h/a/.b/..\" stays as it is; we give \"http://h/a/\").",
       [](const Case&, const nlohmann::json& node, const nlohmann::json& ours) {
         if (!succeeded(node) || !succeeded(ours) || node["pathname"] == ours["pathname"]) {
           return false;
         }
         const auto url = Url::parse(ours["href"].get<std::string>());
         if (!url || url->has_opaque_path()) return false;
         std::string_view path = node["pathname"].get<std::string_view>();
         while (!path.empty()) {
           path.remove_prefix(1);
           const std::size_t slash = path.find('/');
           if (is_dot_segment(path.substr(0, slash))) return true;
           if (slash == std::string_view::npos) break;
           path.remove_prefix(slash);
         }
         return false;
       }},
      {"Shorten a path: the first segment of a file URL survives \"..\" only when it is "
       "exactly a normalized drive letter (\"C:\"); \"C:a\" or \"C:..\" goes like any other "
       "segment. Node keeps every first segment that starts with a drive letter.",
       [](const Case&, const nlohmann::json& node, const nlohmann::json& ours) {
         if (!succeeded(node) || !succeeded(ours) || node["protocol"] != "file:" ||
             node["pathname"] == ours["pathname"]) {
           return false;
         }
         const std::string path = node["pathname"];
         return path.size() >= 4 && std::isalpha(static_cast<unsigned char>(path[1])) &&
                (path[2] == ':' || path[2] == '|') && path[3] != '/' &&
                ours["pathname"].get<std::string>().rfind(path.substr(0, path.find('/', 1)), 0) !=
                    0;
       }},
  };
  return list;
}

std::string find_node() {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string("/usr/bin:") + (path ? path : "");
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / "node";
    if (!candidate.parent_path().empty() && std::filesystem::exists(candidate)) {
      return candidate.string();
    }
    start = end + 1;
  }
  return {};
}

struct PipeCloser {
  void operator()(FILE* f) const { pclose(f); }
};

// Node's answer for every case, one JSON object per case.
std::vector<nlohmann::json> run_oracle(const std::string& node, const std::vector<Case>& cases,
                                       const testing::TempDir& dir) {
  std::string corpus;
  for (const Case& c : cases) corpus += url_corpus::to_json_line(c) + "\n";
  const auto file = dir.write("corpus.jsonl", corpus);
  const std::string command =
      node + " '" + TARVELIN_SOURCE_DIR + "/tests/url/node_url_oracle.js' '" + file.string() + "'";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::vector<nlohmann::json> answers;
  if (!pipe) return answers;
  std::string output;
  char chunk[65536];
  std::size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, got);
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    if (end > start) answers.push_back(nlohmann::json::parse(output.substr(start, end - start)));
    start = end + 1;
  }
  return answers;
}

nlohmann::json our_answer(const Case& c) {
  std::optional<Url> url;
  if (c.base) {
    url = Url::parse(c.input, std::string_view(*c.base));
  } else {
    url = Url::parse(c.input);
  }
  if (!url) return {{"failure", true}};
  return {
      {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
      {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
      {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
      {"hash", url->hash()},         {"origin", url->origin()}};
}

TEST(UrlDifferential, AgreesWithNodeOnTheCorpus) {
  const std::string node = find_node();
  if (node.empty()) GTEST_SKIP() << "node is not installed";
  const std::vector<Case> cases = url_corpus::full_corpus();
  testing::TempDir dir;
  const std::vector<nlohmann::json> expected = run_oracle(node, cases, dir);
  ASSERT_EQ(expected.size(), cases.size()) << "node did not answer every case";

  std::vector<std::size_t> known_counts(known_differences().size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const nlohmann::json ours = our_answer(c);
    if (ours == expected[i]) continue;
    bool known = false;
    for (std::size_t k = 0; k < known_differences().size() && !known; ++k) {
      if (known_differences()[k].fits(c, expected[i], ours)) {
        ++known_counts[k];
        known = true;
      }
    }
    if (known) continue;
    if (++mismatches <= 200) {
      ADD_FAILURE() << "input " << nlohmann::json(c.input).dump() << " base "
                    << (c.base ? nlohmann::json(*c.base).dump() : "null")
                    << "\n  node: " << expected[i].dump() << "\n  ours: " << ours.dump();
    }
  }
  for (std::size_t k = 0; k < known_counts.size(); ++k) {
    if (known_counts[k]) {
      std::printf("known difference (%zu cases): %s\n", known_counts[k],
                  known_differences()[k].rule);
    }
  }
  EXPECT_EQ(mismatches, 0u) << "of " << cases.size() << " cases";
}

}  // namespace
}  // namespace tarvelin::base
