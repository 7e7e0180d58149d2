// The fixed word lists of the text processor: English stop words and the technical tokens of
// web pages (URL parts, file extensions) that say nothing about a page's topic.
#pragma once

#include <string_view>

namespace tarvelin::keywords {

// One of the 153 lower-case English stop words.
bool is_stop_word(std::string_view word) noexcept;

// One of "www", "com", "org", "net", "htm", "jpg", "png", "gif", "pdf", "css", "http", "html",
// "jpeg", "https", "javascript", compared exactly.
bool is_technical_word(std::string_view word) noexcept;

// A stop word or a technical word: one lookup where the tokenizer drops both alike.
bool is_stop_or_technical_word(std::string_view word) noexcept;

}  // namespace tarvelin::keywords
