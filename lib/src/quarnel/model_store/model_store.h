// The model store: where the sentence model's weights file may lie, how a copy is proven
// untouched (its SHA-256), and how a missing one is downloaded. Only the default model
// directory is ever written to; folders named by the user or lying beside the program are only
// read. Log records go to the log file under kModelStoreLogTarget.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "quarnel/model_store/model_store_error.h"

namespace tarvelin::model_store {

inline constexpr std::string_view kModelName = "all-MiniLM-L12-v2";
inline constexpr std::string_view kModelFile = "model.safetensors";
inline constexpr std::string_view kModelPathVariable = "TVLN_MODEL_PATH";
inline constexpr std::string_view kModelStoreLogTarget =
    "tarvelin_lib::quarnel::semantic::model_store";
// The largest download accepted, by its stated length or by what arrives.
inline constexpr std::uint64_t kMaxModelBytes = 209'715'200;
// A partial download of another process is stale once unwritten for this long.
inline constexpr std::chrono::seconds kStalePartialAge{900};

// Where the weights come from and how a copy is recognised, with the download's limits.
struct ModelStoreSettings {
  std::string url;     // the weights file on the model download server
  std::string sha256;  // 64 lower-case hex digits; empty when the build configured none
  std::uint64_t max_bytes = kMaxModelBytes;
  std::chrono::milliseconds connect_timeout{30'000};
  // Longest wait for the next bytes of the answer.
  std::chrono::milliseconds read_timeout{60'000};
  // The whole download: no server, however slow, holds the crawl's model step longer.
  std::chrono::milliseconds overall_timeout{30 * 60'000};
  // Longest a copy's read waits for a descriptor when the process has none free: a copy
  // that cannot be opened for want of one is not missing, and is never downloaded again.
  std::chrono::milliseconds descriptor_wait{30'000};

  // The address and digest this library was built with.
  static ModelStoreSettings built_in();
};

// Whether the build carries the weights file's digest. Without one no copy can be verified and
// none is downloaded or deleted: only a copy the user names is used, unverified, once its shape
// passes the checks of loading it.
bool has_model_digest(const ModelStoreSettings& settings);

// The warning that a build without a digest gives when it uses the user's copy at `file`.
std::string unverified_model_warning(const std::filesystem::path& file);

// $XDG_DATA_HOME (or $HOME/.local/share) / com.olvanet.tarvelin / models / all-MiniLM-L12-v2;
// none when neither variable holds an absolute path. Not created.
std::optional<std::filesystem::path> default_model_dir();

// A candidate that names an existing regular file stands for its folder; unless the file is
// called "model.safetensors" a warning says that only that name is searched there.
std::filesystem::path normalize_model_dir(const std::filesystem::path& candidate);

// The folders the user names, in order: the explicit one, then TVLN_MODEL_PATH when set and not
// empty (both through normalize_model_dir).
std::vector<std::filesystem::path> user_model_dirs(
    const std::optional<std::filesystem::path>& explicit_dir);

// The folders searched, in order (a folder may occur twice): the user's (user_model_dirs), then
// beside the running program's executable "models/all-MiniLM-L12-v2",
// "lib/models/all-MiniLM-L12-v2" and "../Resources/models/all-MiniLM-L12-v2", and last the
// default model directory.
std::vector<std::filesystem::path> model_search_dirs(
    const std::optional<std::filesystem::path>& explicit_dir);

// `dir`/model.safetensors when it is an existing regular file (links followed).
std::optional<std::filesystem::path> weights_file_in(const std::filesystem::path& dir);

// The first weights file among the search folders; nothing is verified.
std::optional<std::filesystem::path> find_model_file(
    const std::optional<std::filesystem::path>& explicit_dir);

// The first weights file among the folders the user names; nothing is verified.
std::optional<std::filesystem::path> find_user_model_file(
    const std::optional<std::filesystem::path>& explicit_dir);

// The weights file that embedding on demand (the command interpreter, topic matching) loads,
// by the rule of the crawl's model step: with a digest in the build, the first installed copy
// (the crawl verifies its own); without one, only a copy the user names.
std::optional<std::filesystem::path> find_usable_model_file(const ModelStoreSettings& settings);

// The file's SHA-256 as 64 lower-case hex digits, read in 1 MiB pieces; the system's error when
// it cannot be opened or read.
base::Result<std::string, std::error_code> sha256_file_hex(const std::filesystem::path& path);

// Deletes the partial downloads ("model.safetensors.part-*") of other processes in `dir` that
// were last written kStalePartialAge or longer ago; this process's own are never touched, nor
// are files whose time lies in the future. Never fails.
void remove_stale_partial_downloads(const std::filesystem::path& dir);

// The model step of a crawl: the first search folder's weights file whose digest matches
// `settings.sha256` (a bad copy in the default model directory is deleted, one elsewhere is
// left alone, each with a warning), else a fresh download into the default model directory.
// A copy that cannot be read for want of descriptors waits for one up to
// `settings.descriptor_wait`; a shortage that outlasts that fails the step (kIo, naming the
// shortage) and nothing is downloaded.
// Without a configured digest nothing is verified, deleted or downloaded: the user's own copy
// (find_user_model_file) is given as it is, for the caller to check its shape by loading it,
// and without one the result is kNoDigest.
base::Result<std::filesystem::path, ModelStoreError> ensure_model_file(
    const std::optional<std::filesystem::path>& explicit_dir, const ModelStoreSettings& settings);

// Downloads the weights into `dir` through a partial file that is verified and then renamed
// into place; used by ensure_model_file.
base::Result<std::filesystem::path, ModelStoreError> download_model_file(
    const std::filesystem::path& dir, const ModelStoreSettings& settings);

}  // namespace tarvelin::model_store
