/*
 * Looks keys up in the process-wide catalogue and fills named values into the text found.
 * substitute_params runs translate first and fill_placeholders second, so when a key comes back as
 * its own text, that key is scanned for placeholders too.
 */
#include "quarnel/i18n/translate.h"

#include <optional>

#include "quarnel/i18n/global_i18n.h"

namespace tarvelin {

std::string translate(std::string_view key) {
  // The local catalogue shares ownership of the tables, so they stay alive until the lookup is
  // done.
  const std::optional<I18n> catalogue = current_i18n();
  if (!catalogue) return std::string(key);
  return catalogue->lookup(key, catalogue->current_locale());
}

std::string substitute_params(std::string_view key, std::span<const MessageParam> params) {
  return fill_placeholders(translate(key), params);
}

std::string substitute_params(std::string_view key, std::initializer_list<MessageParam> params) {
  return substitute_params(key, std::span<const MessageParam>(params.begin(), params.size()));
}

std::string fill_placeholders(std::string text, std::span<const MessageParam> params) {
  std::string placeholder;
  std::string filled;
  for (const MessageParam& param : params) {
    // Built by appending: GCC 12 misreads assign() of a literal here as an overlapping copy.
    placeholder.clear();
    placeholder.push_back('{');
    placeholder.append(param.name).push_back('}');
    std::size_t found = text.find(placeholder);
    if (found == std::string::npos) continue;
    filled.clear();
    std::size_t copied = 0;
    // With the text "{n} of {n}" and n = 3, the first pass appends "3" and sets copied to 3, the
    // second appends " of " and "3" and sets it to 10, and nothing is left to copy: "3 of 3".
    while (found != std::string::npos) {
      filled.append(text, copied, found - copied).append(param.value);
      copied = found + placeholder.size();
      found = text.find(placeholder, copied);
    }
    filled.append(text, copied);
    text.swap(filled);
  }
  return text;
}

}  // namespace tarvelin
