// Sentence embeddings through the built-in tokenizer and a narrow random model over the real
// vocabulary: the pipeline's fixed rules, the reference pass, and the load failures.
#include "quarnel/model/embedding_generator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/bert_reference.h"
#include "quarnel/model/bert_encoder.h"
#include "quarnel/model/embedded_model_data.h"
#include "quarnel/model/safetensors_file.h"
#include "quarnel/model/wordpiece_tokenizer.h"
#include "quarnel/model_store/model_store.h"
#include "support/bert_model_fixture.h"
#include "support/log_lines.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace tarvelin::model {
namespace {

using ::testing::HasSubstr;

// One narrow model for the whole suite: the real vocabulary at width 16.
struct NarrowModel {
  // The row count has to cover every id the built-in tokenizer can produce; a smaller table would
  // make the encoder refuse some texts.
  BertConfig config = testing::tiny_config(30522);
  // Kept after the file is written because the reference pass reads the same values from here.
  testing::Tensors weights = testing::random_bert_weights(config, 11);
  std::shared_ptr<const WordPieceTokenizer> tokenizer;
  // Optional because the generator can be built only at the end of the constructor, once the
  // tokenizer and the encoder exist.
  std::optional<EmbeddingGenerator> generator;
  testing::TempDir dir;

  // The weights take the full route through a file, as an installed model would, but skip
  // EmbeddingGenerator::load, which insists on the full-size shapes.
  NarrowModel() {
    auto made = WordPieceTokenizer::from_description(embedded::tokenizer_description());
    tokenizer = std::make_shared<const WordPieceTokenizer>(std::move(made).value());
    testing::write_safetensors(dir.file("narrow.safetensors"), weights);
    auto file = SafetensorsFile::open(dir.file("narrow.safetensors"));
    auto encoder = BertEncoder::create(
        config, std::make_shared<const SafetensorsFile>(std::move(file).value()));
    generator.emplace(std::make_shared<const BertEncoder>(std::move(encoder).value()), tokenizer);
  }
};

// Built on the first call and shared by the tests after it. Initialisation of a local static is
// thread-safe, and the const reference keeps tests from changing the model for one another.
const NarrowModel& model() {
  static const NarrowModel narrow;
  return narrow;
}

// On failure this records the error and returns an empty vector, so the calling test runs on and
// its size checks fail too.
std::vector<float> embed(const std::string& text) {
  auto vector = model().generator->generate_embedding(text);
  EXPECT_TRUE(vector) << vector.error().display();
  return vector ? std::move(vector).value() : std::vector<float>();
}

// Sums in double so that float rounding does not use up the 1e-6 tolerance of the caller.
double norm(const std::vector<float>& vector) {
  double squares = 0;
  for (const float value : vector) squares += double(value) * value;
  return std::sqrt(squares);
}

TEST(EmbeddingGeneratorTest, EmbeddingsMatchTheReferencePassWithin1e5) {
  const testing::BertReference reference(model().config, model().weights);
  for (const std::string& text :
       std::vector<std::string>{"", "Technical SEO audit of canonical tags and hreflang.",
                                "Caf\xC3\xA9s [SEP] and the literal separator"}) {
    const std::vector<float> ours = embed(text);
    // The reference gets its ids from the same tokenizer, so this compares the encoder, the
    // averaging and the scaling. A tokenizer mistake would reach both sides and stay unseen.
    const std::vector<double> expected = reference.embedding(model().tokenizer->encode(text).ids);
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_NEAR(ours[i], expected[i], 1e-5) << text << " unit " << i;
    }
  }
}

// The empty text must work too. The encoder refuses an empty sequence, so the tokenizer has to
// supply at least one id of its own for it.
TEST(EmbeddingGeneratorTest, EveryTextGivesAUnitVectorOfTheModelsWidth) {
  for (const std::string& text :
       std::vector<std::string>{"", "a", std::string(5000, 'z'), "\xF0\x9F\x98\x80"}) {
    const std::vector<float> vector = embed(text);
    ASSERT_EQ(vector.size(), model().config.hidden_size);
    EXPECT_NEAR(norm(vector), 1.0, 1e-6) << text;
  }
}

