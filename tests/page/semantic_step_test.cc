/*
 * Covers the semantic step, which follows the content analysis of a page, embeds its semantic text
 * and stores the vector with its n-grams. The tests use tiny models with generated weights and a
 * database in a temporary directory. A page that qualifies has its keyword data replaced by the
 * n-grams of the semantic text; a page left out keeps those of the whole page. Many checks rest on
 * that difference, using filler words that stand outside the paragraph. Failures in embedding or
 * storing are logged and do not fail the page, while a failing content analysis does.
 */
#include "quarnel/page/semantic_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "offline_page_analyzer.h"
#include "support/bert_model_fixture.h"
#include "support/log_lines.h"
#include "support/repeat.h"
#include "support/temp_dir.h"

namespace tarvelin {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Tiny sentence models over the built-in tokenizer: one that embeds, one whose word table
// stops short of the page's words (so embedding fails), and one whose last layer gives only
// zeros (so the vector is not a number and the store refuses it).
struct Models {
  model::EmbeddingGenerator working = make(30522, false);
  model::EmbeddingGenerator failing = make(1000, false);
  model::EmbeddingGenerator not_a_number = make(30522, true);

  static model::EmbeddingGenerator make(std::size_t vocab_size, bool zero_output) {
    const model::BertConfig config = testing::tiny_config(vocab_size);
    testing::Tensors weights = testing::random_bert_weights(config, 7);
    // A layer norm multiplies by its weight and then adds its bias, so both have to be cleared;
    // either one left over would give an output that is not zero.
    if (zero_output) {
      for (const char* name :
           {"encoder.layer.1.output.LayerNorm.weight", "encoder.layer.1.output.LayerNorm.bias"}) {
        std::fill(weights[name].values.begin(), weights[name].values.end(), 0.0f);
      }
    }
    return testing::embedding_generator(config, std::move(weights));
  }
};

const Models& models() {
  // Built at first use and then shared by all tests of the program, which read the models through
  // a const reference.
  static const Models built;
  return built;
}

using testing::repeat;

// A page of `filler` words outside any paragraph and one paragraph: the paragraph (with the
// title, when there is one) is the page's semantic text.
std::string page(std::size_t filler, const std::string& paragraph, const std::string& title = "") {
  // The filler counts towards the words of the page but not towards its semantic text, so a test
  // can move the two limits separately.
  std::string html = "<!doctype html><html><head>";
  if (!title.empty()) html += "<title>" + title + "</title>";
  return html + "</head><body><div>" + repeat("filler ", filler) + "</div><p>" + paragraph +
         "</p></body></html>";
}

// At 209 bytes and 39 words it clears the limits of 200 bytes and 30 words without a title or
// filler. Shortening it by ten bytes would have pages left out that these tests expect to be
// stored.
const std::string kParagraph =
    "Garden tools make light work of every border. Spades dig deep beds, rakes level the soil "
    "and hoes keep weeds down between rows of beans, so a small shed of good tools serves a "
    "whole allotment through the year.";

// An analyzer of a made-up https page: no external links, no certificate read over the network.
PageAnalyzer offline_analyzer(const std::string& url) {
  auto settings = std::make_shared<AnalyzerSettings>(AnalyzerSettings::defaults());
  settings->disable_external_links = true;
  return offline_page_analyzer(url, std::move(settings));
}

class SemanticStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = semantic::VectorStorage::open(dir_.file("crawl.db").string());
    // Fatal, because the value is taken out of the result on the next line.
    ASSERT_TRUE(opened) << opened.error().message();
    store_ = std::move(opened).value();
  }

  PageAnalyzer analyzer(const std::string& url = "https://example.com/tools") {
    return offline_analyzer(url);
  }

  // Runs the step on the page and returns the analyzer.
  PageAnalyzer run(const std::string& html, const http::HeaderMap& headers = {},
                   std::optional<std::string> redirected_to = std::nullopt,
                   const std::string& url = "https://example.com/tools") {
    // The local name hides the page() function inside this method, which is why callers pass
    // finished HTML.
    PageAnalyzer page = analyzer(url);
    page.redirected_to = std::move(redirected_to);
    EXPECT_TRUE(
        analyze_page(page, html, headers, models().working, store_, processor_, "session-1"));
    return page;
  }

  std::vector<storage::PageVectorRecord> stored() const { return store_->records(); }

  // Members are destroyed in reverse order, so the store goes before the directory that holds its
  // database.
  testing::TempDir dir_;
  std::optional<semantic::VectorStorage> store_;
  keywords::SharedTextProcessor processor_;
};

