// The model step's search: verify each installed copy in search order, else download.
#include <chrono>
#include <system_error>
#include <utility>

#include "base/descriptor_shortage.h"
#include "quarnel/http/attempt_in_line.h"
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

// A copy's digest, read in the line of what waits for descriptors: a shortage that passes
// within `wait` loses nothing, and one that outlasts it is returned as the shortage it is.
base::Result<std::string, std::error_code> digest_in_line(const fs::path& file,
                                                          std::chrono::milliseconds wait) {
  auto read = http::attempt_in_line([&file] { return sha256_file_hex(file); },
                                    [](const base::Result<std::string, std::error_code>& failed) {
                                      return failed.error().value();
                                    },
                                    wait);
  if (read.result) return std::move(*read.result);
  return std::error_code(read.shortage, std::system_category());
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
    const base::Result<std::string, std::error_code> digest =
        digest_in_line(*file, settings.descriptor_wait);
    if (!digest) {
      // The copy is there; only the process's descriptors ran out. Downloading it again could
      // not open a socket or a file either, and would replace a copy that may well be good.
      const int failure = digest.error().value();
      if (base::is_descriptor_shortage(failure)) {
        return ModelStoreError::io("could not read " + file->string() + " (" +
                                   base::descriptor_shortage_text(failure) + ")");
      }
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
