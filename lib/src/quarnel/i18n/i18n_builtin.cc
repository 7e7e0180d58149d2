// The catalogue built from the library's own translation and help-link files.
#include <vector>

#include "quarnel/i18n/builtin_catalogue_data.h"
#include "quarnel/i18n/i18n.h"

namespace tarvelin {
namespace {

// Copies only the name and text views, so the entries still point at the characters of the
// built-in data.
std::vector<CatalogueFile> catalogue_files(std::span<const i18n::BuiltinFile> files) {
  std::vector<CatalogueFile> out;
  out.reserve(files.size());
  for (const i18n::BuiltinFile& file : files) out.push_back(CatalogueFile{file.name, file.text});
  return out;
}

}  // namespace

std::optional<I18n> I18n::create(std::string_view locale, std::string& error) {
  // Both lists are named locals because create_from takes spans over them, so the vectors have to
  // live until it returns.
  const std::vector<CatalogueFile> translations = catalogue_files(i18n::translation_files());
  const std::vector<CatalogueFile> help_links = catalogue_files(i18n::help_link_files());
  return create_from(locale, translations, help_links, error);
}

}  // namespace tarvelin
