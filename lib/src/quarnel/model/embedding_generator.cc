/*
 * Turns a text into one vector scaled to unit length. Loading combines the built-in configuration
 * and tokenizer description with a weights file, either given by path or found through the model
 * store settings. Generating then encodes the text, runs the encoder, averages its rows and
 * normalises the mean. Failures come back as an EmbeddingError, whose message can carry the
 * underlying causes.
 */
#include "quarnel/model/embedding_generator.h"

#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "quarnel/log/log_facade.h"
#include "quarnel/model/bert_config.h"
#include "quarnel/model/bert_encoder.h"
#include "quarnel/model/embedded_model_data.h"
#include "quarnel/model/safetensors_file.h"
#include "quarnel/model/wordpiece_tokenizer.h"
#include "quarnel/model_store/model_store.h"

namespace tarvelin::model {
namespace {

constexpr std::string_view kLogTarget = "tarvelin_lib::quarnel::semantic::embedding_generator";

// Shared by the two steps that depend on the weights file, opening it and building the encoder
// from it, so both give the same advice and keep the specific failure as the cause.
EmbeddingError weights_failure(const std::filesystem::path& path, std::string cause) {
  return EmbeddingError{"weights at " + path.string() + " failed to load; delete it or set " +
                            std::string(model_store::kModelPathVariable) +
                            " to a directory with a good copy",
                        {std::move(cause)}};
}

// Once per copy and process: embedding on demand loads the model again for every request.
void warn_unverified_once(const std::filesystem::path& file) {
  static std::mutex mutex;
  static std::set<std::string> warned;
  {
    // The lock covers only the set and is released before the record is logged, so a slow log sink
    // does not hold up other threads here.
    const std::lock_guard<std::mutex> lock(mutex);
    // insert reports false for a path already in the set. The key is the path as spelled, so one
    // file reached by two spellings is warned about twice.
    if (!warned.insert(file.string()).second) return;
  }
  log_record(LogLevel::kWarn, model_store::kModelStoreLogTarget,
             model_store::unverified_model_warning(file));
}

}  // namespace

// Joins the message and its causes in order, outermost first: message "a" with causes "b" and "c"
// gives "a: b: c".
std::string EmbeddingError::display() const {
  std::string text = message;
  for (const std::string& cause : causes) text += ": " + cause;
  return text;
}

EmbeddingGenerator::EmbeddingGenerator(std::shared_ptr<const BertEncoder> encoder,
                                       std::shared_ptr<const WordPieceTokenizer> tokenizer)
    : encoder_(std::move(encoder)), tokenizer_(std::move(tokenizer)) {}

base::Result<EmbeddingGenerator, EmbeddingError> EmbeddingGenerator::load(
    const std::filesystem::path& path) {
  // The built-in data is read before the weights file is touched. A failure here is not the file's
  // doing, so it is reported without the advice to delete or replace the weights.
  JsonReadResult<BertConfig> config = read_bert_config(embedded::model_config());
  if (!config) return EmbeddingError{config.error().display(), {}};
  auto tokenizer = WordPieceTokenizer::from_description(embedded::tokenizer_description());
  if (!tokenizer) return EmbeddingError{"tokenizer: " + tokenizer.error(), {}};

  auto weights = SafetensorsFile::open(path);
  if (!weights) return weights_failure(path, weights.error());
  // The opened file moves into a shared pointer because the encoder keeps it alive for as long as
  // it uses the tensors.
  auto encoder = BertEncoder::create(
      config.value(), std::make_shared<const SafetensorsFile>(std::move(weights).value()));
  if (!encoder) return weights_failure(path, encoder.error());
  return EmbeddingGenerator(
      std::make_shared<const BertEncoder>(std::move(encoder).value()),
      std::make_shared<const WordPieceTokenizer>(std::move(tokenizer).value()));
}

base::Result<EmbeddingGenerator, EmbeddingError> EmbeddingGenerator::from_installed_model() {
  return from_installed_model(model_store::ModelStoreSettings::built_in());
}

base::Result<EmbeddingGenerator, EmbeddingError> EmbeddingGenerator::from_installed_model(
    const model_store::ModelStoreSettings& settings) {
  // Whether the settings hold a digest decides two things below: which advice a missing model
  // gets, and whether a loaded one is reported as unverified.
  const bool verifiable = model_store::has_model_digest(settings);
  const std::optional<std::filesystem::path> file = model_store::find_usable_model_file(settings);
  if (!file) {
    return EmbeddingError{verifiable ? "semantic model not installed; run a crawl with "
                                       "--enable-semantic-analysis once to download it, or set " +
                                           std::string(model_store::kModelPathVariable)
                                     : "semantic model not installed; this build downloads "
                                       "none: set " +
                                           std::string(model_store::kModelPathVariable) +
                                           " to the folder of a " +
                                           std::string(model_store::kModelFile) + " you installed",
                          {}};
  }
  // A failed load is both logged and returned, while a missing model is only returned. The
  // unverified warning waits for a successful load, so a file that cannot be used gets the failure
  // record alone.
  auto loaded = load(*file);
  if (!loaded) {
    log_record(LogLevel::kWarn, kLogTarget, loaded.error().display());
  } else if (!verifiable) {
    warn_unverified_once(*file);
  }
  return loaded;
}

base::Result<std::vector<float>, EmbeddingError> EmbeddingGenerator::generate_embedding(
    std::string_view text) const {
  const Encoding encoding = tokenizer_->encode(text);
  auto hidden = encoder_->forward(encoding.ids, encoding.type_ids);
  if (!hidden) return EmbeddingError{hidden.error(), {}};

  // The mean over every position, padding included, so that every vector is made alike.
  const std::size_t width = encoder_->config().hidden_size;
  // Not zero here, since forward fails for an empty sequence; the division below relies on that.
  const std::size_t positions = encoding.ids.size();
  std::vector<float> pooled(width, 0.0f);
  for (std::size_t t = 0; t < positions; ++t) {
    // The hidden states are row-major, one row per position: with a width of 4, position 2 starts
    // at element 8.
    const float* row = hidden->data() + t * width;
    for (std::size_t i = 0; i < width; ++i) pooled[i] += row[i];
  }
  for (float& value : pooled) value /= static_cast<float>(positions);
  normalize_embedding(pooled, width);
  return pooled;
}

// Scales each row of a row-major matrix to Euclidean length 1 in place: the row (3, 4) has squares
// 25 and norm 5, and becomes (0.6, 0.8). The width must be above zero, or start would never
// advance.
void normalize_embedding(std::span<float> matrix, std::size_t width) {
  // Only whole rows are visited: with 10 values and a width of 4, the rows at 0 and 4 are scaled
  // and the last two values stay as they were.
  for (std::size_t start = 0; start + width <= matrix.size(); start += width) {
    const std::span<float> row = matrix.subspan(start, width);
    float squares = 0.0f;
    for (const float value : row) squares += value * value;
    const float norm = std::sqrt(squares);
    for (float& value : row) value /= norm;
  }
}

}  // namespace tarvelin::model
