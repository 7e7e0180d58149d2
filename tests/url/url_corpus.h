// The URL corpus shared by the differential test, the robustness test and the benchmark:
// the hand-written hard cases of url_hard_cases.jsonl plus deterministic mutations of them.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelin::url_corpus {

// No base means that the input is parsed on its own, which is not the same as an empty base
// string.
struct Case {
  std::string input;
  std::optional<std::string> base;
};

// splitmix64: a fixed, portable sequence, so the corpus is the same on every machine.
class Rng {
 public:
  // Any seed will do, zero included, because the state moves on before it is first used.
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state only steps by a constant; the lines below scramble a copy of it. Unsigned
    // arithmetic wraps by definition, so the results are the same everywhere.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n = 0 it returns 0 without dividing and without drawing, so the sequence
  // does not advance.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// Reads one JSON object per line, so a case cannot span lines. Malformed JSON throws and ends the
// load; a bad line is not skipped.
inline std::vector<Case> load_hand_cases(const std::string& path) {
  std::ifstream in(path);
  // A wrong path must fail loudly, since an empty corpus would let the tests that use it pass
  // without checking anything.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines that start with # are notes, not cases.
    if (line.empty() || line[0] == '#') continue;
    const auto j = nlohmann::json::parse(line);
    // Both keys are required, as at() throws on an absent one; a case without a base must say
    // null.
    Case c{j.at("input").get<std::string>(), std::nullopt};
    if (!j.at("base").is_null()) c.base = j.at("base").get<std::string>();
    cases.push_back(std::move(c));
  }
  return cases;
}

// Pieces that mutations insert: URL delimiters, escapes, drive letters, IDNA material.
inline const std::vector<std::string>& mutation_tokens() {
  // Pieces are picked by index, so adding, removing or moving one changes the mutated corpus. The
  // NUL piece is built with a count because the literal "\0" would become an empty string. Every
  // piece must be valid UTF-8 to keep the mutated inputs valid.
  static const std::vector<std::string> tokens = {"/",
                                                  "\\",
                                                  ".",
                                                  "..",
                                                  ":",
                                                  "@",
                                                  "?",
                                                  "#",
                                                  "%",
                                                  "[",
                                                  "]",
                                                  " ",
                                                  "\t",
                                                  "a",
                                                  "Z",
                                                  "0",
                                                  "1",
                                                  "9",
                                                  "x",
                                                  "%2e",
                                                  "%2E",
                                                  "%41",
                                                  "%zz",
                                                  "%00",
                                                  "%C3%A9",
                                                  "\xC3\xA9",
                                                  "\xF0\x9F\x98\x80",
                                                  std::string(1, '\0'),
                                                  "\x7F",
                                                  "|",
                                                  "^",
                                                  "`",
                                                  "{",
                                                  "}",
                                                  "\"",
                                                  "<",
                                                  ">",
                                                  "'",
                                                  "-",
                                                  "+",
                                                  "xn--",
                                                  "//",
                                                  "C:",
                                                  "C|",
                                                  "\xC3\x9F",
                                                  "\xCF\x82",
                                                  "\xE2\x80\x8D",
                                                  "\xD7\x90",
                                                  "0x",
                                                  "::",
                                                  "[::1]",
                                                  "127.0.0.1",
                                                  "255",
                                                  "65536",
                                                  "\xEF\xBC\x8E",
                                                  "\xE3\x80\x82",
                                                  "localhost",
                                                  "file:",
                                                  "http:",
                                                  "sc:",
                                                  "\xC2\xAD",
                                                  "\xEF\xBF\xBD",
                                                  "\xE2\x84\x80",
                                                  "\xE2\x91\xA0"};
  return tokens;
}

