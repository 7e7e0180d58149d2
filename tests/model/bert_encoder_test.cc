// The encoder against a naive double-precision forward pass on small random models, and its
// refusals of weights and configurations it cannot run.
#include "quarnel/model/bert_encoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/bert_reference.h"
#include "quarnel/model/safetensors_file.h"
#include "support/bert_model_fixture.h"
#include "support/temp_dir.h"

namespace tarvelin::model {
namespace {

using ::testing::HasSubstr;

// Turns tensors in memory into a real safetensors file before each encoder is built, so the tests
// cover the file reader as well as the encoder.
class BertEncoderTest : public ::testing::Test {
 protected:
  // The counter gives each call its own file, so two models in one test, such as the plain and the
  // prefixed weights, do not overwrite each other.
  std::shared_ptr<const SafetensorsFile> write(const testing::Tensors& tensors) {
    const auto path = dir_.file("model-" + std::to_string(++files_) + ".safetensors");
    testing::write_safetensors(path, tensors);
    auto file = SafetensorsFile::open(path);
    EXPECT_TRUE(file) << file.error();
    return std::make_shared<const SafetensorsFile>(std::move(file).value());
  }

  base::Result<BertEncoder, std::string> create(const BertConfig& config,
                                                const testing::Tensors& tensors) {
    return BertEncoder::create(config, write(tensors));
  }

