/*
 * Turns a provider's reply body into an analysis or a permanent error through a fixed series of
 * checks, where the first that fails decides the message. OpenAI, DeepSeek and Anthropic share
 * handle_reply and differ in identity, record reader and the function that picks the first text.
 * Gemini runs its own sequence, since its record holds the error as well as the candidates. A text
 * that is found ends in analysis_of, which derives the recommendations and keeps the text whole
 * beside them.
 */
#include "quarnel/providers/reply_handling.h"

#include <nlohmann/json.hpp>

#include "base/contains.h"
#include "base/json/json_text_reader.h"
#include "base/json/json_text_writer.h"
#include "base/utf8.h"
#include "quarnel/i18n/keyed_log.h"
#include "quarnel/log/log_facade.h"
#include "quarnel/providers/provider_identity.h"
#include "quarnel/providers/provider_replies.h"
#include "quarnel/providers/recommendations.h"

namespace tarvelin {
namespace {

// Counted in characters, not bytes, so the cut does not split a multi-byte character.
constexpr std::size_t kSnippetCharacters = 200;

std::string api_error(const ProviderIdentity& provider, std::string_view detail) {
  return std::string(provider.name) + " API error: " + std::string(detail);
}

// The message of a reply whose JSON carries an error object, or none. Only a top-level
// "error" member that is not null counts: the word inside a model's text, or "error": null
// next to a good answer, is no failure.
std::optional<std::string> error_reply_message(const ProviderIdentity& provider,
                                               const std::string& body) {
  if (!base::contains(body, "\"error\"")) return std::nullopt;  // spares the generic read
  const auto value = parse_json_value(body);
  // A body that is not JSON is no error reply at this point; the record read that follows in
  // handle_reply fails on it and reports why.
  if (!value || !value->is_object()) return std::nullopt;
  const auto error = value->find("error");
  if (error == value->end() || error->is_null()) return std::nullopt;
  // Only an object with both members gets the short form: type "x" and message "y" end in "x - y".
  // An error that is a plain string, or lacks either member, quotes the whole body instead.
  if (error->is_object() && error->contains("type") && error->contains("message")) {
    // `get<std::string>()` throws on a member of another type, so a null or a number becomes
    // "unknown".
    const auto text_or_unknown = [](const nlohmann::json& member) {
      return member.is_string() ? member.get<std::string>() : std::string("unknown");
    };
    return api_error(provider, text_or_unknown(error->at("type")) + " - " +
                                   text_or_unknown(error->at("message")));
  }
  return api_error(provider, body);
}

// The body as the reply's failure quotes it: re-written compactly with sorted members when it
// is JSON at all, else as it came.
std::string quoted_body(const std::string& body) {
  if (const auto value = parse_json_value(body)) return stored_json_text(*value);
  return body;
}

AiAnalysis analysis_of(std::string model_text) {
  AiAnalysis analysis;
  // Must come before the move below, which leaves `model_text` without a value to rely on.
  analysis.recommendations = recommendations_from_text(model_text);
  analysis.raw_response = std::move(model_text);
  return analysis;
}

// OpenAI, DeepSeek and Anthropic: `read` gives the provider's record, `model_texts` its list
// of texts (choices or content blocks) of which the first counts.
template <typename Read, typename FirstText>
SendResult handle_reply(const ProviderIdentity& provider, const ReplyText& body, Read read,
                        FirstText first_text) {
  if (!body) return permanent_error("Failed to parse response as UTF-8: " + body.error().message);
  const std::string& text = *body;
  // Logged before the content is judged, so a reply that is refused further down still shows in
  // the log.
  log_info_with(provider.raw_response_key, {{"response", text}});
  // Comes before the record read: an error body without the required list would otherwise be
  // reported as a missing field, hiding the provider's own message.
  if (auto message = error_reply_message(provider, text)) {
    return permanent_error(std::move(*message));
  }
  auto record = read(text);
  if (!record) {
    return permanent_error("Failed to parse " + std::string(provider.name) + " API response: " +
                           record.error().display() + ". Raw response: " + quoted_body(text));
  }
  // `first_text` moves the string out of the record, which is why `record` is not const and is not
  // used again. An empty string still counts as a text; only an empty list gives none.
  std::optional<std::string> model_text = first_text(*record);
  if (!model_text) {
    return permanent_error("Empty response content from " + std::string(provider.name) + " API");
  }
  return analysis_of(std::move(*model_text));
}

template <typename Response>
std::optional<std::string> first_choice_text(Response& response) {
  // Calling `front()` on an empty vector is undefined, so this test has to come first.
  if (response.choices.empty()) return std::nullopt;
  return std::move(response.choices.front().message.content);
}

// Gemini failures that call this also leave an error line under Gemini's own log target, which
// handle_reply does not do for the others. For a parse failure that line carries the whole body,
// the returned error only a snippet.
void gemini_error_line(const std::string& message) {
  if (log_enabled(LogLevel::kError)) {
    log_record(LogLevel::kError, kGeminiIdentity.log_target, message);
  }
}

// Tests each optional and list before going through it, outermost first. Only the first part of
// the first candidate counts: when its text is unset the result is none, even if a later part has
// one.
std::optional<std::string> first_gemini_text(GeminiResponse& response) {
  if (!response.candidates || response.candidates->empty()) return std::nullopt;
  auto& content = response.candidates->front().content;
  if (!content || !content->parts || content->parts->empty()) return std::nullopt;
  return std::move(content->parts->front().text);
}

}  // namespace

SendResult handle_openai_reply(const ReplyText& body) {
  return handle_reply(kOpenAiIdentity, body, read_openai_response,
                      first_choice_text<OpenAIResponse>);
}

SendResult handle_deepseek_reply(const ReplyText& body) {
  return handle_reply(kDeepSeekIdentity, body, read_deepseek_response,
                      first_choice_text<DeepSeekResponse>);
}

SendResult handle_anthropic_reply(const ReplyText& body) {
  return handle_reply(kAnthropicIdentity, body, read_anthropic_response,
                      [](AnthropicResponse& response) -> std::optional<std::string> {
                        // Later blocks are ignored, so a reply split over several blocks yields
                        // the first one's text.
                        if (response.content.empty()) return std::nullopt;
                        return std::move(response.content.front().text);
                      });
}

SendResult handle_gemini_reply(const ReplyText& body) {
  if (!body) {
    gemini_error_line("Failed to read Gemini API response body: " + body.error().message);
    return permanent_error("Failed to parse response as UTF-8: " + body.error().message);
  }
  const std::string& text = *body;
  log_info_with(kGeminiIdentity.raw_response_key, {{"response", text}});
  auto record = read_gemini_response(text);
  if (!record) {
    const std::string reader_error = record.error().display();
    gemini_error_line("Failed to parse Gemini API response JSON: " + reader_error +
                      ". Raw response: " + text);
    return permanent_error(
        "Failed to parse Gemini API response: " + reader_error +
        ". Raw response snippet: " + std::string(base::utf8_first_chars(text, kSnippetCharacters)));
  }
  // Tested before the candidates, so a reply carrying both is refused. Code 429, status "S" and
  // message "m" return "Gemini API error [429 S]: m".
  if (const auto& error = record->error) {
    gemini_error_line("Gemini API returned an error: Code " + std::to_string(error->code) +
                      ", Status: " + error->status + ", Message: " + error->message);
    return permanent_error("Gemini API error [" + std::to_string(error->code) + " " +
                           error->status + "]: " + error->message);
  }
  if (auto model_text = first_gemini_text(*record)) return analysis_of(std::move(*model_text));
  // Reached when the record read well but candidates, content, parts or the first part's text are
  // missing or empty lists.
  return permanent_error("Empty or invalid content in Gemini API response");
}

}  // namespace tarvelin
