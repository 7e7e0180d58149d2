// Why the model step found no usable weights file. Its text is what the crawl reports.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin::model_store {

class ModelStoreError {
 public:
  enum class Kind {
    kNotFound,  // no copy verified and there is no folder to download into
    kNoDigest,  // the build configured no digest and the user named no copy of their own
    kDownload,  // the download failed
    kChecksum,  // the downloaded file did not match the digest
    kIo,        // a file or folder operation failed
  };

  static ModelStoreError not_found(const std::vector<std::filesystem::path>& searched,
                                   const std::string& url);
  static ModelStoreError no_digest();
  static ModelStoreError download(const std::string& url, const std::string& failure);
  static ModelStoreError checksum(const std::filesystem::path& path, bool removed);
  static ModelStoreError io(std::string text);

  Kind kind() const noexcept { return kind_; }
  const std::string& display_text() const noexcept { return text_; }

 private:
  ModelStoreError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

}  // namespace tarvelin::model_store