TEST(EmbeddingGeneratorTest, CaseAndAccentsMakeNoDifference) {
  // The literal is split before the E because a hex escape takes in every hex digit that follows:
  // \x89E would be read as one escape that is too large for a char.
  EXPECT_EQ(embed("CR\xC3\x88ME BR\xC3\x9BL\xC3\x89"
                  "E at the Caf\xC3\xA9"),
            embed("creme brulee at the cafe"));
}

TEST(EmbeddingGeneratorTest, OnlyTheFirst126PiecesCount) {
  std::string text;
  // 130 words give at least 130 pieces, so whatever is appended lies beyond the 126 that count.
  for (int i = 0; i < 130; ++i) text += "page ";
  EXPECT_EQ(embed(text + "alpha beta"), embed(text + "gamma delta"));
  // The counterpart: within the limit a different last word does change the vector, so the
  // equality above is not met by a model that ignores its input.
  EXPECT_NE(embed("page alpha"), embed("page gamma"));
}

TEST(EmbeddingGeneratorTest, ParallelCallersGetTheSameVectors) {
  const std::vector<std::string> texts = {"one", "two words", "three more words", "four"};
  std::vector<std::vector<float>> expected;
  // Computed on one thread before the others start, which also builds the shared model.
  for (const std::string& text : texts) expected.push_back(embed(text));
  // Sized in advance so that each thread appends only to its own element and needs no lock; the
  // outer vector must not grow while they run.
  std::vector<std::vector<std::vector<float>>> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (const std::string& text : texts) {
          seen[t].push_back(model().generator->generate_embedding(text).value());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& vectors : seen) {
    // Each thread stores 3 rounds of 4 vectors, so index 7 belongs to text 3, "four". The
    // comparison is exact: concurrent use must not alter a single bit.
    for (std::size_t i = 0; i < vectors.size(); ++i) EXPECT_EQ(vectors[i], expected[i % 4]);
  }
}

TEST(EmbeddingGeneratorTest, NormalizeDividesEachRowByItsNorm) {
  std::vector<float> matrix = {3, 4, 0, 0, 0, 2};
  // The second argument is the row width, giving the rows (3, 4), (0, 0) and (0, 2). The first has
  // norm 5 and becomes (0.6, 0.8). The zero row divides 0 by 0 and becomes NaN, a result this test
  // fixes as the expected one.
  normalize_embedding(matrix, 2);
  EXPECT_THAT(matrix, ::testing::ElementsAre(0.6f, 0.8f, ::testing::IsNan(), ::testing::IsNan(),
                                             0.0f, 1.0f));
}

// Takes the temporary folder, the recording callback and the log helpers from LogTest under a
// suite name of its own.
class EmbeddingGeneratorLoadTest : public LogTest {};

TEST_F(EmbeddingGeneratorLoadTest, WeightsThatCannotBeUsedNameTheFileAndTheCause) {
  const std::string advice =
      " failed to load; delete it or set TVLN_MODEL_PATH to a directory "
      "with a good copy: ";
  // A well-formed file of the wrong size: it passes the header checks and fails only when its
  // shapes are compared with the full model's.
  const auto narrow = dir_.file("narrow.safetensors");
  testing::write_safetensors(narrow, testing::random_bert_weights(testing::tiny_config(30), 1));
  const auto junk = dir_.write("junk.safetensors", "not a model at all");
  const struct {
    std::filesystem::path path;
    std::string cause;
  } cases[] = {
      {dir_.path(), "cannot map " + dir_.path().string() + ": not a regular file"},
      {dir_.file("none"),
       "cannot map " + dir_.file("none").string() + ": No such file or directory"},
      {junk, "invalid safetensors header: its length"},
      {narrow,
       "shape mismatch for embeddings.word_embeddings.weight, expected [30522, 384], got "
       "[30, 16]"},
  };
  // The substring covers the path, the advice and the start of the cause, so the message may
  // continue after it, as it can for the junk header.
  for (const auto& c : cases) {
    auto loaded = EmbeddingGenerator::load(c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_THAT(loaded.error().display(),
                HasSubstr("weights at " + c.path.string() + advice + c.cause));
  }
}

// A build with the model's digest: the first installed copy is loaded as it is (the crawl's
// model step verifies its own), and nothing is downloaded.
TEST_F(EmbeddingGeneratorLoadTest, InstalledModelIsSearchedButNeverDownloaded) {
  testing::ScopedEnvironment environment;
  // Clearing the variable and pointing the data folder at the empty test folder keeps a model
  // installed on the machine from being found.
  environment.set("TVLN_MODEL_PATH", std::nullopt);
  environment.set("XDG_DATA_HOME", dir_.path().string());
  model_store::ModelStoreSettings with_digest;
  with_digest.sha256 = std::string(64, 'a');
  auto missing = EmbeddingGenerator::from_installed_model(with_digest);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(),
            "semantic model not installed; run a crawl with --enable-semantic-analysis once to "
            "download it, or set TVLN_MODEL_PATH");

  // Opened after the first call, so the single line counted below can come only from the damaged
  // copy.
  const std::string log = open_file("model.log");
  const auto installed = dir_.write("models/model.safetensors", "damaged");
  // The variable names the folder, while the error must name the file found inside it.
  environment.set("TVLN_MODEL_PATH", installed.parent_path().string());
  auto damaged = EmbeddingGenerator::from_installed_model(with_digest);
  ASSERT_FALSE(damaged);
  EXPECT_THAT(damaged.error().display(), HasSubstr("weights at " + installed.string()));
  const auto lines = split_lines(testing::TempDir::read(log));
  ASSERT_EQ(lines.size(), 1u);
  // The log line repeats the returned error word for word, and the callback stays silent.
  EXPECT_EQ(
      file_line_rest(lines[0]),
      "[WARN] tarvelin_lib::quarnel::semantic::embedding_generator: " + damaged.error().display());
  EXPECT_TRUE(received_lines().empty());
}

