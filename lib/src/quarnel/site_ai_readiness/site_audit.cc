#include "quarnel/site_ai_readiness/site_audit.h"

#include "base/utf8.h"
#include "quarnel/http/body_text.h"
#include "quarnel/site_ai_readiness/ai_crawler_access.h"
#include "quarnel/site_ai_readiness/llms_txt.h"

namespace tarvelin::ai_readiness {
namespace {

// Bytes read off the wire: enough for the text limit after decoding, even from a two-byte
// encoding, plus room to see whether the character at the cut is complete.
constexpr std::size_t kSiteFileBodyLimit = 2 * kSiteFileTextLimit + 4;

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

std::optional<std::string> fetch_site_file(const http::HttpClient& client,
                                           const base::Url& site_root, std::string_view path) {
  const std::optional<base::Url> url = site_root.join(path);
  if (!url) return std::nullopt;
  http::Request request = http::Request::get(std::string(url->href()));
  request.body_limit = kSiteFileBodyLimit;
  request.read_body = [](const http::ResponseHead& head) { return is_success(head.status); };
  const http::HttpResult<http::Response> sent = client.send(request);
  if (!sent) return std::nullopt;
  const http::Response& response = *sent;
  if (!is_success(response.head.status) || response.body_error) return std::nullopt;
  std::string text = http::decode_body_text(response.body, response.head.header("content-type"));
  text.resize(base::utf8_prefix(text, kSiteFileTextLimit).size());
  return text;
}

std::vector<WarningOutput> audit_site_ai_readiness(const std::optional<std::string>& robots_txt,
                                                   const std::optional<std::string>& llms_txt) {
  std::vector<WarningOutput> findings = check_ai_crawler_access(robots_txt.value_or(""));
  std::vector<WarningOutput> llms = check_llms_txt(llms_txt);
  findings.insert(findings.end(), std::make_move_iterator(llms.begin()),
                  std::make_move_iterator(llms.end()));
  return findings;
}

}  // namespace tarvelin::ai_readiness
