// Robustness: random bytes and random mutations of the corpus never crash the parser, and
// every URL it produces parses again to the same URL (serialization is a fixed point).
#include <string>

#include <gtest/gtest.h>

#include "base/url.h"
#include "url_corpus.h"

namespace tarvelin::base {
namespace {

using url_corpus::Rng;

// Bytes that steer the parser into its states, plus any byte at all.
std::string random_input(Rng& rng) {
  static const std::string kPieces[] = {"http://",
                                        "https:",
                                        "file:",
                                        "sc:",
                                        "//",
                                        "/",
                                        "\\",
                                        ".",
                                        "..",
                                        ":",
                                        "@",
                                        "?",
                                        "#",
                                        "%",
                                        "%2e",
                                        "[",
                                        "]",
                                        "::",
                                        "0x",
                                        "1",
                                        "255",
                                        "a",
                                        "Z",
                                        "xn--",
                                        " ",
                                        "\t",
                                        "C|",
                                        "\xC3\xA9",
                                        "\xF0\x9F\x98\x80",
                                        "\xD7\x90",
                                        "\xE2\x80\x8D"};
  std::string out;
  const std::size_t parts = rng.below(12);
  for (std::size_t i = 0; i < parts; ++i) {
    if (rng.below(3) == 0) {
      out.push_back(static_cast<char>(rng.below(256)));
    } else {
      out += kPieces[rng.below(std::size(kPieces))];
    }
  }
  return out;
}

// Replaces, inserts or drops single bytes, so the result may be broken UTF-8.
std::string byte_mutation(std::string s, Rng& rng) {
  const std::size_t ops = 1 + rng.below(4);
  for (std::size_t i = 0; i < ops; ++i) {
    const std::size_t pos = rng.below(s.size() + 1);
    switch (rng.below(3)) {
      case 0:
        s.insert(s.begin() + pos, static_cast<char>(rng.below(256)));
        break;
      case 1:
        if (pos < s.size()) s.erase(pos, 1);
        break;
      default:
        if (pos < s.size()) s[pos] = static_cast<char>(rng.below(256));
        break;
    }
  }
  return s;
}

void expect_fixed_point(const Url& url, const std::string& input) {
  const auto again = Url::parse(url.href());
  ASSERT_TRUE(again.has_value()) << "input " << input << " gave " << url.href();
  EXPECT_EQ(again->href(), url.href()) << "input " << input;
  EXPECT_EQ(again->origin(), url.origin()) << "input " << input;
  EXPECT_EQ(again->host_kind(), url.host_kind()) << "input " << input;
  EXPECT_EQ(again->pathname(), url.pathname()) << "input " << input;
}

TEST(UrlRobustness, RandomInputsParseToFixedPoints) {
  const std::vector<url_corpus::Case> corpus = url_corpus::full_corpus();
  std::vector<Url> bases;
  for (const auto& text : url_corpus::mutation_bases()) bases.push_back(*Url::parse(text));

  Rng rng(7);
  std::size_t parsed = 0;
  constexpr std::size_t kInputs = 200'000;
  for (std::size_t i = 0; i < kInputs; ++i) {
    std::string input;
    switch (i % 3) {
      case 0:
        input = random_input(rng);
        break;
      case 1:
        input = url_corpus::mutate(corpus[rng.below(corpus.size())].input, rng);
        break;
      default:
        input = byte_mutation(corpus[rng.below(corpus.size())].input, rng);
        break;
    }
    const Url* base = rng.below(2) ? &bases[rng.below(bases.size())] : nullptr;
    const auto url = Url::parse(input, base);
    if (!url) continue;
    ++parsed;
    expect_fixed_point(*url, input);
    if (::testing::Test::HasFailure()) return;
  }
  // The mutations keep most inputs parseable, so the property is exercised.
  EXPECT_GT(parsed, kInputs / 4);
}

}  // namespace
}  // namespace tarvelin::base
