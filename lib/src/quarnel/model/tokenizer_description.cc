/*
 * Turns the JSON text of a tokenizer description into a checked TokenizerDescription, or into a
 * text that names the first thing it cannot accept. Small helpers fetch one typed member each and
 * throw Unsupported with the path of the offender; one reader per section builds on them and fills
 * the description they all share. The checks that span sections run last, once the vocabulary and
 * the ids that refer to it are known. Unsupported does not leave the entry function, which catches
 * it and returns its text.
 */
#include "quarnel/model/tokenizer_description.h"

#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/json/json_text_reader.h"

namespace tarvelin::model {
namespace {

using Json = nlohmann::json;

// Thrown while reading; the reader's entry turns it into the error text.
struct Unsupported : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The result refers into `object`, so the parsed document must outlive it. A member that is
// present but null is returned like any other; only a missing key fails. That is why "normalizer":
// null is accepted later on while leaving the key out is not.
const Json& member(const Json& object, std::string_view path, std::string_view key) {
  if (!object.is_object()) throw Unsupported(std::string(path) + " is not an object");
  const auto found = object.find(key);
  if (found == object.end()) {
    throw Unsupported(std::string(path) + " has no member \"" + std::string(key) + "\"");
  }
  return *found;
}

// A negative number or a fraction such as 1.5 is refused, not wrapped or rounded.
std::uint64_t unsigned_member(const Json& object, std::string_view path, std::string_view key) {
  const Json& value = member(object, path, key);
  if (!value.is_number_unsigned()) {
    throw Unsupported(std::string(path) + "." + std::string(key) + " is not a whole number");
  }
  return value.get<std::uint64_t>();
}

// The range is tested before narrowing: 4294967296 would otherwise become id 0 and point at a real
// token.
std::uint32_t id_member(const Json& object, std::string_view path, std::string_view key) {
  const std::uint64_t value = unsigned_member(object, path, key);
  if (value > std::numeric_limits<std::uint32_t>::max()) {
    throw Unsupported(std::string(path) + "." + std::string(key) + " is out of range");
  }
  return static_cast<std::uint32_t>(value);
}

std::string text_member(const Json& object, std::string_view path, std::string_view key) {
  const Json& value = member(object, path, key);
  if (!value.is_string()) {
    throw Unsupported(std::string(path) + "." + std::string(key) + " is not a text");
  }
  return value.get<std::string>();
}

bool flag_member(const Json& object, std::string_view path, std::string_view key) {
  const Json& value = member(object, path, key);
  if (!value.is_boolean()) {
    throw Unsupported(std::string(path) + "." + std::string(key) + " is not a boolean");
  }
  return value.get<bool>();
}

void expect_type(const Json& object, std::string_view path, std::string_view type) {
  const std::string found = text_member(object, path, "type");
  if (found != type) throw Unsupported("unsupported " + std::string(path) + " type " + found);
}

// The vocabulary has to be filled before unk_token is read, since the unknown token is given by
// its text and its id is looked up there.
void read_model(const Json& model, TokenizerDescription& out) {
  expect_type(model, "model", "WordPiece");
  const Json& vocab = member(model, "model", "vocab");
  if (!vocab.is_object()) throw Unsupported("model.vocab is not an object");
  out.vocab.reserve(vocab.size());
  for (const auto& [token, id] : vocab.items()) {
    // Ids must lie below the number of entries, so a vocabulary of three tokens may use 0, 1 and 2
    // only. This is what lets check_ids use the vocabulary's size as the bound for every other id.
    // The kind is tested first because get on a value that is no number throws the library's own
    // exception, which the entry function does not catch.
    if (!id.is_number_unsigned() || id.get<std::uint64_t>() >= vocab.size()) {
      throw Unsupported("model.vocab gives \"" + token + "\" an id outside the vocabulary");
    }
    out.vocab.emplace(token, static_cast<std::uint32_t>(id.get<std::uint64_t>()));
  }
  const std::string unk = text_member(model, "model", "unk_token");
  const auto found = out.vocab.find(unk);
  if (found == out.vocab.end()) throw Unsupported("model.unk_token is not in the vocabulary");
  out.unk_id = found->second;
  out.continuing_subword_prefix = text_member(model, "model", "continuing_subword_prefix");
  out.max_input_chars_per_word = unsigned_member(model, "model", "max_input_chars_per_word");
}

void read_added_tokens(const Json& tokens, TokenizerDescription& out) {
  if (!tokens.is_array()) throw Unsupported("added_tokens is not a list");
  for (const Json& token : tokens) {
    // The tokenizer searches these tokens in the raw text, before any normalizing, so one that
    // expects normalized text could not be honoured.
    if (!flag_member(token, "added_tokens[]", "special") ||
        flag_member(token, "added_tokens[]", "normalized")) {
      throw Unsupported("added_tokens holds a token that is not special and verbatim");
    }
    std::string content = text_member(token, "added_tokens[]", "content");
    // An empty token would match at every position without using up any text, and the loop in
    // encode would add its id again and again without moving forward.
    if (content.empty()) throw Unsupported("added_tokens holds an empty token");
    out.special_tokens.emplace_back(std::move(content), id_member(token, "added_tokens[]", "id"));
  }
}

void read_normalizer(const Json& normalizer, TokenizerDescription& out) {
  // Null leaves the optional unset, which makes the tokenizer split the text as it was given.
  if (normalizer.is_null()) return;
  expect_type(normalizer, "normalizer", "BertNormalizer");
  BertNormalizerOptions options;
  options.clean_text = flag_member(normalizer, "normalizer", "clean_text");
  options.handle_chinese_chars = flag_member(normalizer, "normalizer", "handle_chinese_chars");
  const Json& strip = member(normalizer, "normalizer", "strip_accents");
  // Null keeps the value that the options start with; anything else has to be a boolean.
  if (!strip.is_null())
    options.strip_accents = flag_member(normalizer, "normalizer", "strip_accents");
  options.lowercase = flag_member(normalizer, "normalizer", "lowercase");
  out.normalizer = options;
}

// The id of a template's special token, from the processor's own table.
std::uint32_t template_token_id(const Json& processor, const std::string& name) {
  const Json& specials = member(processor, "post_processor", "special_tokens");
  const Json& entry = member(specials, "post_processor.special_tokens", name);
  const Json& ids = member(entry, "post_processor.special_tokens", "ids");
  // A TemplateToken holds a single id, so a template token that stands for several is refused. The
  // tests run from left to right: front() may only be called once the list is known to hold an
  // element.
  if (!ids.is_array() || ids.size() != 1 || !ids.front().is_number_unsigned() ||
      ids.front().get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    throw Unsupported("post_processor.special_tokens." + name + " is not one id");
  }
  return static_cast<std::uint32_t>(ids.front().get<std::uint64_t>());
}

void read_post_processor(const Json& processor, TokenizerDescription& out) {
  // Without a post-processor the prefix and suffix stay empty and the text keeps token type 0.
  if (processor.is_null()) return;
  expect_type(processor, "post_processor", "TemplateProcessing");
  const Json& single = member(processor, "post_processor", "single");
  if (!single.is_array()) throw Unsupported("post_processor.single is not a list");
  bool seen_sequence = false;
  for (const Json& piece : single) {
    // The key is looked for before it is indexed, because operator[] on a constant object requires
    // the key to exist. A piece without it must be a SpecialToken, or member refuses it.
    if (piece.is_object() && piece.contains("Sequence")) {
      if (seen_sequence) throw Unsupported("post_processor.single holds two sequences");
      seen_sequence = true;
      out.sequence_type_id = id_member(piece["Sequence"], "post_processor.single", "type_id");
      continue;
    }
    const Json& special = member(piece, "post_processor.single", "SpecialToken");
    const TemplateToken token{
        template_token_id(processor, text_member(special, "SpecialToken", "id")),
        id_member(special, "SpecialToken", "type_id")};
    (seen_sequence ? out.suffix : out.prefix).push_back(token);
  }
  // Without this check a template of special tokens alone would put them all in the prefix, with
  // nothing to say where the text belongs.
  if (!seen_sequence) throw Unsupported("post_processor.single holds no sequence");
}

void read_truncation(const Json& truncation, TokenizerDescription& out) {
  if (truncation.is_null()) return;
  // encode keeps the leading pieces and drops the rest, which matches cutting on the right with no
  // overlap.
  if (text_member(truncation, "truncation", "direction") != "Right" ||
      unsigned_member(truncation, "truncation", "stride") != 0) {
    throw Unsupported("truncation other than on the right without stride");
  }
  out.max_length = unsigned_member(truncation, "truncation", "max_length");
}

void read_padding(const Json& padding, TokenizerDescription& out) {
  if (padding.is_null()) return;
  if (text_member(padding, "padding", "direction") != "Right") {
    throw Unsupported("padding other than on the right");
  }
  const Json& strategy = member(padding, "padding", "strategy");
  // The strategy is either the text "BatchLongest" or an object such as {"Fixed": 128}. Comparing
  // an object with a text is simply false, and any other text fails below as not being an object.
  if (strategy == "BatchLongest") return;  // one text is its own longest
  TokenizerDescription::Padding fixed;
  fixed.length = unsigned_member(strategy, "padding.strategy", "Fixed");
  fixed.pad_id = id_member(padding, "padding", "pad_id");
  fixed.pad_type_id = id_member(padding, "padding", "pad_type_id");
  out.padding = fixed;
}

// Runs after all sections are read. Only token ids are compared with the vocabulary; token types
// are a separate numbering and are left alone.
void check_ids(const TokenizerDescription& description) {
  const std::size_t size = description.vocab.size();
  const auto outside = [size](std::uint32_t id) { return id >= size; };
  for (const auto& [content, id] : description.special_tokens) {
    if (outside(id)) throw Unsupported("added token " + content + " lies outside the vocabulary");
  }
  for (const auto* list : {&description.prefix, &description.suffix}) {
    for (const TemplateToken& token : *list) {
      if (outside(token.id)) throw Unsupported("a template token lies outside the vocabulary");
    }
  }
  if (description.padding && outside(description.padding->pad_id)) {
    throw Unsupported("the padding token lies outside the vocabulary");
  }
  // encode subtracts the framing from max_length in unsigned arithmetic, so a max_length of 1 with
  // two template tokens would wrap to a huge limit. Equal values are allowed and leave room for no
  // piece of the text.
  const std::size_t framing = description.prefix.size() + description.suffix.size();
  if (description.max_length && *description.max_length < framing) {
    throw Unsupported("truncation leaves no room for the template's tokens");
  }
}

}  // namespace

base::Result<TokenizerDescription, std::string> read_tokenizer_description(std::string_view json) {
  JsonReadResult<Json> parsed = parse_json_value(json);
  if (!parsed) return parsed.error().display();
  // A reference into `parsed`, which therefore has to stay alive while the sections are read.
  const Json& root = parsed.value();
  TokenizerDescription description;
  try {
    // The order of these calls decides which fault is reported when there are several. read_model
    // comes before check_ids because the latter needs the vocabulary's final size.
    read_model(member(root, "description", "model"), description);
    read_added_tokens(member(root, "description", "added_tokens"), description);
    read_normalizer(member(root, "description", "normalizer"), description);
    expect_type(member(root, "description", "pre_tokenizer"), "pre_tokenizer", "BertPreTokenizer");
    read_post_processor(member(root, "description", "post_processor"), description);
    read_truncation(member(root, "description", "truncation"), description);
    read_padding(member(root, "description", "padding"), description);
    check_ids(description);
  } catch (const Unsupported& error) {
    // The partly filled description is dropped here, so a caller gets either a complete one or
    // only the text.
    return std::string(error.what());
  }
  return description;
}

}  // namespace tarvelin::model
