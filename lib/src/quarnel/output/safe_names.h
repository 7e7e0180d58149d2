// Text helpers that turn URLs and names into safe parts of file names and identifiers.
// "Alphanumeric" is Unicode's sense: Alphabetic, or a number (Nd, Nl, No).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin {

// Every '.', ':' and blank becomes '_' ("a.b.c:8080" gives "a_b_c_8080").
std::string sanitize_host_name(std::string_view text);

// Every character that is neither alphanumeric nor '-' becomes one '_', so the result names a
// single file inside a folder whatever the text held ("a-b/c?x=1.html" gives "a-b_c_x_1_html").
std::string sanitize_file_name(std::string_view text);

// The first `count` characters (code points) of `text`, or all of it when shorter.
std::string truncate_chars(std::string_view text, std::size_t count);

// The file name of a page inside a per-page folder: the sanitised URL cut to 200 characters,
// then `extension` (".json", ".html").
std::string page_file_name(std::string_view url, std::string_view extension);

}  // namespace tarvelin
