// Sentence embeddings of page texts: the built-in tokenizer and model configuration with the
// weights file of the sentence model. Every vector comes out of the same pipeline (128
// positions, mean over all of them, unit length), so vectors stored by one crawl stay
// comparable with those of the next.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tarvelin::model_store {
struct ModelStoreSettings;
}  // namespace tarvelin::model_store

namespace tarvelin::model {

class BertEncoder;
class WordPieceTokenizer;

inline constexpr std::size_t kEmbeddingDimensions = 384;

// An error with its chain of causes; shown as the message followed by each cause after ": ".
struct EmbeddingError {
  std::string message;
  std::vector<std::string> causes;

  std::string display() const;
};

// A cheap handle: copies share the encoder and the tokenizer, both read-only, so any number of
// threads may embed through one generator at the same time.
class EmbeddingGenerator {
 public:
  // From the weights file itself (not its folder), with the built-in configuration and
  // tokenizer description. A file that cannot be mapped, is not safetensors, or lacks a tensor
  // the encoder needs fails with "weights at {path} failed to load; delete it or set
  // TVLN_MODEL_PATH to a directory with a good copy" and the reason as its cause.
  static base::Result<EmbeddingGenerator, EmbeddingError> load(const std::filesystem::path& path);

  // Loads the weights file that find_usable_model_file gives for the built-in model store
  // settings (no checksum, no download): "semantic model not installed; run a crawl with
  // --enable-semantic-analysis once to download it, or set TVLN_MODEL_PATH" when there is none,
  // or, in a build without a digest, "semantic model not installed; this build downloads none:
  // set TVLN_MODEL_PATH to the folder of a model.safetensors you installed". A load failure is
  // also written to the log file as a warning; in a build without a digest, the first use of
  // each copy writes unverified_model_warning there.
  static base::Result<EmbeddingGenerator, EmbeddingError> from_installed_model();
  static base::Result<EmbeddingGenerator, EmbeddingError> from_installed_model(
      const model_store::ModelStoreSettings& settings);

  // A generator over an encoder and a tokenizer made elsewhere (tests and benchmarks use
  // small or random models).
  EmbeddingGenerator(std::shared_ptr<const BertEncoder> encoder,
                     std::shared_ptr<const WordPieceTokenizer> tokenizer);

  // The text's embedding: the encoder's hidden width of floats (kEmbeddingDimensions for the
  // built-in model), of unit length. Any text is accepted, the empty one included.
  base::Result<std::vector<float>, EmbeddingError> generate_embedding(std::string_view text) const;

 private:
  std::shared_ptr<const BertEncoder> encoder_;
  std::shared_ptr<const WordPieceTokenizer> tokenizer_;
};

// Divides every row of a [rows, width] matrix (row-major) by its Euclidean norm (no epsilon: a
// zero row gives not-a-number values).
void normalize_embedding(std::span<float> matrix, std::size_t width);

}  // namespace tarvelin::model
