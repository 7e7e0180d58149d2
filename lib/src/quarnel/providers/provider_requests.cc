/*
 * Writes a provider's request record as one JSON object through a JsonTextWriter. The order of
 * calls is the order of the text: a `member` call must be followed by its one value, and a begin
 * by its matching end. For the chat-style requests begin_request stops right after the "messages"
 * name, so the overload must write that array next; end_request then closes the object and hands
 * out the text.
 */
#include "quarnel/providers/provider_requests.h"

#include "base/json/json_text_writer.h"

namespace tarvelin {
namespace {

void write_chat_messages(JsonTextWriter& writer, const std::vector<ChatMessage>& messages) {
  writer.begin_array();
  for (const ChatMessage& message : messages) {
    writer.begin_object();
    writer.member("role");
    writer.string_value(message.role);
    writer.member("content");
    writer.string_value(message.content);
    writer.end_object();
  }
  writer.end_array();
}

// An unset value writes neither the name nor a null. Zero is a set value and is written.
void write_optional_uint(JsonTextWriter& writer, std::string_view name,
                         const std::optional<std::uint32_t>& value) {
  if (!value) return;
  writer.member(name);
  writer.uint_value(*value);
}

// The members before "messages" that the three chat-style requests share.
void begin_request(JsonTextWriter& writer, const std::string& model,
                   const std::optional<std::uint32_t>& max_tokens,
                   const std::optional<std::uint32_t>& max_completion_tokens = std::nullopt) {
  writer.begin_object();
  writer.member("model");
  writer.string_value(model);
  // DeepSeek and Anthropic requests pass a plain number, which converts to a set optional, so
  // their bodies always carry this member.
  write_optional_uint(writer, "max_tokens", max_tokens);
  write_optional_uint(writer, "max_completion_tokens", max_completion_tokens);
  writer.member("messages");
}

// Moves the text out of the writer, which must not be used afterwards; the callers return at once.
std::string end_request(JsonTextWriter& writer) {
  writer.end_object();
  return std::move(writer).text();
}

}  // namespace

// For model "m", only max_completion_tokens set to 1000 and one message "hi", the body is
// `{"model":"m","max_completion_tokens":1000,"messages":[{"role":"user","content":"hi"}]}`.
std::string request_body(const OpenAIRequest& request) {
  JsonTextWriter writer(JsonLayout::kCompact);
  begin_request(writer, request.model, request.max_tokens, request.max_completion_tokens);
  write_chat_messages(writer, request.messages);
  return end_request(writer);
}

std::string request_body(const DeepSeekRequest& request) {
  JsonTextWriter writer(JsonLayout::kCompact);
  begin_request(writer, request.model, request.max_tokens);
  write_chat_messages(writer, request.messages);
  return end_request(writer);
}

// Content is an array of typed blocks here, not a plain string, so write_chat_messages does not
// fit.
std::string request_body(const AnthropicRequest& request) {
  JsonTextWriter writer(JsonLayout::kCompact);
  begin_request(writer, request.model, request.max_tokens);
  writer.begin_array();
  for (const AnthropicMessage& message : request.messages) {
    writer.begin_object();
    writer.member("role");
    writer.string_value(message.role);
    writer.member("content");
    writer.begin_array();
    for (const TextBlock& block : message.content) {
      writer.begin_object();
      writer.member("type");
      writer.string_value(block.type);
      writer.member("text");
      writer.string_value(block.text);
      writer.end_object();
    }
    writer.end_array();
    writer.end_object();
  }
  writer.end_array();
  return end_request(writer);
}

// Opens the object itself, because begin_request would write a model and a "messages" name. One
// prompt "hi" becomes `{"contents":[{"parts":[{"text":"hi"}]}]}`.
std::string request_body(const GeminiRequest& request) {
  JsonTextWriter writer(JsonLayout::kCompact);
  writer.begin_object();
  writer.member("contents");
  writer.begin_array();
  for (const GeminiContent& content : request.contents) {
    writer.begin_object();
    writer.member("parts");
    writer.begin_array();
    for (const GeminiPart& part : content.parts) {
      writer.begin_object();
      writer.member("text");
      writer.string_value(part.text);
      writer.end_object();
    }
    writer.end_array();
    writer.end_object();
  }
  writer.end_array();
  return end_request(writer);
}

}  // namespace tarvelin
