#include "quarnel/i18n/builtin_catalogue_data.h"

namespace tarvelin::i18n {

namespace embedded {
// Defined in the source that the build generates from lib/data (tarvelin_embed_files).
std::string_view en_translation() noexcept;
std::string_view es_translation() noexcept;
std::string_view zh_cn_translation() noexcept;
std::string_view help_links() noexcept;
}  // namespace embedded

std::span<const BuiltinFile> translation_files() noexcept {
  static const BuiltinFile files[] = {
      {"en", embedded::en_translation()},
      {"es", embedded::es_translation()},
      {"zh-CN", embedded::zh_cn_translation()},
  };
  return files;
}

std::span<const BuiltinFile> help_link_files() noexcept {
  static const BuiltinFile files[] = {{"en", embedded::help_links()}};
  return files;
}

}  // namespace tarvelin::i18n