TEST_F(SemanticStepTest, StoresTheVectorWithTheNgramsOfTheSemanticText) {
  const PageAnalyzer result = run(page(3, kParagraph, "Garden tools"));

  const std::vector<storage::PageVectorRecord> records = stored();
  ASSERT_EQ(records.size(), 1u);
  const storage::PageVectorRecord& record = records[0];
  EXPECT_EQ(record.url, "https://example.com/tools");
  EXPECT_EQ(record.title, "Garden tools");
  // The vector is the embedding of the title and the paragraph, nothing else.
  EXPECT_EQ(record.vector,
            models().working.generate_embedding("Garden tools " + kParagraph).value());
  // The count is the total of the text step for the page, not a count over the semantic text.
  EXPECT_EQ(record.word_count, static_cast<std::int64_t>(result.text.total_word_count));
  EXPECT_EQ(record.crawl_session_id, "session-1");
  // The title starts the semantic text: "tools garden" runs from it into the paragraph. The
  // filler words outside the paragraph are no part of it.
  EXPECT_EQ(*record.ngrams_2.find("tools garden"), 1u);
  // find() gives a null pointer for an n-gram that is absent, so the lookups that are dereferenced
  // here rely on the entry being there.
  EXPECT_EQ(record.ngrams_2.find("filler filler"), nullptr);
  ASSERT_TRUE(result.keyword_data);
  // The analyzer and the stored record carry the same n-grams, so the page's output and the
  // database agree.
  EXPECT_EQ(result.keyword_data->ngrams_2, record.ngrams_2);
  EXPECT_EQ(result.keyword_data->ngrams_3, record.ngrams_3);
  // Once in the title and once at the start of the paragraph.
  EXPECT_EQ(*result.keyword_data->ngrams_1.find("garden"), 2u);
  // The replaced keyword data holds n-grams and nothing about headings or positions. The skip
  // cases use the empty position weights to tell which kind of data a page ended up with.
  EXPECT_THAT(result.keyword_data->heading_counts, IsEmpty());
  EXPECT_THAT(result.keyword_data->early_position_weight, IsEmpty());
}

TEST_F(SemanticStepTest, APageWithoutTitleStoresAnEmptyTitle) {
  run(page(3, kParagraph));
  ASSERT_EQ(stored().size(), 1u);
  // A missing title is stored as an empty string, and the page is still kept.
  EXPECT_EQ(stored()[0].title, "");
}

struct SkipCase {
  const char* name;
  std::string html;
  http::HeaderMap headers;
  std::optional<std::string> redirected_to;
  // Whether a vector is expected in the store, and with it whether the keyword data is replaced.
  bool stored;
};

class SemanticSkipRules : public SemanticStepTest,
                          public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SemanticSkipRules, LeaveOutPagesWithoutRealText) {
  const SkipCase& c = GetParam();
  const PageAnalyzer result = run(c.html, c.headers, c.redirected_to);
  EXPECT_EQ(stored().size(), c.stored ? 1u : 0u);
  // A page left out keeps the n-grams of its keyword step, filler words and all.
  ASSERT_TRUE(result.keyword_data);
  // Position weights are filled by the keyword step and empty after the semantic step, so they
  // must be empty exactly when the page was stored.
  EXPECT_EQ(result.keyword_data->early_position_weight.empty(), c.stored);
}

