#include "quarnel/providers/provider_replies.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

// Opens an object that must be the record `record`; another value fails naming the record.
void begin_record(JsonTextReader& reader, std::string_view record) {
  if (reader.peek_value() != '{') reader.fail_invalid_type(record);
  reader.begin_object();
}

// Marks a named member as seen; its second occurrence fails.
void first_sight(JsonTextReader& reader, bool& seen, std::string_view name) {
  if (seen) reader.fail(Kind::kDuplicateField, "duplicate field `" + std::string(name) + "`");
  seen = true;
}

[[noreturn]] void fail_missing(JsonTextReader& reader, std::string_view name) {
  reader.fail(Kind::kMissingField, "missing field `" + std::string(name) + "`");
}

// A null in an optional member reads as absent.
bool take_null(JsonTextReader& reader) {
  if (reader.peek_value() != 'n') return false;
  reader.read_null("a value");
  return true;
}

template <typename ReadOne>
auto read_list(JsonTextReader& reader, ReadOne read_one) {
  std::vector<decltype(read_one(reader))> items;
  reader.begin_array();
  for (bool first = true; reader.next_element(first); first = false) {
    items.push_back(read_one(reader));
  }
  return items;
}

ChoiceMessage read_choice_message(JsonTextReader& reader) {
  begin_record(reader, "struct ChoiceMessage");
  ChoiceMessage message;
  bool content = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "content") {
      first_sight(reader, content, name);
      message.content = reader.read_string();
    } else {
      reader.skip_value();
    }
  }
  if (!content) fail_missing(reader, "content");
  return message;
}

Choice read_choice(JsonTextReader& reader) {
  begin_record(reader, "struct Choice");
  Choice choice;
  bool message = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "message") {
      first_sight(reader, message, name);
      choice.message = read_choice_message(reader);
    } else {
      reader.skip_value();
    }
  }
  if (!message) fail_missing(reader, "message");
  return choice;
}

// The top record of OpenAI and DeepSeek: one required list of choices.
template <typename Response>
Response read_choices_response(JsonTextReader& reader, std::string_view record) {
  begin_record(reader, record);
  Response response;
  bool choices = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "choices") {
      first_sight(reader, choices, name);
      response.choices = read_list(reader, read_choice);
    } else {
      reader.skip_value();
    }
  }
  if (!choices) fail_missing(reader, "choices");
  return response;
}

ResponseContent read_response_content(JsonTextReader& reader) {
  begin_record(reader, "struct ResponseContent");
  ResponseContent content;
  bool text = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "text") {
      first_sight(reader, text, name);
      content.text = reader.read_string();
    } else {
      reader.skip_value();
    }
  }
  if (!text) fail_missing(reader, "text");
  return content;
}

AnthropicResponse read_anthropic(JsonTextReader& reader) {
  begin_record(reader, "struct AnthropicResponse");
  AnthropicResponse response;
  bool content = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "content") {
      first_sight(reader, content, name);
      response.content = read_list(reader, read_response_content);
    } else {
      reader.skip_value();
    }
  }
  if (!content) fail_missing(reader, "content");
  return response;
}

PartResponse read_part(JsonTextReader& reader) {
  begin_record(reader, "struct PartResponse");
  PartResponse part;
  bool text = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "text") {
      first_sight(reader, text, name);
      part.text = reader.read_optional_string();
    } else {
      reader.skip_value();
    }
  }
  return part;
}

ContentResponsePart read_content_part(JsonTextReader& reader) {
  begin_record(reader, "struct ContentResponsePart");
  ContentResponsePart content;
  bool parts = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "parts") {
      first_sight(reader, parts, name);
      if (!take_null(reader)) content.parts = read_list(reader, read_part);
    } else {
      reader.skip_value();
    }
  }
  return content;
}

Candidate read_candidate(JsonTextReader& reader) {
  begin_record(reader, "struct Candidate");
  Candidate candidate;
  bool content = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "content") {
      first_sight(reader, content, name);
      if (!take_null(reader)) candidate.content = read_content_part(reader);
    } else {
      reader.skip_value();
    }
  }
  return candidate;
}

std::uint16_t read_u16(JsonTextReader& reader) {
  const nlohmann::json value = reader.read_value();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint16_t>::max()) {
      return static_cast<std::uint16_t>(number);
    }
  }
  if (value.is_number_integer()) {
    reader.fail(Kind::kInvalidValue,
                "invalid value: " + describe_json_value(value) + ", expected u16");
  }
  reader.fail(Kind::kInvalidType, "invalid type: " + describe_json_value(value) + ", expected u16");
}

GeminiError read_gemini_error(JsonTextReader& reader) {
  begin_record(reader, "struct GeminiError");
  GeminiError error;
  bool code = false;
  bool message = false;
  bool status = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "code") {
      first_sight(reader, code, name);
      error.code = read_u16(reader);
    } else if (name == "message") {
      first_sight(reader, message, name);
      error.message = reader.read_string();
    } else if (name == "status") {
      first_sight(reader, status, name);
      error.status = reader.read_string();
    } else {
      reader.skip_value();
    }
  }
  if (!code) fail_missing(reader, "code");
  if (!message) fail_missing(reader, "message");
  if (!status) fail_missing(reader, "status");
  return error;
}

GeminiResponse read_gemini(JsonTextReader& reader) {
  begin_record(reader, "struct GeminiResponse");
  GeminiResponse response;
  bool candidates = false;
  bool error = false;
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    if (name == "candidates") {
      first_sight(reader, candidates, name);
      if (!take_null(reader)) response.candidates = read_list(reader, read_candidate);
    } else if (name == "error") {
      first_sight(reader, error, name);
      if (!take_null(reader)) response.error = read_gemini_error(reader);
    } else {
      reader.skip_value();
    }
  }
  return response;
}

template <typename T, typename Read>
JsonReadResult<T> read_whole(std::string_view text, Read read) {
  try {
    JsonTextReader reader(text);
    T value = read(reader);
    reader.finish();
    return value;
  } catch (const JsonReadError& error) {
    return error;
  }
}

}  // namespace

JsonReadResult<OpenAIResponse> read_openai_response(std::string_view text) {
  return read_whole<OpenAIResponse>(text, [](JsonTextReader& reader) {
    return read_choices_response<OpenAIResponse>(reader, "struct OpenAIResponse");
  });
}

JsonReadResult<DeepSeekResponse> read_deepseek_response(std::string_view text) {
  return read_whole<DeepSeekResponse>(text, [](JsonTextReader& reader) {
    return read_choices_response<DeepSeekResponse>(reader, "struct DeepSeekResponse");
  });
}

JsonReadResult<AnthropicResponse> read_anthropic_response(std::string_view text) {
  return read_whole<AnthropicResponse>(text, read_anthropic);
}

JsonReadResult<GeminiResponse> read_gemini_response(std::string_view text) {
  return read_whole<GeminiResponse>(text, read_gemini);
}

JsonReadResult<std::vector<std::string>> read_string_list(std::string_view text) {
  return read_whole<std::vector<std::string>>(text, [](JsonTextReader& reader) {
    return read_list(reader, [](JsonTextReader& r) { return r.read_string(); });
  });
}

}  // namespace tarvelin
