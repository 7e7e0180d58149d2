#include "crawl_logic/init_semantic_storage.h"

#include <filesystem>
#include <utility>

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

}  // namespace

void init_semantic_storage(const std::optional<std::string>& model_path, const std::string& db_path,
                           crawler::CrawlerState& state,
                           const model_store::ModelStoreSettings& model_store) {
  std::optional<std::filesystem::path> explicit_dir;
  if (model_path) explicit_dir = std::filesystem::path(*model_path);
  auto weights = model_store::ensure_model_file(explicit_dir, model_store);
  if (!weights) return report_failure(weights.error().display_text());
  auto generator = model::EmbeddingGenerator::load(weights.value());
  if (!generator) return report_failure(generator.error().display());
  if (!model_store::has_model_digest(model_store)) {
    // The user's own copy in a build that cannot verify it: loading checked its shape, and the
    // user is told that nothing more was checked.
    const std::string warning = model_store::unverified_model_warning(weights.value());
    log_record(LogLevel::kWarn, model_store::kModelStoreLogTarget, warning);
    log_sink(warning);
  }
  auto store = semantic::VectorStorage::open(db_path);
  if (!store) return report_failure(store.error().message());

  state.embedding_generator->put(std::move(generator).value());
  state.vector_store->put(std::move(store).value());
  log_record(LogLevel::kInfo, kStateLogTarget, "Semantic storage initialized at: " + db_path);
  log_info_with("log.vector_store_using_dir", {{"path", db_path}});
}

}  // namespace tarvelin
