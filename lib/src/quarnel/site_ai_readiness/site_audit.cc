#include "quarnel/site_ai_readiness/site_audit.h"

#include <iterator>
#include <utility>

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

SiteFileFetch fetch_site_file(const http::HttpClient& client, const base::Url& site_root,
                              std::string_view path) {
  const std::optional<base::Url> url = site_root.join(path);
  if (!url) return std::optional<std::string>();
  http::Request request = http::Request::get(std::string(url->href()));
  request.body_limit = kSiteFileBodyLimit;
  request.read_body = [](const http::ResponseHead& head) { return is_success(head.status); };
  http::HttpResult<http::Response> sent = client.send(request);
  if (!sent) {
    // A redirect chain the policy stops is the site's answer: it leads to no file.
    if (sent.error().kind() == http::HttpError::Kind::kRedirect) {
      return std::optional<std::string>();
    }
    return std::move(sent).error();
  }
  http::Response& response = *sent;
  if (!is_success(response.head.status)) return std::optional<std::string>();
  if (response.body_error) return std::move(*response.body_error);
  std::string text = http::decode_body_text(response.body, response.head.header("content-type"));
  text.resize(base::utf8_prefix(text, kSiteFileTextLimit).size());
  return std::optional<std::string>(std::move(text));
}

std::vector<WarningOutput> audit_site_ai_readiness(const SiteFileFetch& robots_txt,
                                                   const SiteFileFetch& llms_txt) {
  std::vector<WarningOutput> findings;
  if (robots_txt) findings = check_ai_crawler_access(robots_txt->value_or(""));
  if (llms_txt) {
    std::vector<WarningOutput> llms = check_llms_txt(*llms_txt);
    findings.insert(findings.end(), std::make_move_iterator(llms.begin()),
                    std::make_move_iterator(llms.end()));
  }
  return findings;
}

}  // namespace tarvelin::ai_readiness
