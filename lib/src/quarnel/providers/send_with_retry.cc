/*
 * Posts one prepared request to an AI provider until an attempt settles it or the next wait would
 * pass the time budget. The public functions pick a provider's table entry and URL and run the
 * shared loop inside an exception guard. Each attempt sorts its result into final or retryable by
 * transport error and status; the loop only looks at that choice, waits and grows the interval.
 * Reply and transport error texts pass through the key mask before they reach a log line, a
 * message or the provider's reply handler.
 */
#include "quarnel/providers/send_with_retry.h"

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "quarnel/http/status_text.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/providers/provider_identity.h"
#include "quarnel/providers/reply_handling.h"

namespace tarvelin {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kUnreadableErrorBody = "Unable to read error response";

// The outcome of one attempt: final (an analysis or a permanent error) or transient.
struct AttemptOutcome {
  // The two factories fill exactly one of the fields, and the loop relies on it: when `final` is
  // empty it reads `transient` without a check.
  static AttemptOutcome ended(SendResult result) { return {std::move(result), std::nullopt}; }
  static AttemptOutcome retry(std::string message) {
    return {std::nullopt, transient_error(std::move(message))};
  }

  std::optional<SendResult> final;
  std::optional<SendError> transient;
};

// The keys a request carries, which no reply text or error text may repeat: an endpoint may
// echo a rejected key in its error body.
class KeyMask {
 public:
  explicit KeyMask(const http::Headers& headers) {
    for (const std::string_view name : {"Authorization", "x-api-key", "x-goog-api-key"}) {
      std::string_view key = http::find_header(headers, name).value_or("");
      // The bare key is kept, so it is also masked where a reply repeats it without the "Bearer "
      // prefix.
      if (key.starts_with("Bearer ")) key.remove_prefix(7);
      // An empty key must not get in: an empty search string matches at every offset, so apply()
      // would insert masks without end.
      if (!key.empty()) keys_.emplace_back(key);
    }
  }

  std::string apply(std::string text) const {
    for (const std::string& key : keys_) {
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), kMask);
        // The search resumes behind the inserted mask; starting inside it would never finish for a
        // key made of asterisks.
        at += kMask.size();
      }
    }
    return text;
  }

 private:
  std::vector<std::string> keys_;
};

void log_line(LogLevel level, const ProviderIdentity& provider, const std::string& message) {
  log_record(level, provider.log_target, message);
}

// The texts of one provider's outcome table.
struct Provider {
  const ProviderIdentity& identity;
  SendResult (*handle_reply)(const ReplyText&);
  std::string_view failed_send_line;     // "{error}" follows, then ". Retrying..."
  std::string_view failed_send_message;  // "{error}" follows
  // Gemini logs an error line for a permanent status; the others log nothing.
  bool logs_permanent_status;
};

const Provider kOpenAi{kOpenAiIdentity, handle_openai_reply,
                       "HTTP request failed: ", "Failed to execute HTTP request: ", false};
const Provider kDeepSeek{kDeepSeekIdentity, handle_deepseek_reply,
                         "HTTP request failed: ", "Failed to execute HTTP request: ", false};
const Provider kAnthropic{kAnthropicIdentity, handle_anthropic_reply,
                          "HTTP request failed: ", "Failed to execute HTTP request: ", false};
const Provider kGemini{kGeminiIdentity, handle_gemini_reply, "HTTP request to Gemini API failed: ",
                       "Failed to execute HTTP request to Gemini: ", true};

// A body that broke off or passed the limit becomes a BodyReadError, never a partial text. The
// mask is applied after the UTF-8 decoding, so it works on the same text that the handler and the
// messages get.
ReplyText reply_text(const http::Response& response, const KeyMask& mask) {
  if (response.body_error) return BodyReadError{mask.apply(response.body_error->message())};
  if (response.body_truncated) {
    return BodyReadError{"the reply is larger than " + std::to_string(kMaxProviderReplyBytes) +
                         " bytes"};
  }
  return mask.apply(base::utf8_lossy(response.body));
}

