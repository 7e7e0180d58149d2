// The model step's search: verify each installed copy in search order, else download.
#include <system_error>

#include "quarnel/log/log_facade.h"
#include "quarnel/model_store/model_store.h"

namespace tarvelin::model_store {
namespace {

namespace fs = std::filesystem;

void warn(const std::string& message) {
  log_record(LogLevel::kWarn, kModelStoreLogTarget, message);
}

// Only copies in the folder the step downloads into are its own to delete.
bool in_download_dir(const fs::path& file, const std::optional<fs::path>& download_dir) {
  return download_dir && file.parent_path().lexically_normal() == download_dir->lexically_normal();
}

}  // namespace

std::string unverified_model_warning(const fs::path& file) {
  return "using " + file.string() +
         " without verification: this build has no SHA-256 for the semantic model, so only "
         "the file's layout and tensor shapes were checked";
}

base::Result<fs::path, ModelStoreError> ensure_model_file(
    const std::optional<fs::path>& explicit_dir, const ModelStoreSettings& settings) {
  if (!has_model_digest(settings)) {
    if (std::optional<fs::path> file = find_user_model_file(explicit_dir)) return *file;
    return ModelStoreError::no_digest();
  }
  const std::vector<fs::path> candidates = model_search_dirs(explicit_dir);
  const std::optional<fs::path> download_dir = default_model_dir();

  for (const fs::path& dir : candidates) {
    const std::optional<fs::path> file = weights_file_in(dir);
    if (!file) continue;
    const base::Result<std::string, std::error_code> digest = sha256_file_hex(*file);
    if (!digest) {
      warn("could not read " + file->string() + " (" + digest.error().message() + "); skipping it");
      continue;
    }
    if (*digest == settings.sha256) return *file;
    if (!in_download_dir(*file, download_dir)) {
      warn(file->string() + " does not match the expected SHA-256 " + settings.sha256 +
           "; leaving it in place and skipping it");
      continue;
    }
    std::error_code error;
    fs::remove(*file, error);
    if (error) {
      warn(file->string() + " failed its checksum and could not be deleted (" + error.message() +
           "); skipping it");
    } else {
      warn(file->string() + " failed its checksum and was deleted");
    }
  }

  if (!download_dir) return ModelStoreError::not_found(candidates, settings.url);
  return download_model_file(*download_dir, settings);
}

}  // namespace tarvelin::model_store
