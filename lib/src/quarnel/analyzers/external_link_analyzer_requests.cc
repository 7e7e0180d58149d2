#include "quarnel/analyzers/external_link_analyzer_requests.h"

#include <utility>

#include "quarnel/http/head_refusal.h"
#include "quarnel/http/install_guard_resolver.h"

namespace tarvelin {
namespace {

http::HttpClientBuilder client_builder(const ExternalLinkRequests& requests) {
  http::HttpClientBuilder builder;
  builder.redirect(http::RedirectPolicy::limited(kExternalLinkMaxRedirects))
      .timeout(requests.timeout)
      .pool_max_idle(1);
  return http::install_guard_resolver(std::move(builder), requests.network_guard,
                                      requests.resolver);
}

// A GET follows a HEAD that timed out or could not connect. The client files a failed
// connection together with the other failures before an answer (name lookup, TLS, protocol),
// so all of those get the GET; a refusal by the guard or a broken redirect chain would only
// repeat.
bool worth_get_after(const http::HttpError& error) {
  return error.kind() == http::HttpError::Kind::kTimeout ||
         error.kind() == http::HttpError::Kind::kRequest;
}

http::HttpResult<http::Response> send(const http::HttpClient& client, http::Request request) {
  request.read_body = [](const http::ResponseHead&) { return false; };
  return client.send(request);
}

}  // namespace

std::optional<http::HttpClient> build_external_link_client(const ExternalLinkRequests& requests) {
  auto built = client_builder(requests).user_agent(requests.user_agent).build();
  if (built.ok()) return std::move(built).value();
  auto without_user_agent = client_builder(requests).build();
  if (without_user_agent.ok()) return std::move(without_user_agent).value();
  return std::nullopt;
}

std::optional<WarningOutput> check_external_link(const http::HttpClient& client,
                                                 const std::string& url) {
  auto outcome = send(client, http::Request::head(url));
  const bool retry =
      outcome.ok() ? http::head_refused(outcome->head.status) : worth_get_after(outcome.error());
  if (retry) outcome = send(client, http::Request::get(url));

  if (!outcome.ok()) {
    return make_warning("external_link.access_failed",
                        {{"url", url}, {"error", outcome.error().message()}});
  }
  const std::uint16_t status = outcome->head.status;
  if (status >= 200 && status <= 299) return std::nullopt;
  return make_warning("external_link.error_status", {{"url", url}});
}

std::vector<WarningOutput> check_external_links(const ExternalLinkRequests& requests,
                                                const std::vector<std::string>& urls) {
  std::vector<WarningOutput> issues;
  const auto client = build_external_link_client(requests);
  if (!client) return issues;
  for (const std::string& url : urls) {
    if (auto issue = check_external_link(*client, url)) issues.push_back(std::move(*issue));
  }
  return issues;
}

}  // namespace tarvelin
