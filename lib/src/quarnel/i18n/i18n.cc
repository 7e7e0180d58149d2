/*
 * Turns JSON texts into lookup tables and answers translation and help-link queries from them.
 * create_from() parses each file into tables that only it holds, checks that the wanted locale is
 * among them, and only then hands them to a catalogue; the first bad file ends the whole build
 * with a message in `error`. Lookups then search those tables by locale and key, falling back from
 * the asked locale to the default one and finally to the key itself.
 */
#include "quarnel/i18n/i18n.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text_hash.h"
#include "quarnel/log/log_facade.h"

namespace tarvelin {
namespace {

constexpr std::string_view kTarget = "tarvelin_lib::quarnel::i18n";

using TextTable = std::unordered_map<std::string, std::string, base::TextHash, std::equal_to<>>;

// Parses JSON and refuses an object member given twice at the top level, which the reader
// would otherwise take silently.
std::optional<nlohmann::json> parse_json(std::string_view text, std::string& error) {
  std::unordered_set<std::string> top_level_members;
  std::string duplicate;
  auto on_event = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Keys of the outermost object arrive at depth 1. A key repeated deeper, such as inside
    // "messages", is not noticed here and its later value stands. Only the first repeated name is
    // kept for the message.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && duplicate.empty()) {
      std::string name = parsed.get<std::string>();
      if (!top_level_members.insert(name).second) duplicate = std::move(name);
    }
    // True keeps the parsed element. Parsing runs on after a duplicate, so a syntax error further
    // down is reported in its place.
    return true;
  };
  try {
    nlohmann::json value = nlohmann::json::parse(text, on_event);
    if (!duplicate.empty()) {
      error = "duplicate field `" + duplicate + "`";
      return std::nullopt;
    }
    return value;
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Reads an object whose members are all texts.
bool read_text_table(const nlohmann::json& object, TextTable& table, std::string& error) {
  // On failure `table` may already hold some of the members, so callers pass a local one and drop
  // it.
  if (!object.is_object()) {
    error = "invalid type: " + std::string(object.type_name()) + ", expected a map";
    return false;
  }
  for (const auto& [name, value] : object.items()) {
    if (!value.is_string()) {
      error = "invalid type: " + std::string(value.type_name()) + ", expected a string for `" +
              name + "`";
      return false;
    }
    table.insert_or_assign(name, value.get<std::string>());
  }
  return true;
}

}  // namespace

struct I18n::Translations {
  std::unordered_map<std::string, TextTable, base::TextHash, std::equal_to<>> locales;
};

struct I18n::HelpLinks {
  TextTable links;
};

namespace {

// One translation file: {"locale": text, "messages": {key: text}}. Its messages are filed
// under `name`; the file's own "locale" is read and dropped.
bool load_translation_file(const CatalogueFile& file, I18n::Translations& translations,
                           std::string& error) {
  const std::optional<nlohmann::json> document = parse_json(file.text, error);
  if (!document) return false;
  if (!document->is_object()) {
    error =
        "invalid type: " + std::string(document->type_name()) + ", expected struct TranslationFile";
    return false;
  }
  const auto locale = document->find("locale");
  if (locale == document->end()) {
    error = "missing field `locale`";
    return false;
  }
  // The value goes unused, but a file whose "locale" is not a text is still refused.
  if (!locale->is_string()) {
    error = "invalid type: " + std::string(locale->type_name()) + ", expected a string";
    return false;
  }
  const auto messages = document->find("messages");
  if (messages == document->end()) {
    error = "missing field `messages`";
    return false;
  }
  TextTable table;
  if (!read_text_table(*messages, table, error)) return false;
  // Reached only once every message has been read, so a bad file leaves no partial table. A second
  // file of the same name replaces the first one's messages as a whole; they are not merged.
  translations.locales.insert_or_assign(std::string(file.name), std::move(table));
  return true;
}

// One help-link file: {issue key: address}. It replaces the whole table; the name is unused
// because one table serves every locale.
bool load_help_links(const CatalogueFile& file, I18n::HelpLinks& help_links, std::string& error) {
  const std::optional<nlohmann::json> document = parse_json(file.text, error);
  if (!document) return false;
  TextTable table;
  if (!read_text_table(*document, table, error)) return false;
  help_links.links = std::move(table);
  return true;
}

// Stops at the first file that fails, leaving the tables of earlier files in place; the caller
// must discard both on false. With several help-link files, the last one's table remains.
bool load_builtin_data(std::span<const CatalogueFile> translation_files,
                       std::span<const CatalogueFile> help_link_files,
                       I18n::Translations& translations, I18n::HelpLinks& help_links,
                       std::string& error) {
  for (const CatalogueFile& file : translation_files) {
    if (!load_translation_file(file, translations, error)) return false;
  }
  for (const CatalogueFile& file : help_link_files) {
    if (!load_help_links(file, help_links, error)) return false;
  }
  return true;
}

}  // namespace

std::optional<I18n> I18n::create_from(std::string_view locale,
                                      std::span<const CatalogueFile> translation_files,
                                      std::span<const CatalogueFile> help_link_files,
                                      std::string& error) {
  error.clear();
  auto translations = std::make_shared<Translations>();
  auto help_links = std::make_shared<HelpLinks>();
  if (!load_builtin_data(translation_files, help_link_files, *translations, *help_links, error)) {
    return std::nullopt;
  }
  // Guarantees that the default locale has a table, so the fallback in lookup() can miss only
  // because of the key.
  if (!translations->locales.contains(locale)) {
    error =
        "Default locale '" + std::string(locale) + "' is not available in built-in translations";
    return std::nullopt;
  }
  I18n catalogue;
  catalogue.default_locale_ = std::string(locale);
  catalogue.current_locale_ = std::string(locale);
  // The tables are held through shared pointers, so copying a catalogue shares them and does not
  // duplicate every text.
  catalogue.translations_ = std::move(translations);
  catalogue.help_links_ = std::move(help_links);
  return catalogue;
}

// With default "en", a key asked for in "es" but present only in "en" gives the English text and a
// warning; a key in neither gives the key itself and an error record. The caller thus gets a text
// to show in every case.
std::string I18n::lookup(std::string_view key, std::string_view locale) const {
  const auto& locales = translations_->locales;
  // Null both for a locale without a table and for a key missing from it, so an unknown locale
  // falls back just as an untranslated key does. The pointer refers into the shared table, and the
  // text is copied on return.
  auto find_text = [&](std::string_view in_locale) -> const std::string* {
    const auto table = locales.find(in_locale);
    if (table == locales.end()) return nullptr;
    const auto text = table->second.find(key);
    return text == table->second.end() ? nullptr : &text->second;
  };
  if (const std::string* text = find_text(locale)) return *text;
  // When the asked locale is the default, a second search would miss again, so control goes
  // straight to the error record.
  if (locale != default_locale_) {
    if (const std::string* text = find_text(default_locale_)) {
      // Asked first so that the message is not put together when warnings are off.
      if (log_enabled(LogLevel::kWarn)) {
        log_record(LogLevel::kWarn, kTarget,
                   "Translation for key '" + std::string(key) + "' not found in locale '" +
                       std::string(locale) + "', using default locale");
      }
      return *text;
    }
  }
  if (log_enabled(LogLevel::kError)) {
    log_record(LogLevel::kError, kTarget,
               "Translation for key '" + std::string(key) + "' not found in any locale");
  }
  return std::string(key);
}

std::optional<std::string> I18n::help_link(std::string_view key) const {
  // A key without a link is an ordinary answer here: nothing is logged and no other table is
  // tried.
  const auto link = help_links_->links.find(key);
  if (link == help_links_->links.end()) return std::nullopt;
  return link->second;
}

}  // namespace tarvelin