// A build without the digest follows the crawl's rule: only the copy the user names through
// TVLN_MODEL_PATH is loaded (a copy in the default model folder is not), its shape checked by
// the load, and the log file says once per copy that it was not verified.
TEST_F(EmbeddingGeneratorLoadTest, WithoutADigestOnlyTheUsersCopyIsLoaded) {
  testing::ScopedEnvironment environment;
  environment.set("TVLN_MODEL_PATH", std::nullopt);
  environment.set("XDG_DATA_HOME", dir_.path().string());
  const model_store::ModelStoreSettings without_digest;
  const std::filesystem::path default_copy =
      dir_.file("com.olvanet.tarvelin/models/all-MiniLM-L12-v2/model.safetensors");
  // This copy has the full shape and loads without error further down, so the refusal here is due
  // to where it lies and not to what it holds.
  testing::write_safetensors(default_copy,
                             testing::random_bert_weights(testing::full_shape_config(), 3));
  auto ignored = EmbeddingGenerator::from_installed_model(without_digest);
  ASSERT_FALSE(ignored);
  EXPECT_EQ(ignored.error().display(),
            "semantic model not installed; this build downloads none: set TVLN_MODEL_PATH to "
            "the folder of a model.safetensors you installed");

  const std::string log = open_file("model.log");
  const auto narrow = dir_.file("narrow/model.safetensors");
  testing::write_safetensors(narrow, testing::random_bert_weights(testing::tiny_config(30), 1));
  environment.set("TVLN_MODEL_PATH", narrow.parent_path().string());
  auto refused = EmbeddingGenerator::from_installed_model(without_digest);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().display(),
              HasSubstr("shape mismatch for embeddings.word_embeddings.weight"));

  // The same default copy, now named by the user. The variable holds the path of the file itself
  // here and a folder above; both forms are accepted.
  environment.set("TVLN_MODEL_PATH", default_copy.string());
  // Both calls must return a working generator, but only the first may log the unverified warning.
  for (int call = 0; call < 2; ++call) {
    auto loaded = EmbeddingGenerator::from_installed_model(without_digest);
    ASSERT_TRUE(loaded) << loaded.error().display();
    EXPECT_EQ(loaded->generate_embedding("pricing plans")->size(), kEmbeddingDimensions);
  }
  const auto lines = split_lines(testing::TempDir::read(log));
  // One line for the refused narrow copy and one for the two successful loads together.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      file_line_rest(lines[0]),
      "[WARN] tarvelin_lib::quarnel::semantic::embedding_generator: " + refused.error().display());
  EXPECT_EQ(file_line_rest(lines[1]), "[WARN] tarvelin_lib::quarnel::semantic::model_store: " +
                                          model_store::unverified_model_warning(default_copy));
  EXPECT_TRUE(received_lines().empty());
}

}  // namespace
}  // namespace tarvelin::model
