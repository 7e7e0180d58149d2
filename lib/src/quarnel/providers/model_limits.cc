/*
 * Parses the two built-in CSV tables into hash maps and answers lookups by model key. The loaders
 * share a pattern: read the needed columns of a row, log and skip the row if one is unreadable,
 * and store the rest under a key made from the model name. The tables differ in how that key is
 * made, so a caller must prepare its key in the same way before a lookup.
 */
#include "quarnel/providers/model_limits.h"

#include "base/csv.h"
#include "base/number.h"
#include "base/unicode.h"
#include "quarnel/i18n/keyed_log.h"

namespace tarvelin {

// Token counts are quoted because their thousands separators are commas, which would otherwise
// split the field. The loader finds columns by header text, so a header renamed here must be
// renamed there too; "Context Window" is not read.
const std::string_view kOpenAiModelLimitsCsv =
    "Model Name,Context Window,Max Output,Use Max Completion\r\n"
    "GPT-5,\"400,000\",\"128,000\",TRUE\r\n"
    "GPT-5 pro,\"400,000\",\"128,000\",TRUE\r\n"
    "GPT-5 mini,\"200,000\",\"65,536\",TRUE\r\n"
    "GPT-5 nano,\"128,000\",\"32,768\",TRUE\r\n"
    "GPT-4.1-mini,\"200,000\",\"16,384\",FALSE\r\n"
    "GPT-4.1,\"200,000\",\"16,384\",FALSE\r\n"
    "gpt-oss-120b,\"32,768\",\"4,096\",FALSE\r\n"
    "gpt-oss-20b,\"16,384\",\"4,096\",FALSE\r\n"
    "o4-mini-deep-research,\"200,000\",\"100,000\",FALSE\r\n"
    "o3-deep-research,\"200,000\",\"100,000\",FALSE\r\n"
    "computer-use-preview,\"128,000\",\"16,384\",FALSE\r\n"
    "gpt-realtime,\"32,768\",\"4,096\",FALSE\r\n"
    "gpt-realtime-mini,\"16,384\",\"4,096\",FALSE\r\n"
    "gpt-audio,\"32,768\",\"4,096\",FALSE\r\n"
    "gpt-audio-mini,\"16,384\",\"4,096\",FALSE\r\n"
    "GPT-4o,\"128,000\",\"16,384\",FALSE\r\n"
    "GPT-4o mini,\"128,000\",\"16,384\",FALSE\r\n"
    "GPT-4o Search Preview,\"128,000\",\"16,384\",FALSE\r\n"
    "GPT-4o mini Search Preview,\"128,000\",\"16,384\",FALSE\r\n"
    "GPT-4 Turbo,\"128,000\",\"4,096\",FALSE\r\n"
    "GPT-4,\"8,192\",\"4,096\",FALSE\r\n"
    "GPT-3.5 Turbo,\"16,385\",\"4,096\",FALSE\r\n"
    "o4-mini,\"200,000\",\"100,000\",FALSE\r\n"
    "o3,\"200,000\",\"100,000\",FALSE\r\n"
    "o3-pro,\"200,000\",\"100,000\",FALSE\r\n"
    "o3-mini,\"128,000\",\"65,536\",FALSE\r\n"
    "o1,\"200,000\",\"100,000\",FALSE\r\n"
    "o1-pro,\"200,000\",\"100,000\",FALSE\r\n"
    "o1-mini (Deprecated),\"128,000\",\"65,536\",FALSE\r\n"
    "GPT-5-Codex,\"400,000\",\"128,000\",FALSE\r\n"
    "codex-mini-latest,\"128,000\",\"32,768\",FALSE\r\n";

// These names are already identifiers, so the loader only lower-cases them, and the numbers must
// stay free of separators.
const std::string_view kAnthropicModelLimitsCsv =
    "model,max_tokens\r\n"
    "claude-sonnet-4-5-20250929,64000\r\n"
    "claude-sonnet-4-5,64000\r\n"
    "claude-sonnet-4-20250514,64000\r\n"
    "claude-sonnet-4-0,64000\r\n"
    "claude-3-7-sonnet-20250219,64000\r\n"
    "claude-3-7-sonnet-latest,64000\r\n"
    "claude-opus-4-1-20250805,32000\r\n"
    "claude-opus-4-1,32000\r\n"
    "claude-opus-4-20250514,32000\r\n"
    "claude-opus-4-0,32000\r\n"
    "claude-3-5-haiku-20241022,8192\r\n"
    "claude-3-5-haiku-latest,8192\r\n"
    "claude-3-haiku-20240307,4096\r\n"
    "claude-haiku-4-5,64000\r\n";

namespace {

// Commas are dropped wherever they stand, so "128,000" gives 128000. Text that still does not
// parse gives the fallback and the row is kept, unlike a row with an unreadable field.
std::uint32_t parse_max_output(std::string text) {
  std::erase(text, ',');
  return base::parse_strict_u32(base::trim_white_space(text)).value_or(kFallbackOutputTokens);
}

template <typename Limits>
std::optional<typename Limits::mapped_type> find_limit(const Limits& limits, std::string_view key) {
  // The map is keyed by std::string, so the view is copied for the search. The result is a copy
  // too, and callers hold nothing that points into the shared table.
  const auto found = limits.find(std::string(key));
  if (found == limits.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::string normalize_model_name(std::string_view name) {
  // Without a "(" `find` gives npos, and `substr` then keeps the whole name.
  name = name.substr(0, name.find('('));
  const std::string lower = base::to_lower(base::trim_white_space(name));
  std::string key;
  for (std::string_view piece : base::split_white_space(lower)) {
    // The dash goes in only between pieces, so the key never starts or ends with one that was not
    // in the name: "o1-mini (Deprecated)" gives "o1-mini".
    if (!key.empty()) key += '-';
    key += piece;
  }
  return key;
}

OpenAiModelLimits load_openai_model_limits(std::string_view csv) {
  const base::CsvTable table = base::CsvTable::parse(csv);
  OpenAiModelLimits limits;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    auto name = table.field(row, "Model Name");
    auto output = table.field(row, "Max Output");
    auto completion = table.field(row, "Use Max Completion");
    for (const auto* field : {&name, &output, &completion}) {
      if (!field->value) {
        log_warn_with("openai.model_limits_row_error", {{"error", field->error}});
        // Leaves only the field loop, so a row logs its first unreadable field and no others; the
        // test after the loop then skips the row.
        break;
      }
    }
    if (!name.value || !output.value || !completion.value) continue;
    limits[normalize_model_name(*name.value)] =
        OpenAiModelLimit{parse_max_output(std::move(*output.value)),
                         base::to_lower(base::trim_white_space(*completion.value)) == "true"};
  }
  if (limits.empty()) log_warn("openai.model_limits_empty");
  return limits;
}

AnthropicModelLimits load_anthropic_model_limits(std::string_view csv) {
  const base::CsvTable table = base::CsvTable::parse(csv);
  AnthropicModelLimits limits;
  for (std::size_t row = 0; row < table.row_count(); ++row) {
    auto model = table.field(row, "model");
    auto tokens = table.field(row, "max_tokens");
    // If both fields are unreadable, the model's error is the one logged. If both are readable,
    // this text is replaced below when the number does not parse, and otherwise goes unused.
    std::string error = !model.value ? model.error : tokens.error;
    std::optional<std::uint32_t> value;
    if (model.value && tokens.value) {
      // Unlike the OpenAI loader, this passes the field on with its commas and white space, and a
      // failed parse drops the row instead of giving the fallback.
      value = base::parse_strict_u32(*tokens.value);
      if (!value) error = "field `max_tokens`: invalid unsigned integer \"" + *tokens.value + "\"";
    }
    if (!value) {
      log_warn_with("anthropic.model_limits_row_error", {{"error", error}});
      continue;
    }
    limits[base::to_lower(*model.value)] = *value;
  }
  if (limits.empty()) log_warn("anthropic.model_limits_empty");
  return limits;
}

// The key must already be normalised: "gpt-4o-mini" finds 16384 with `use_max_completion` false,
// while "GPT-4o mini" finds nothing.
std::optional<OpenAiModelLimit> openai_model_limit(std::string_view key) {
  static const OpenAiModelLimits limits = load_openai_model_limits(kOpenAiModelLimitsCsv);
  return find_limit(limits, key);
}

// Expects a lower-case key: "claude-opus-4-1" finds 32000. No value means the model is not listed,
// and choosing a fallback is left to the caller.
std::optional<std::uint32_t> anthropic_model_limit(std::string_view key) {
  static const AnthropicModelLimits limits = load_anthropic_model_limits(kAnthropicModelLimitsCsv);
  return find_limit(limits, key);
}

}  // namespace tarvelin
