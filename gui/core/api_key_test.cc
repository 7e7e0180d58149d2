#include "core/api_key_test.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

constexpr const char* kUserAgent = "tvln-settings/1.0";

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Appends what arrived; once the body holds more than the cap, refusing the next piece ends
// the transfer, and what was read so far is the body.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() > kMaxModelListBytes) return 0;
  body->append(data, size * count);
  return size * count;
}

std::string PercentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

KeyTestOutcome Message(std::string text, MessageIcon icon = MessageIcon::kNone) {
  KeyTestOutcome outcome;
  outcome.message = std::move(text);
  outcome.icon = icon;
  return outcome;
}

std::string StatusText(std::uint32_t status) { return "(HTTP " + std::to_string(status) + ")"; }

}  // namespace

HttpGetResult HttpGet(const std::string& url, const std::vector<std::string>& headers,
                      const HttpGetLimits& limits) {
  HttpGetResult result;
  // Once per process, before the first handle: libcurl's implicit set-up is not thread-safe.
  static const CURLcode global_init = curl_global_init(CURL_GLOBAL_DEFAULT);
  static_cast<void>(global_init);
  const std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) {
    result.error = "curl_easy_init failed";
    return result;
  }
  std::unique_ptr<curl_slist, CurlListDeleter> header_list;
  for (const std::string& line : headers) {
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) {
      result.error = "curl_slist_append failed";
      return result;
    }
    static_cast<void>(header_list.release());
    header_list.reset(extended);
  }
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A proxy from the environment never carries requests to this machine itself.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  const CURLcode code = curl_easy_perform(curl);

  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status > 0) {
    // The answer's head arrived: a failure after it only ends the body.
    result.status = static_cast<std::uint32_t>(status);
    result.ok = status >= 200 && status <= 299;
  } else if (code != CURLE_OK) {
    // libcurl's text for the code names no address, so neither the key nor the URL shows.
    result.error = "Request failed (libcurl error " + std::to_string(static_cast<int>(code)) +
                   ": " + curl_easy_strerror(code) + ")";
    result.body.clear();
  } else {
    result.error = "Could not read status";
  }
  return result;
}

ModelListRequest BuildModelListRequest(int provider, const std::string& key,
                                       const ProviderBaseUrls& bases) {
  switch (provider) {
    case 1:
      return {bases.anthropic + "/v1/models",
              {"x-api-key: " + key, "anthropic-version: 2023-06-01"}};
    case 2:
      return {bases.deepseek + "/models", {"Authorization: Bearer " + key}};
    case 3:
      return {bases.openai + "/v1/models", {"Authorization: Bearer " + key}};
    case 4:
      // Encoded, so that no key can change the request's path or add parameters.
      return {bases.gemini + "/v1/models?key=" + PercentEncoded(key), {}};
    default:
      return {};
  }
}

std::vector<std::string> ParseModelNames(const std::string& body) {
  std::vector<std::string> names;
  const Json root = Json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return names;
  constexpr std::string_view kModelsPrefix = "models/";
  if (const auto data = root.find("data"); data != root.end() && data->is_array()) {
    for (const Json& entry : *data) {
      if (!entry.is_object()) continue;
      const auto id = entry.find("id");
      if (id != entry.end() && id->is_string()) names.push_back(id->get<std::string>());
    }
  } else if (const auto models = root.find("models"); models != root.end() && models->is_array()) {
    for (const Json& entry : *models) {
      if (!entry.is_object()) continue;
      const auto name = entry.find("name");
      if (name == entry.end() || !name->is_string()) continue;
      std::string text = name->get<std::string>();
      if (text.starts_with(kModelsPrefix)) text.erase(0, kModelsPrefix.size());
      names.push_back(std::move(text));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<KeyTestOutcome> CheckKeyTestInput(int provider, const std::string& key) {
  if (provider < 1 || provider > 4) return Message("Select a provider first.");
  if (key.empty()) return Message("Enter an API key first.");
  if (key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return Message("The API key must not contain line breaks.", MessageIcon::kWarning);
  }
  return std::nullopt;
}

KeyTestOutcome InterpretKeyTestResult(const HttpGetResult& result) {
  if (result.ok) {
    std::vector<std::string> names = ParseModelNames(result.body);
    if (names.empty()) {
      return Message("Connection OK " + StatusText(result.status) + ", but no models were parsed.",
                     MessageIcon::kInformation);
    }
    KeyTestOutcome outcome =
        Message("Connection OK \u2014 loaded " + std::to_string(names.size()) + " models.",
                MessageIcon::kInformation);
    outcome.models = std::move(names);
    return outcome;
  }
  if (result.status == 401 || result.status == 403) {
    return Message("Authentication failed " + StatusText(result.status) + ". Check the API key.",
                   MessageIcon::kWarning);
  }
  if (result.status != 0) {
    return Message("Unexpected response " + StatusText(result.status) + ".", MessageIcon::kWarning);
  }
  return Message("Test failed: " + result.error, MessageIcon::kError);
}

KeyTestOutcome RunApiKeyTest(int provider, const std::string& key, const ProviderBaseUrls& bases,
                             const HttpGetLimits& limits) {
  if (std::optional<KeyTestOutcome> refusal = CheckKeyTestInput(provider, key)) return *refusal;
  const ModelListRequest request = BuildModelListRequest(provider, key, bases);
  return InterpretKeyTestResult(HttpGet(request.url, request.headers, limits));
}

ModelChoice ChooseModel(const std::vector<std::string>& names, const std::string& typed) {
  if (typed.empty()) return {};
  const std::string wanted = ToLower(typed);
  for (size_t i = 0; i < names.size(); ++i) {
    if (ToLower(names[i]) == wanted) return {static_cast<int>(i), names[i]};
  }
  return {std::nullopt, typed};
}

}  // namespace tarvelin::gui
