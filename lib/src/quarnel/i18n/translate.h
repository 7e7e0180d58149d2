// Keys to texts in the process-wide catalogue, with named values filled in.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tarvelin {

class I18n;

// A named value for a "{name}" placeholder. Both texts are borrowed for the call.
struct MessageParam {
  std::string_view name;
  std::string_view value;
};

// The key's text in the current locale; the key itself when the catalogue lacks it or cannot
// be built.
std::string translate(std::string_view key);

// The key's text with its placeholders filled by fill_placeholders.
std::string substitute_params(std::string_view key, std::span<const MessageParam> params);
std::string substitute_params(std::string_view key, std::initializer_list<MessageParam> params);

// For each pair in order, every "{name}" in the text is replaced by the value, scanning left to
// right without re-reading what this pair inserted. A later pair does fill placeholders that an
// earlier value brought in. Placeholders without a pair stay as they are.
std::string fill_placeholders(std::string text, std::span<const MessageParam> params);

}  // namespace tarvelin
