// Answers a server gives to a HEAD request alone, where a GET of the same URL may be served.
#pragma once

#include <cstdint>
#include <string>

#include "quarnel/http/http_message.h"

namespace tarvelin::http {

// Bad request, unauthorized, forbidden, method not allowed and not implemented: application
// servers and object stores answer HEAD so while they serve the page to GET, so a link checked
// with HEAD alone would be called broken. The GET decides for them.
inline bool head_refused(std::uint16_t status) {
  return status == 400 || status == 401 || status == 403 || status == 405 || status == 501;
}

// A GET whose answer is judged by its head: its body is never read.
inline Request head_only_get(std::string url) {
  Request request = Request::get(std::move(url));
  request.read_body = [](const ResponseHead&) { return false; };
  return request;
}

}  // namespace tarvelin::http