  testing::TempDir dir_;
  int files_ = 0;
};

// Repeatable ids spread over the vocabulary: with 50 words the first three are 11, 48 and 85 % 50
// = 35. The remainder keeps each id inside the table, so vocab must not be zero.
std::vector<std::uint32_t> some_ids(std::size_t count, std::size_t vocab) {
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < count; ++i)
    ids.push_back(static_cast<std::uint32_t>((i * 37 + 11) % vocab));
  return ids;
}

TEST_F(BertEncoderTest, HiddenStatesMatchTheReferencePass) {
  const BertConfig config = testing::tiny_config(50);
  const testing::Tensors weights = testing::random_bert_weights(config, 7);
  auto encoder = create(config, weights);
  ASSERT_TRUE(encoder) << encoder.error();
  const testing::BertReference reference(config, weights);
  // Length 1 is the edge case where the only attention weight is 1.
  for (const std::size_t length : {1u, 5u, 128u}) {
    const std::vector<std::uint32_t> ids = some_ids(length, config.vocab_size);
    // The types are all zero because the reference pass adds only row 0 of the type table; other
    // types would make the two disagree.
    const auto hidden = encoder->forward(ids, std::vector<std::uint32_t>(length, 0));
    ASSERT_TRUE(hidden) << hidden.error();
    const auto expected = reference.forward(ids);
    ASSERT_EQ(hidden->size(), length * config.hidden_size);
    for (std::size_t t = 0; t < length; ++t) {
      for (std::size_t i = 0; i < config.hidden_size; ++i) {
        // The encoder returns one flat array, position by position: at width 16, unit 3 of
        // position 2 is element 35. ASSERT stops at the first difference, as one wrong value
        // usually means thousands.
        ASSERT_NEAR((*hidden)[t * config.hidden_size + i], expected[t][i], 1e-5)
            << "length " << length << " position " << t << " unit " << i;
      }
    }
  }
}

TEST_F(BertEncoderTest, WeightsUnderTheModelTypePrefixAreFound) {
  const BertConfig config = testing::tiny_config(20);
  const testing::Tensors plain = testing::random_bert_weights(config, 3);
  // Same configuration and same seed as the plain set, so only the tensor names differ and the
  // outputs can be compared for exact equality.
  const testing::Tensors prefixed = testing::random_bert_weights(config, 3, "bert.");
  auto from_plain = create(config, plain);
  auto from_prefixed = create(config, prefixed);
  ASSERT_TRUE(from_plain) << from_plain.error();
  ASSERT_TRUE(from_prefixed) << from_prefixed.error();
  const std::vector<std::uint32_t> ids = some_ids(9, config.vocab_size);
  const std::vector<std::uint32_t> types(9, 0);
  EXPECT_EQ(*from_plain->forward(ids, types), *from_prefixed->forward(ids, types));

  BertConfig untyped = config;
  // The prefix comes from model_type. Without it only the plain names are tried, and the error
  // quotes the plain name.
  untyped.model_type.reset();
  auto without_type = create(untyped, prefixed);
  ASSERT_FALSE(without_type);
  EXPECT_EQ(without_type.error(), "cannot find tensor embeddings.word_embeddings.weight");
}

TEST_F(BertEncoderTest, MissingOrMisshapenTensorsGiveThePlainNamesError) {
  const BertConfig config = testing::tiny_config(20);
  testing::Tensors missing = testing::random_bert_weights(config, 5);
  missing.erase("encoder.layer.1.output.dense.bias");
  auto no_bias = create(config, missing);
  ASSERT_FALSE(no_bias);
  EXPECT_EQ(no_bias.error(), "cannot find tensor encoder.layer.1.output.dense.bias");

  testing::Tensors misshapen = testing::random_bert_weights(config, 5);
  // Only the shape is swapped. Both shapes hold 512 values, so a check of the element count alone
  // would let this through.
  misshapen["encoder.layer.0.intermediate.dense.weight"].shape = {16, 32};
  auto wrong_shape = create(config, misshapen);
  ASSERT_FALSE(wrong_shape);
  EXPECT_EQ(wrong_shape.error(),
            "shape mismatch for encoder.layer.0.intermediate.dense.weight, expected [32, 16], got "
            "[16, 32]");
}

TEST_F(BertEncoderTest, ConfigurationsItCannotRunAreRefused) {
  const BertConfig base = testing::tiny_config(20);
  // These weights fit the base configuration, so each refusal below comes from the one field
  // changed in its case.
  const testing::Tensors weights = testing::random_bert_weights(base, 5);
  BertConfig relu = base;
  relu.hidden_act = "relu";
  BertConfig relative = base;
  relative.position_embedding_type = "relative_key";
  BertConfig uneven = base;
  // 16 units over 3 heads leave a remainder of 1.
  uneven.num_attention_heads = 3;
  BertConfig empty = base;
  // Zero divides evenly by the number of heads, so the multiple-of-heads rule cannot catch it and
  // a separate size check must.
  empty.hidden_size = 0;
  const struct {
    BertConfig config;
    const char* error;
  } cases[] = {
      {relu, "unsupported hidden_act relu"},
      {relative, "unsupported position_embedding_type relative_key"},
      {uneven, "hidden_size 16 is not a multiple of 3 attention heads"},
      {empty, "unsupported model configuration: a size is zero or too large"},
  };
  for (const auto& c : cases) {
    auto encoder = create(c.config, weights);
    ASSERT_FALSE(encoder) << c.error;
    EXPECT_EQ(encoder.error(), c.error);
  }
}

TEST_F(BertEncoderTest, InputsOutsideTheTablesAreRefused) {
  const BertConfig config = testing::tiny_config(20);
  auto encoder = create(config, testing::random_bert_weights(config, 5));
  ASSERT_TRUE(encoder);
  // Each case breaks a limit by the smallest step where there is one: with 20 words the last valid
  // id is 19, so 20 is refused, and 161 tokens are one more than the 160 positions.
  const struct {
    std::vector<std::uint32_t> ids;
    std::vector<std::uint32_t> types;
    const char* error;
  } cases[] = {
      {{}, {}, "the input sequence is empty"},
      {{1, 20}, {0, 0}, "token id 20 is outside the vocabulary"},
      {{1, 2}, {0, 2}, "token type 2 is outside the type table"},
      {{1, 2}, {0}, "ids and token types differ in length"},
      {std::vector<std::uint32_t>(161, 1), std::vector<std::uint32_t>(161, 0),
       "the input sequence of 161 tokens exceeds the 160 position embeddings"},
  };
  // One encoder serves all cases, so a refused input must leave it able to answer the next.
  for (const auto& c : cases) {
    auto hidden = encoder->forward(c.ids, c.types);
    ASSERT_FALSE(hidden) << c.error;
    EXPECT_EQ(hidden.error(), c.error);
  }
}

}  // namespace
}  // namespace tarvelin::model
