/*
 * Builds the model store's errors, each pairing a kind that callers can test with a finished
 * sentence for display. The constructor is private, so these factories are the only way to make a
 * fresh error, and kind and wording are chosen together. Most texts name the path, address or
 * variable involved, so they can be shown without further context.
 */
#include "quarnel/model_store/model_store_error.h"

#include "quarnel/model_store/model_store.h"

namespace tarvelin::model_store {

// The folders are joined in search order, so "/a" and "/b" read "/a, /b"; a folder searched twice
// is listed twice. ensure_model_file returns this when no default model directory can be
// determined.
ModelStoreError ModelStoreError::not_found(const std::vector<std::filesystem::path>& searched,
                                           const std::string& url) {
  std::string folders;
  for (const std::filesystem::path& folder : searched) {
    if (!folders.empty()) folders += ", ";
    folders += folder.string();
  }
  return ModelStoreError(Kind::kNotFound, "the semantic model (" + std::string(kModelName) + "/" +
                                              std::string(kModelFile) + ") was not found in " +
                                              folders +
                                              " and downloading is disabled; download it from " +
                                              url + " or set " + std::string(kModelPathVariable));
}

ModelStoreError ModelStoreError::no_digest() {
  return ModelStoreError(
      Kind::kNoDigest,
      "this build has no SHA-256 for the semantic model, so no copy of " + std::string(kModelFile) +
          " can be verified and none is downloaded; set " + std::string(kModelPathVariable) +
          " to the folder of a copy you installed (it is used after its "
          "shape is checked), or build with TARVELIN_MODEL_SHA256 set to the "
          "digest of the file the model server delivers");
}

// The failure text ends the sentence, so callers pass a bare reason such as the size refusal or
// the HTTP status.
ModelStoreError ModelStoreError::download(const std::string& url, const std::string& failure) {
  return ModelStoreError(Kind::kDownload,
                         "downloading the semantic model from " + url + " failed: " + failure);
}

ModelStoreError ModelStoreError::checksum(const std::filesystem::path& path, bool removed) {
  // The flag must tell what really happened to the file: when it is still there, the text asks the
  // user to delete or replace it.
  if (removed) {
    return ModelStoreError(Kind::kChecksum,
                           path.string() + " did not match the expected SHA-256 and was deleted");
  }
  return ModelStoreError(Kind::kChecksum,
                         path.string() +
                             " did not match the expected SHA-256 and could not be deleted; "
                             "delete or replace it, or set " +
                             std::string(kModelPathVariable) + " to a directory with a good copy");
}

// The text is taken as it is, with no prefix, so the caller must already have put the path and the
// system's reason into it.
ModelStoreError ModelStoreError::io(std::string text) {
  return ModelStoreError(Kind::kIo, std::move(text));
}

}  // namespace tarvelin::model_store
