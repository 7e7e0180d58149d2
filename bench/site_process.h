// A generated loopback site whose pages come from a function of the path: GET and HEAD of a
// path answer with the page the function gives for it (text/html), or 404.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "loopback_http.h"

namespace tarvelin::bench {

// The body of the page at a path (as sent, query included), or none for 404.
using PageFunction = std::function<std::optional<std::string>(std::string_view path)>;

inline std::string html_answer(int status, const std::string& body, bool with_body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Not Found") +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n";
  if (with_body) text += body;
  return text;
}

class SiteProcess {
 public:
  explicit SiteProcess(PageFunction page)
      : site_([page = std::move(page)](std::string_view method, std::string_view path) {
          const bool with_body = method != "HEAD";
          const std::optional<std::string> body = page(path);
          return body ? html_answer(200, *body, with_body)
                      : html_answer(404, "<html><body>Not found</body></html>", with_body);
        }) {}

  int port() const { return site_.port(); }
  std::string url(std::string_view path) const { return site_.url(path); }
  std::size_t accepted_connections() const { return site_.accepted_connections(); }

 private:
  LoopbackSite site_;
};

}  // namespace tarvelin::bench
