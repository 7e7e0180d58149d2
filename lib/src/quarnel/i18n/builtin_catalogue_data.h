// The message catalogue's built-in data: one translation file per locale and the help-link
// file, compiled into the library from lib/data, so no file is read at run time.
#pragma once

#include <span>
#include <string_view>

namespace tarvelin::i18n {

// One built-in JSON text and the name it is filed under (a locale name).
struct BuiltinFile {
  std::string_view name;
  std::string_view text;
};

// `TRANSLATION_FILES`: the entries "en", "es" and "zh-CN", in this order. Each text is a
// translation file: an object with "locale" and "messages".
std::span<const BuiltinFile> translation_files() noexcept;

// `HELP_LINK_FILES`: the one entry "en", an object from issue key to the absolute address of
// its help page (on the help site chosen when the library was built). It serves every locale.
std::span<const BuiltinFile> help_link_files() noexcept;

}  // namespace tarvelin::i18n
