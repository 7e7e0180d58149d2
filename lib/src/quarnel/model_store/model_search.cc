// The search half of the model store: candidate folders and the weights file among them.
#include <system_error>

#include "base/env.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/model_store/model_store.h"

namespace tarvelin::model_store {
namespace {

namespace fs = std::filesystem;

// A relative path is treated like an unset variable, so the result never depends on the working
// directory.
std::optional<fs::path> absolute_variable(std::string_view name) {
  std::optional<std::string> value = base::env_get(name);
  if (!value || value->empty()) return std::nullopt;
  fs::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// The link leads to the running binary itself, so the folder is right however the program was
// started. Where the link cannot be read, the search goes on without the program's folders.
std::optional<fs::path> executable_dir() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error || !executable.has_parent_path()) return std::nullopt;
  return executable.parent_path();
}

}  // namespace

std::optional<fs::path> default_model_dir() {
  std::optional<fs::path> data_home = absolute_variable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME also ends up here and falls back to HOME.
  if (!data_home) {
    const std::optional<fs::path> home = absolute_variable("HOME");
    if (!home) return std::nullopt;
    data_home = *home / ".local" / "share";
  }
  return *data_home / "com.olvanet.tarvelin" / "models" / kModelName;
}

fs::path normalize_model_dir(const fs::path& candidate) {
  std::error_code error;
  // A bare file name has no parent path and is returned unchanged, as is a path that does not
  // exist or cannot be examined.
  if (!candidate.has_parent_path() || !fs::is_regular_file(candidate, error)) return candidate;
  const fs::path parent = candidate.parent_path();
  // "/opt/m/model.safetensors" becomes "/opt/m" silently; "/opt/m/other.bin" becomes "/opt/m" too,
  // but with the warning, since the named file itself will not be loaded.
  if (candidate.filename() != kModelFile) {
    log_record(LogLevel::kWarn, kModelStoreLogTarget,
               candidate.string() + " is a file; only " + std::string(kModelFile) + " in " +
                   parent.string() + " is searched");
  }
  return parent;
}

std::vector<fs::path> user_model_dirs(const std::optional<fs::path>& explicit_dir) {
  std::vector<fs::path> dirs;
  if (explicit_dir) dirs.push_back(normalize_model_dir(*explicit_dir));
  const std::optional<std::string> variable = base::env_get(kModelPathVariable);
  if (variable && !variable->empty()) dirs.push_back(normalize_model_dir(fs::path(*variable)));
  return dirs;
}

// The order is the precedence: callers take the first copy that suits them, so a user's folder
// wins over one shipped beside the program, and the download folder comes last.
std::vector<fs::path> model_search_dirs(const std::optional<fs::path>& explicit_dir) {
  std::vector<fs::path> dirs = user_model_dirs(explicit_dir);
  if (const std::optional<fs::path> program = executable_dir()) {
    dirs.push_back(*program / "models" / kModelName);
    dirs.push_back(*program / "lib" / "models" / kModelName);
    dirs.push_back(*program / ".." / "Resources" / "models" / kModelName);
  }
  if (std::optional<fs::path> fallback = default_model_dir()) dirs.push_back(std::move(*fallback));
  return dirs;
}

std::optional<fs::path> weights_file_in(const fs::path& dir) {
  fs::path file = dir / kModelFile;
  std::error_code error;
  // The error is dropped on purpose: a folder that is missing or may not be entered simply holds
  // no weights file, and the search moves on.
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  return file;
}

std::optional<fs::path> find_model_file(const std::optional<fs::path>& explicit_dir) {
  for (const fs::path& dir : model_search_dirs(explicit_dir)) {
    if (std::optional<fs::path> file = weights_file_in(dir)) return file;
  }
  return std::nullopt;
}

std::optional<fs::path> find_user_model_file(const std::optional<fs::path>& explicit_dir) {
  for (const fs::path& dir : user_model_dirs(explicit_dir)) {
    if (std::optional<fs::path> file = weights_file_in(dir)) return file;
  }
  return std::nullopt;
}

// No explicit folder is passed, so the user's choice comes from TVLN_MODEL_PATH alone. The digest
// only selects which folders are searched; the file found is not hashed here.
std::optional<fs::path> find_usable_model_file(const ModelStoreSettings& settings) {
  if (has_model_digest(settings)) return find_model_file(std::nullopt);
  return find_user_model_file(std::nullopt);
}

}  // namespace tarvelin::model_store
