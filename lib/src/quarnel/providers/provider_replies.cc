/*
 * Turns a provider's JSON reply body into typed records, with failures that name the record or
 * member at fault. Each public reader hands read_json_text a callback that descends through the
 * nested records: read_record walks an object's members, read_list an array's elements. They all
 * advance one shared JsonTextReader, so a callback must consume exactly the value it was called
 * for before control returns to the loop above it. The code after a `fail` call relies on that
 * call not returning; callers see the outcome as a JsonReadResult.
 */
#include "quarnel/providers/provider_replies.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin {
namespace {

using Kind = JsonReadError::Kind;

// One member a record names: its name, whether it is required, and whether it was met.
struct Field {
  // A view, so the text behind it must outlive the read; the callers here pass string literals.
  std::string_view name;
  bool required;
  // Set as soon as the name is met, before its value is read, so a member holding null counts as
  // met too.
  bool seen = false;
};

// Reads the object at hand as the record `record` (another value fails naming it): each member
// named in `fields` goes to `read_member` with its index, a second occurrence fails, members
// not named are skipped, and a missing required member fails once the object has ended.
template <std::size_t N, typename ReadMember>
void read_record(JsonTextReader& reader, std::string_view record, Field (&&fields)[N],
                 ReadMember read_member) {
  if (reader.peek_value() != '{') reader.fail_invalid_type(record);
  reader.begin_object();
  for (bool first = true; reader.next_member(first); first = false) {
    const std::string name = reader.member_name();
    // Linear search for the member's position in the caller's list. With code, message and status
    // listed, "status" gives 2, while "details" gives 3, which equals N and means not named.
    std::size_t index = 0;
    while (index < N && fields[index].name != name) ++index;
    if (index == N) {
      // The value still has to be consumed, or the next round would start in the middle of it.
      reader.skip_value();
      continue;
    }
    // Tested before the value is read, so a repeated member fails whatever it holds and the first
    // value is not overwritten. Skipped members are not tracked and may repeat.
    if (fields[index].seen) reader.fail(Kind::kDuplicateField, "duplicate field `" + name + "`");
    fields[index].seen = true;
    read_member(index);
  }
  // Goes in the order of `fields`, so when several are missing the first listed is named: an empty
  // object read as GeminiError reports `code`.
  for (const Field& field : fields) {
    if (field.required && !field.seen) {
      reader.fail(Kind::kMissingField, "missing field `" + std::string(field.name) + "`");
    }
  }
}

// `read_one` must consume one whole element; its return type decides the vector's element type. An
// empty array gives an empty vector, not a failure, and order is kept.
template <typename ReadOne>
auto read_list(JsonTextReader& reader, ReadOne read_one) {
  std::vector<decltype(read_one(reader))> items;
  reader.begin_array();
  for (bool first = true; reader.next_element(first); first = false) {
    items.push_back(read_one(reader));
  }
  return items;
}

// An optional member: null reads as absent.
template <typename T, typename ReadOne>
void read_optional(JsonTextReader& reader, std::optional<T>& out, ReadOne read_one) {
  // No JSON value but null begins with "n", so one character decides. `out` is left untouched then
  // and stays unset, because the callers pass members of freshly built records.
  if (reader.peek_value() == 'n') {
    reader.read_null("a value");
    return;
  }
  out = read_one(reader);
}

// Both callbacks ignore the index because each record names a single member; the inner one fills
// `choice` in place through the reference capture.
Choice read_choice(JsonTextReader& reader) {
  Choice choice;
  read_record(reader, "struct Choice", {{"message", true}}, [&](std::size_t) {
    read_record(reader, "struct ChoiceMessage", {{"content", true}},
                [&](std::size_t) { choice.message.content = reader.read_string(); });
  });
  return choice;
}

// The top record of OpenAI and DeepSeek: one required list of choices.
template <typename Response>
Response read_choices_response(JsonTextReader& reader, std::string_view record) {
  // The response types differ only in name, and `record` carries that name into the error text.
  Response response;
  read_record(reader, record, {{"choices", true}},
              [&](std::size_t) { response.choices = read_list(reader, read_choice); });
  return response;
}

// Each block needs its `text`: a later block without one fails the whole reply, even when the
// first block was good.
AnthropicResponse read_anthropic(JsonTextReader& reader) {
  AnthropicResponse response;
  read_record(reader, "struct AnthropicResponse", {{"content", true}}, [&](std::size_t) {
    response.content = read_list(reader, [](JsonTextReader& r) {
      ResponseContent content;
      read_record(r, "struct ResponseContent", {{"text", true}},
                  [&](std::size_t) { content.text = r.read_string(); });
      return content;
    });
  });
  return response;
}

// A part with no `text`, or a null one, still reads and leaves the field unset.
PartResponse read_part(JsonTextReader& reader) {
  PartResponse part;
  read_record(reader, "struct PartResponse", {{"text", false}},
              [&](std::size_t) { part.text = reader.read_optional_string(); });
  return part;
}

// Each level may be missing on its own: `{}` and `{"content": null}` leave `content` unset, while
// `{"content": {"parts": null}}` sets it with `parts` unset. Whoever takes the text out has to
// test both levels.
Candidate read_candidate(JsonTextReader& reader) {
  Candidate candidate;
  read_record(reader, "struct Candidate", {{"content", false}}, [&](std::size_t) {
    read_optional(reader, candidate.content, [](JsonTextReader& r) {
      ContentResponsePart content;
      read_record(r, "struct ContentResponsePart", {{"parts", false}}, [&](std::size_t) {
        read_optional(r, content.parts,
                      [](JsonTextReader& list) { return read_list(list, read_part); });
      });
      return content;
    });
  });
  return candidate;
}

// Reads the value generically first so that a failure can describe it. 429 is returned; 70000 and
// -1 fail as invalid values; 4.5 and "429" fail as invalid types.
std::uint16_t read_u16(JsonTextReader& reader) {
  const nlohmann::json value = reader.read_value();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<std::uint16_t>::max()) {
      return static_cast<std::uint16_t>(number);
    }
  }
  // True for unsigned numbers as well, so this catches both those above 65535 and the negative
  // ones.
  if (value.is_number_integer()) {
    reader.fail(Kind::kInvalidValue,
                "invalid value: " + describe_json_value(value) + ", expected u16");
  }
  reader.fail(Kind::kInvalidType, "invalid type: " + describe_json_value(value) + ", expected u16");
}

