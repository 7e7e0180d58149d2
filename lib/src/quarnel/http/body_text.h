// Turning a fetched body into UTF-8 text: the byte-order mark, else the charset of the
// Content-Type field, else the charset the document declares (meta charset or XML
// declaration), else UTF-8. Invalid sequences become U+FFFD; nothing fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::http {

std::string decode_body_text(std::string_view bytes, std::optional<std::string_view> content_type);

// The charset parameter of a Content-Type value, unquoted; nullopt without one.
std::optional<std::string> content_type_charset(std::string_view content_type);

// The charset a document declares in its first 1024 bytes: an HTML meta charset (or an
// http-equiv Content-Type meta with a charset), or the encoding of an XML declaration.
std::optional<std::string> declared_charset(std::string_view bytes);

}  // namespace tarvelin::http
