// The message catalogue: message keys to texts per locale, and issue keys to help pages.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarvelin {

// One built-in data file: the name it is filed under (a locale) and its JSON text.
struct CatalogueFile {
  std::string_view name;
  std::string_view text;
};

// A catalogue value. Copies are cheap: they copy the two locale names and share the tables,
// which are read-only once the catalogue is built.
class I18n {
 public:
  // Builds a catalogue from the library's built-in translation and help-link files, with
  // `locale` as both the default and the current locale. On failure returns nullopt and sets
  // `error`: the JSON reader's message for a file that does not parse, or "Default locale '{}'
  // is not available in built-in translations".
  static std::optional<I18n> create(std::string_view locale, std::string& error);

  // The same from the given files: translation files filed under their names, in order (a later
  // file of the same name replaces an earlier one), and help-link files, the last of which wins.
  static std::optional<I18n> create_from(std::string_view locale,
                                         std::span<const CatalogueFile> translation_files,
                                         std::span<const CatalogueFile> help_link_files,
                                         std::string& error);

  const std::string& default_locale() const noexcept { return default_locale_; }
  const std::string& current_locale() const noexcept { return current_locale_; }

  // The key's text in `locale`, else in the default locale (with a warn record), else the key
  // itself (with an error record). Records go to the log facade, never to the host callback.
  std::string lookup(std::string_view key, std::string_view locale) const;

  // The key's help-page address; exact match only.
  std::optional<std::string> help_link(std::string_view key) const;

  struct Translations;
  struct HelpLinks;

 private:
  I18n() = default;

  std::string default_locale_;
  std::string current_locale_;
  std::shared_ptr<const Translations> translations_;
  std::shared_ptr<const HelpLinks> help_links_;
};

}  // namespace tarvelin