// The callback chooses the target by position in the list below, so reordering that list means
// changing the tests on `index` with it.
GeminiError read_gemini_error(JsonTextReader& reader) {
  GeminiError error;
  read_record(reader, "struct GeminiError", {{"code", true}, {"message", true}, {"status", true}},
              [&](std::size_t index) {
                if (index == 0) {
                  error.code = read_u16(reader);
                } else {
                  (index == 1 ? error.message : error.status) = reader.read_string();
                }
              });
  return error;
}

// Neither member excludes the other here: a reply carrying both reads with both set, and the
// caller decides which one counts.
GeminiResponse read_gemini(JsonTextReader& reader) {
  GeminiResponse response;
  read_record(reader, "struct GeminiResponse", {{"candidates", false}, {"error", false}},
              [&](std::size_t index) {
                if (index == 0) {
                  read_optional(reader, response.candidates,
                                [](JsonTextReader& r) { return read_list(r, read_candidate); });
                } else {
                  read_optional(reader, response.error, read_gemini_error);
                }
              });
  return response;
}

}  // namespace

JsonReadResult<OpenAIResponse> read_openai_response(std::string_view text) {
  return read_json_text<OpenAIResponse>(text, [](JsonTextReader& reader) {
    return read_choices_response<OpenAIResponse>(reader, "struct OpenAIResponse");
  });
}

JsonReadResult<DeepSeekResponse> read_deepseek_response(std::string_view text) {
  return read_json_text<DeepSeekResponse>(text, [](JsonTextReader& reader) {
    return read_choices_response<DeepSeekResponse>(reader, "struct DeepSeekResponse");
  });
}

JsonReadResult<AnthropicResponse> read_anthropic_response(std::string_view text) {
  return read_json_text<AnthropicResponse>(text, read_anthropic);
}

JsonReadResult<GeminiResponse> read_gemini_response(std::string_view text) {
  return read_json_text<GeminiResponse>(text, read_gemini);
}

// Fails as a whole: for `["a", 1]` the caller gets the error and not the entry already read.
JsonReadResult<std::vector<std::string>> read_string_list(std::string_view text) {
  return read_json_text<std::vector<std::string>>(text, [](JsonTextReader& reader) {
    return read_list(reader, [](JsonTextReader& r) { return r.read_string(); });
  });
}

}  // namespace tarvelin