// Splits UTF-8 text into one string per code point, so that mutations never cut a character in
// half.
inline std::vector<std::string> split_code_points(std::string_view s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The first byte alone gives the length: 0x61 is below 0x80 and takes 1 byte, 0xC3 is below
    // 0xE0 and takes 2. The text must be valid UTF-8, as the bytes that follow are not checked;
    // substr stops at the end if a sequence is cut short.
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.emplace_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// Makes one to three random edits. Working on whole code points keeps the result valid UTF-8,
// which to_json_line relies on. The number of draws depends on the edits chosen, so any change
// here shifts the cases that follow.
inline std::string mutate(const std::string& input, Rng& rng) {
  std::vector<std::string> cps = split_code_points(input);
  const std::size_t ops = 1 + rng.below(3);
  const auto& tokens = mutation_tokens();
  for (std::size_t k = 0; k < ops; ++k) {
    // The position may be one past the end, so that an insertion can append. Deletion and
    // replacement do nothing there, so a mutation can equal its input.
    const std::size_t pos = rng.below(cps.size() + 1);
    switch (rng.below(3)) {
      case 0:  // insert
        cps.insert(cps.begin() + pos, tokens[rng.below(tokens.size())]);
        break;
      case 1:  // delete one to three code points
        if (pos < cps.size()) {
          // The length is cut to what remains: with 5 elements and position 4, at most 1 is
          // erased.
          const std::size_t len = std::min<std::size_t>(1 + rng.below(3), cps.size() - pos);
          cps.erase(cps.begin() + pos, cps.begin() + pos + len);
        }
        break;
      default:  // replace
        if (pos < cps.size()) cps[pos] = tokens[rng.below(tokens.size())];
        break;
    }
  }
  std::string out;
  for (const auto& cp : cps) out += cp;
  return out;
}

inline const std::vector<std::string>& mutation_bases() {
  // These differ in shape: with and without a host, with credentials and port, with a drive
  // letter, and with no slash after the scheme. They too are picked by index, so their order is
  // part of the corpus.
  static const std::vector<std::string> bases = {"http://example.org/foo/bar",
                                                 "https://u:p@example.com:8080/a/b/c?q=1#f",
                                                 "file:///C:/dir/file.txt",
                                                 "file://host/share/",
                                                 "sc://host/a/b",
                                                 "sc:/a/b",
                                                 "mailto:x@example.com",
                                                 "http://[::1]/p/"};
  return bases;
}

// `count` mutations of the hand cases, each against its own base, no base, or another base.
inline std::vector<Case> mutated_cases(const std::vector<Case>& hand, std::size_t count,
                                       std::uint64_t seed) {
  // One generator serves all the cases, so the same hand cases, count and seed give the same list,
  // and each case depends on the draws before it.
  Rng rng(seed);
  std::vector<Case> out;
  out.reserve(count);
  const auto& bases = mutation_bases();
  for (std::size_t i = 0; i < count; ++i) {
    // There must be at least one hand case, since the pick is used as an index directly.
    const Case& source = hand[rng.below(hand.size())];
    // Only the input is mutated; the base is kept as it is or exchanged whole below.
    Case c{mutate(source.input, rng), source.base};
    // Of four equal outcomes, one drops the base, one takes a base from the list and two keep the
    // case's own, which may itself be none.
    switch (rng.below(4)) {
      case 0:
        c.base.reset();
        break;
      case 1:
        c.base = bases[rng.below(bases.size())];
        break;
      default:
        break;
    }
    out.push_back(std::move(c));
  }
  return out;
}

inline std::string hand_cases_path() {
  // The build has to define TARVELIN_SOURCE_DIR as a string that names the root of the source
  // tree.
  return std::string(TARVELIN_SOURCE_DIR) + "/tests/url/url_hard_cases.jsonl";
}

// The whole corpus: the hand cases, then 6000 mutations of them.
inline std::vector<Case> full_corpus() {
  std::vector<Case> cases = load_hand_cases(hand_cases_path());
  // The mutations are made before anything is appended, so they come from hand cases only. A new
  // hand case changes the range of the random picks and with it most of the mutations.
  std::vector<Case> mutations = mutated_cases(cases, 6000, 20261118);
  cases.insert(cases.end(), mutations.begin(), mutations.end());
  return cases;
}

// Writes a case in the form that load_hand_cases reads, with a null base instead of a missing key.
// dump escapes control characters, so a line break in an input cannot split the line, and it
// throws on text that is not valid UTF-8.
inline std::string to_json_line(const Case& c) {
  nlohmann::json j;
  j["input"] = c.input;
  j["base"] = c.base ? nlohmann::json(*c.base) : nlohmann::json(nullptr);
  return j.dump();
}

}  // namespace tarvelin::url_corpus
