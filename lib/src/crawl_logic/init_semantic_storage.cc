#include "crawl_logic/init_semantic_storage.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "base/descriptor_shortage.h"
#include "quarnel/crawler/crawl_database_open.h"
#include "quarnel/http/attempt_in_line.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/log/log_sink.h"
#include "quarnel/model/embedding_generator.h"
#include "quarnel/model_store/model_store.h"
#include "quarnel/semantic/vector_storage.h"

namespace tarvelin {
namespace {

constexpr std::string_view kStateLogTarget = "tarvelin_lib::quarnel::crawler::crawler_state::state";

void report_failure(const std::string& reason) {
  log_warn_with("log.database_init_failed", {{"error", "Semantic storage init failed: " + reason}});
}

// Loads the weights as a request opens a connection: a load that failed while the process had
// no descriptor free (the failure does not say why) waits for room in the budget's line and is
// tried again, up to the longest wait.
base::Result<model::EmbeddingGenerator, model::EmbeddingError> load_in_line(
    const std::filesystem::path& weights) {
  auto loaded = http::attempt_in_line(
      [&weights] { return model::EmbeddingGenerator::load(weights); },
      [](const base::Result<model::EmbeddingGenerator, model::EmbeddingError>&) {
        return base::room_for_descriptors(1);
      },
      http::DescriptorBudget::kLongestWait);
  if (loaded.result) return std::move(*loaded.result);
  return model::EmbeddingError{"weights at " + weights.string() + " could not be opened: " +
                                   base::descriptor_shortage_text(loaded.shortage),
                               {}};
}

}  // namespace

void init_semantic_storage(const std::optional<std::string>& model_path, const std::string& db_path,
                           crawler::CrawlerState& state,
                           const model_store::ModelStoreSettings& model_store) {
  std::optional<std::filesystem::path> explicit_dir;
  if (model_path) explicit_dir = std::filesystem::path(*model_path);
  auto weights = model_store::ensure_model_file(explicit_dir, model_store);
  if (!weights) return report_failure(weights.error().display_text());
  auto generator = load_in_line(weights.value());
  if (!generator) return report_failure(generator.error().display());
  if (!model_store::has_model_digest(model_store)) {
    // The user's own copy in a build that cannot verify it: loading checked its shape, and the
    // user is told that nothing more was checked.
    const std::string warning = model_store::unverified_model_warning(weights.value());
    log_record(LogLevel::kWarn, model_store::kModelStoreLogTarget, warning);
    log_sink(warning);
  }
  auto database = crawler::open_crawl_database_in_line(db_path);
  if (!database) return report_failure(database.error().message());
  auto store = semantic::VectorStorage::load_all(std::move(database).value());
  if (!store) return report_failure(store.error().message());

  state.embedding_generator->put(std::move(generator).value());
  state.vector_store->put(std::move(store).value());
  log_record(LogLevel::kInfo, kStateLogTarget, "Semantic storage initialized at: " + db_path);
  log_info_with("log.vector_store_using_dir", {{"path", db_path}});
}

}  // namespace tarvelin
