// The Settings dialog's API-key test: one GET of the selected provider's model list with the
// typed key, and what the dialog shows for the answer. Nothing here touches a widget; the
// request blocks, so the dialog runs it off its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/provider_endpoints.h"

namespace tarvelin::gui {

// The answer of one GET.
struct HttpGetResult {
  bool ok = false;           // a status was read and lies from 200 to 299
  std::uint32_t status = 0;  // 0 when none was read
  std::string error;         // why no status was read; empty otherwise
  std::string body;          // as received, cut once it holds more than kMaxModelListBytes
};

inline constexpr std::size_t kMaxModelListBytes = 524288;

struct HttpGetLimits {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds total{15000};
};

// One GET with the user agent "tvln-settings/1.0" and the given header lines, no redirects
// followed. Reading stops once the body holds more than kMaxModelListBytes.
HttpGetResult HttpGet(const std::string& url, const std::vector<std::string>& headers,
                      const HttpGetLimits& limits = {});

// The model-list request of a provider item (1 Anthropic, 2 DeepSeek, 3 OpenAI, 4 Gemini).
struct ModelListRequest {
  std::string url;
  std::vector<std::string> headers;
};
ModelListRequest BuildModelListRequest(int provider, const std::string& key,
                                       const ProviderBaseUrls& bases);

// The model names of a model-list body, sorted by byte value; none when it is not such a list.
std::vector<std::string> ParseModelNames(const std::string& body);

enum class MessageIcon { kNone, kInformation, kWarning, kError };

// What the dialog shows after a test (or instead of one).
struct KeyTestOutcome {
  std::string message;
  MessageIcon icon = MessageIcon::kNone;
  std::vector<std::string> models;  // the list to offer; empty: the model list stays as it was
};

// The refusal shown instead of a test: no provider selected, or no key typed, or a key that
// would change the request itself (a line break or a NUL); none when the test can run.
std::optional<KeyTestOutcome> CheckKeyTestInput(int provider, const std::string& key);

// The message for an answer.
KeyTestOutcome InterpretKeyTestResult(const HttpGetResult& result);

// The whole test: the request of `provider` with `key`, sent to `bases`.
KeyTestOutcome RunApiKeyTest(int provider, const std::string& key, const ProviderBaseUrls& bases,
                             const HttpGetLimits& limits = {});

// The model list after a test: the names in order, and the item to select for the text the
// model box held (ignoring ASCII case); when none matches, the text stays as it was.
struct ModelChoice {
  std::optional<int> selected;
  std::string text;
};
ModelChoice ChooseModel(const std::vector<std::string>& names, const std::string& typed);

}  // namespace tarvelin::gui