// One word, one byte short of the limit. With 40 filler words around it the page has words enough,
// so the length alone decides.
const std::string kLetters199 = repeat("a", 199);

// Each page left out fails on one point while clearing the others. The word limit looks at the
// whole page, filler included, and the byte limit at the semantic text: 40 fillers come to 280
// bytes, yet the page with 199 letters is left out. The title rule minds case, so "redirecting
// soon" is stored. The 250 letters of the word cases clear the byte limit as a single word.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemanticSkipRules,
    ::testing::Values(
        SkipCase{"stored", page(40, kParagraph), {}, std::nullopt, true},
        SkipCase{"xml",
                 page(40, kParagraph),
                 {{"content-type", "application/xml"}},
                 std::nullopt,
                 false},
        // A redirect is left out before its title or words are looked at.
        SkipCase{"redirect", page(40, kParagraph), {}, "https://example.com/new", false},
        SkipCase{
            "moved_title", page(40, kParagraph, "301 Moved Permanently"), {}, std::nullopt, false},
        SkipCase{
            "redirecting_title", page(40, kParagraph, "Redirecting..."), {}, std::nullopt, false},
        SkipCase{"lower_case_redirecting",
                 page(40, kParagraph, "redirecting soon"),
                 {},
                 std::nullopt,
                 true},
        // The paragraph is one word: 28 + 1 words are too few, 29 + 1 enough.
        SkipCase{"words_29", page(28, repeat("b", 250)), {}, std::nullopt, false},
        SkipCase{"words_30", page(29, repeat("b", 250)), {}, std::nullopt, true},
        SkipCase{"text_199_bytes", page(40, kLetters199), {}, std::nullopt, false},
        SkipCase{"text_200_bytes", page(40, kLetters199 + "a"), {}, std::nullopt, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(SemanticStepTest, WithoutModelOrStoreOnlyTheContentAnalysisRuns) {
  for (const bool with_model : {false, true}) {
    PageAnalyzer page_analyzer = analyzer();
    std::optional<model::EmbeddingGenerator> model;
    if (with_model) model = models().working;
    // The two rounds are opposites: first a store without a model, then a model without a store.
    // Either one missing is enough to skip the step.
    const std::optional<semantic::VectorStorage> store =
        with_model ? std::nullopt : std::optional<semantic::VectorStorage>(store_);
    ASSERT_TRUE(analyze_page(page_analyzer, page(40, kParagraph), {}, model, store, processor_,
                             "session-1"));
    ASSERT_TRUE(page_analyzer.keyword_data);
    // The filler is still counted, so the keyword data is that of the whole page and was not
    // replaced.
    EXPECT_NE(page_analyzer.keyword_data->ngrams_1.find("filler"), nullptr);
  }
  EXPECT_THAT(stored(), IsEmpty());
}

TEST_F(SemanticStepTest, AFailingContentAnalysisFailsThePage) {
  // The page would qualify by its text, so the URL is what stops it, and nothing may reach the
  // store.
  PageAnalyzer page_analyzer = analyzer("not a url");
  EXPECT_FALSE(analyze_page(page_analyzer, page(40, kParagraph), {}, models().working, store_,
                            processor_, "session-1"));
  EXPECT_THAT(stored(), IsEmpty());
}

class SemanticStepLogTest : public LogTest {
 protected:
  // Runs the step once with the given model and returns the warnings logged meanwhile. The
  // analysis has to succeed even where the model fails.
  std::vector<std::string> run_with(const model::EmbeddingGenerator& model,
                                    PageAnalyzer& page_analyzer) {
    const std::string log = open_file("semantic.log");
    auto opened = semantic::VectorStorage::open(dir_.file("crawl.db").string());
    EXPECT_TRUE(opened);
    // Kept in the member so that the test can look into the store after this method has returned.
    store_.emplace(std::move(opened).value());
    keywords::SharedTextProcessor processor;
    EXPECT_TRUE(analyze_page(page_analyzer, page(40, kParagraph), {}, model, store_, processor,
                             "session-1"));
    std::vector<std::string> warnings;
    for (const std::string& line : split_lines(testing::TempDir::read(log))) {
      // Drops what stands before the level, so that the expected texts can begin at "[WARN]".
      if (line.find("[WARN]") != std::string::npos) warnings.push_back(file_line_rest(line));
    }
    return warnings;
  }

  PageAnalyzer analyzer() { return offline_analyzer("https://example.com/tools"); }

  std::optional<semantic::VectorStorage> store_;
};

TEST_F(SemanticStepLogTest, AFailedEmbeddingIsLoggedAndKeepsTheSemanticNgrams) {
  PageAnalyzer page_analyzer = analyzer();
  // The id of the token depends on the tokenizer, so the line is matched at both ends and the
  // number is left open.
  EXPECT_THAT(run_with(models().failing, page_analyzer),
              ElementsAre(AllOf(StartsWith("[WARN] tarvelin_lib::quarnel::page::analyzer: Failed "
                                           "to generate embedding for https://example.com/tools: "
                                           "token id "),
                                EndsWith(" is outside the vocabulary"))));
  EXPECT_THAT(store_->records(), IsEmpty());
  ASSERT_TRUE(page_analyzer.keyword_data);
  // The n-grams are replaced although no vector came about: "filler" from outside the paragraph is
  // gone and "spades" from inside it is there.
  EXPECT_EQ(page_analyzer.keyword_data->ngrams_1.find("filler"), nullptr);
  EXPECT_NE(page_analyzer.keyword_data->ngrams_1.find("spades"), nullptr);
  // The warning goes to the log file and is not among the lines received otherwise.
  EXPECT_TRUE(received_lines().empty());
}

TEST_F(SemanticStepLogTest, AFailedStoreIsLogged) {
  PageAnalyzer page_analyzer = analyzer();
  const std::vector<std::string> warnings = run_with(models().not_a_number, page_analyzer);
  ASSERT_EQ(warnings.size(), 1u);
  // The embedding succeeded and the store refused the vector, hence the other wording. The reason
  // after the URL is left open.
  EXPECT_THAT(warnings[0], HasSubstr("[WARN] tarvelin_lib::quarnel::page::analyzer: Failed to "
                                     "store semantic data for https://example.com/tools: "));
  EXPECT_THAT(store_->records(), IsEmpty());
}

TEST(BuildSemanticText, TitleDescriptionHeadingsAndTheFirstHundredParagraphs) {
  std::string body;
  // Together with the "half bold" paragraph ahead of them these make 102, so p100 and p101 fall
  // past the hundred, as does "never" after them.
  for (int i = 1; i <= 101; ++i) body += "<p>p" + std::to_string(i) + "</p>";
  // The h3 comes before the h1 and is expected first, so headings are taken in document order and
  // not by level. Runs of blanks and line breaks shrink to one blank.
  body += "<h3>Late  <b>head</b>ing</h3><p>never</p><h1>\n last </h1>";
  const std::string html =
      "<html><head><title>T</title><meta name=\"description\" "
      "content=\"About   it\"></head><body><p>half<b>bold</b> "
      "<script>code()</script></p>" +
      body + "</body></html>";
  PageAnalyzer created = offline_analyzer("https://example.com/");
  // Before the content analysis there is no parsed page to draw from, and the result is an empty
  // text rather than an error.
  EXPECT_EQ(build_semantic_text(created), "");
  ASSERT_TRUE(analyze_page_content(created, html, {}));

  // Each element's text nodes are joined by blanks (inline markup splits a word), script text
  // included; the hundred paragraphs are the first hundred, the first holding "half bold".
  std::string expected = "T About it Late head ing last half bold code()";
  // Up to 99, because the "half bold" paragraph already takes one of the hundred places.
  for (int i = 1; i <= 99; ++i) expected += " p" + std::to_string(i);
  EXPECT_EQ(build_semantic_text(created), expected);
}

}  // namespace
}  // namespace tarvelin
