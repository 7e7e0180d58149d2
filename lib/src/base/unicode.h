// Unicode text operations on UTF-8, served by ICU.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::base {

// Full lower-case mapping (root locale, final sigma in context), as one string.
std::string to_lower(std::string_view utf8);

// Appends the full lower-case mapping of one scalar value, without context: no final-sigma
// rule, so U+03A3 always becomes U+03C3.
void append_lower_scalar(std::string& out, char32_t c);

// Appends the full lower-case mapping of each character taken alone, without context: a
// capital sigma always becomes the small sigma U+03C3, never the final sigma. Valid UTF-8 only.
void append_lower_per_character(std::string& out, std::string_view utf8);

// Canonical decomposition (NFD).
std::string to_nfd(std::string_view utf8);

// The Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

// Alphabetic, or numeric (general categories Nd, Nl, No).
bool is_alphabetic(char32_t c) noexcept;
bool is_numeric(char32_t c) noexcept;
bool is_alphanumeric(char32_t c) noexcept;

// General category Nd: what \d matches in the regular expressions.
bool is_decimal_digit(char32_t c) noexcept;

// Only the alphanumeric characters of `text`, in order ("Full-Audit 2!" gives "FullAudit2").
// Ill-formed UTF-8 never yields a character: its bytes decode to U+FFFD, which is dropped.
std::string retain_alphanumeric(std::string_view text);

// A word character of regular expressions (\w, and so \b): alphabetic, a mark, a decimal
// digit, connector punctuation or a join control.
bool is_word_character(char32_t c) noexcept;

// General category L (any letter).
bool is_letter(char32_t c) noexcept;

// Two-letter general category ("Lu", "Mn", "Zs", "Cn", ...).
std::string_view general_category(char32_t c) noexcept;

// Leading and/or trailing White_Space removed; the result views the argument.
std::string_view trim_white_space(std::string_view utf8) noexcept;
std::string_view trim_start_white_space(std::string_view utf8) noexcept;
std::string_view trim_end_white_space(std::string_view utf8) noexcept;

// The pieces of `utf8` between runs of White_Space, in order, none empty; views of the argument.
std::vector<std::string_view> split_white_space(std::string_view utf8);

}  // namespace tarvelin::base
