// What an HTTP client sends and what it hands back.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/http/http_error.h"

namespace tarvelin::http {

// Header fields in the order they arrived; a name may repeat. Values are the raw bytes
// without the surrounding blanks.
using Headers = std::vector<std::pair<std::string, std::string>>;

// As HTTP field values allow: no control byte but tab, and no DEL (bytes from 0x80 up pass).
bool is_valid_header_value(std::string_view value) noexcept;
// A token: letters, digits and the symbols HTTP allows in a field name; not empty.
bool is_valid_header_name(std::string_view name) noexcept;

// The first value of the field `name`, compared ASCII-case-insensitively.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

struct ResponseHead {
  std::uint16_t status = 0;
  Headers headers;
  // The URL that gave this answer: the last one of a followed redirect chain.
  std::string url;

  std::optional<std::string_view> header(std::string_view name) const {
    return find_header(headers, name);
  }
};

struct Request {
  enum class Method { kGet, kHead, kPost };

  static Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
  }
  static Request head(std::string url) {
    Request request = get(std::move(url));
    request.method = Method::kHead;
    return request;
  }
  // A redirect answered with 301, 302 or 303 is followed with a GET without the body; 307 and
  // 308 repeat the POST with it.
  static Request post(std::string url, std::string body, std::string content_type) {
    Request request = get(std::move(url));
    request.method = Method::kPost;
    request.body = std::move(body);
    request.content_type = std::move(content_type);
    return request;
  }

  Method method = Method::kGet;
  std::string url;
  // What a POST sends, with its Content-Type field when one is given.
  std::string body;
  std::optional<std::string> content_type;
  // Further fields, sent in this order to the request URL's origin only (never to another
  // origin a redirect leads to: they may carry credentials). A field named here replaces the
  // one curl would send itself (Content-Type, Accept, ...); one with an empty value is not
  // sent. A name or value that HTTP does not allow fails the request before anything is sent.
  Headers headers;
  // The whole request, redirects included; the client's time-out when absent.
  std::optional<std::chrono::milliseconds> timeout;
  // Reading stops once this many bytes are held; the rest of the body is never read.
  std::size_t body_limit = std::numeric_limits<std::size_t>::max();
  // Asked once the final answer's head has arrived; false leaves its body unread. Absent:
  // every body is read.
  std::function<bool(const ResponseHead&)> read_body;
  // Receives the final answer's body piece by piece as it arrives, instead of the response
  // holding it (the body limit then does not apply); false stops reading, and the response
  // counts as truncated.
  std::function<bool(std::string_view)> body_sink;
};

struct Response {
  ResponseHead head;
  // The body's bytes as read, at most the request's body limit; empty when skipped or failed.
  std::string body;
  bool body_skipped = false;
  // Reading stopped before the end: at the body limit, or by the request's body sink.
  bool body_truncated = false;
  // Reading the body failed after the head had arrived; what was read is dropped.
  std::optional<HttpError> body_error;
  // From the start of the request to the arrival of the final head, and to the end of the
  // body (read, cut or skipped).
  std::chrono::nanoseconds head_time{0};
  std::chrono::nanoseconds total_time{0};
};

}  // namespace tarvelin::http