// Sends once and classifies the result. A 2xx status is final even if the body is unreadable or
// the handler rejects it; 429 and 5xx are retried, as are send failures other than a shortage.
// Every other status, a 3xx or 404 for instance, is a permanent error.
AttemptOutcome attempt(const Provider& provider, const std::string& url,
                       const ProviderRequest& request, const KeyMask& mask) {
  const ProviderIdentity& id = provider.identity;
  http::Request post = http::Request::post(url, request.body, {});
  // The request keeps no content type of its own beside the field list; the caller's headers are
  // used as they stand.
  post.content_type.reset();
  post.headers = request.headers;
  // One byte over the limit tells a reply of exactly the limit from a longer one.
  post.body_limit = kMaxProviderReplyBytes + 1;
  const auto sent = request.client.send(post);
  if (!sent) {
    const std::string error = mask.apply(sent.error().message());
    // The request has waited its longest for a descriptor or a thread already; the crawl ends
    // for it.
    if (sent.error().is_shortage()) {
      // Transient in kind but wrapped as ended, so the loop returns it at once without a further
      // wait.
      return AttemptOutcome::ended(
          transient_error(std::string(provider.failed_send_message) + error));
    }
    // The level is tested first so that the line is not put together when nobody would record it.
    if (log_enabled(LogLevel::kWarn)) {
      log_line(LogLevel::kWarn, id,
               std::string(provider.failed_send_line) + error + ". Retrying...");
    }
    return AttemptOutcome::retry(std::string(provider.failed_send_message) + error);
  }
  const http::Response& response = *sent;
  const std::uint16_t status = response.head.status;
  if (status >= 200 && status <= 299) {
    return AttemptOutcome::ended(provider.handle_reply(reply_text(response, mask)));
  }
  const ReplyText text = reply_text(response, mask);
  // An unreadable error body is swapped for a fixed text, so the status alone still decides
  // between retrying and giving up.
  const std::string body = text ? *text : std::string(kUnreadableErrorBody);
  const std::string status_words = http::status_text(status);
  std::string message = std::string(id.name) + " API error: Status " + status_words + ", " + body;
  if (status == 429) {
    if (log_enabled(LogLevel::kWarn)) {
      log_line(LogLevel::kWarn, id,
               std::string(id.name) + " API rate limit hit (429). Retrying... Error: " + body);
    }
    return AttemptOutcome::retry(std::move(message));
  }
  if (status >= 500 && status <= 599) {
    if (log_enabled(LogLevel::kWarn)) {
      log_line(LogLevel::kWarn, id,
               std::string(id.name) + " API server error (" + status_words +
                   "). Retrying... Error: " + body);
    }
    return AttemptOutcome::retry(std::move(message));
  }
  if (provider.logs_permanent_status && log_enabled(LogLevel::kError)) {
    log_line(
        LogLevel::kError, id,
        std::string(id.name) + " API request failed with status " + status_words + ": " + body);
  }
  return AttemptOutcome::ended(permanent_error(std::move(message)));
}

SendResult send_with_retry(const Provider& provider, const std::string& url,
                           const RetryPolicy& policy, const ProviderRequest& request,
                           const RetryTiming& timing) {
  const KeyMask mask(request.headers);
  // Taken before the first attempt, so the time spent in requests counts against the budget as
  // well as the waits.
  const auto start = timing.now();
  std::chrono::nanoseconds interval = policy.current_interval;
  for (;;) {
    AttemptOutcome outcome = attempt(provider, url, request, mask);
    if (outcome.final) return std::move(*outcome.final);
    // The jitter comes after the cap on the interval, so a single wait can exceed max_interval: 60
    // s with a factor of 0.5 gives 30 s up to nearly 90 s.
    const auto delay = jittered_interval(interval, policy.randomization_factor, timing.random_bits);
    // The coming delay is counted before sleeping, so no wait runs past the budget. With 300 s
    // allowed and 270 s gone, a delay of 30 s is still slept, while 31 s returns the last
    // attempt's error. An attempt begun in time may finish later, and the first one is made
    // whatever the budget.
    if (timing.now() - start + delay > policy.max_elapsed_time) {
      return std::move(*outcome.transient);
    }
    timing.sleep(delay);
    // Growth starts from the unjittered interval, so a random short or long wait does not shift
    // the later ones: 0.5 s, 0.75 s, 1.125 s with the default policy.
    interval = grown_interval(interval, policy.multiplier, policy.max_interval);
  }
}

// Nothing may escape a send: an unexpected fault (memory, say) ends it as a permanent error.
template <typename Send>
SendResult guarded(Send send) {
  try {
    return send();
  } catch (const std::exception& error) {
    return permanent_error(error.what());
  }
}

}  // namespace

SendResult openai_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                  const SendContext& context) {
  // The URL is built inside the guarded call too, so an exception thrown there is also returned as
  // a permanent error.
  return guarded([&] {
    return send_with_retry(kOpenAi, openai_chat_url(context.endpoints.openai), policy, request,
                           context.timing);
  });
}

SendResult deepseek_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                    const SendContext& context) {
  return guarded([&] {
    return send_with_retry(kDeepSeek, deepseek_chat_url(context.endpoints.deepseek), policy,
                           request, context.timing);
  });
}

SendResult anthropic_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                     const SendContext& context) {
  return guarded([&] {
    return send_with_retry(kAnthropic, anthropic_messages_url(context.endpoints.anthropic), policy,
                           request, context.timing);
  });
}

SendResult gemini_send_with_retry(const RetryPolicy& policy, const ProviderRequest& request,
                                  const SendContext& context) {
  // The context's endpoints play no part here: the address comes complete in the request, and only
  // the timing is read.
  return guarded(
      [&] { return send_with_retry(kGemini, request.url, policy, request, context.timing); });
}

}  // namespace tarvelin
