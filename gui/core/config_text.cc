/*
 * Turns a configuration into JSON text and back, whole or for chosen keys, from one table that
 * ties each key to a member of AppConfig. The row's kind selects the conversion, and the same rows
 * serve to compare two configurations, copy single values and tell which keys a text holds.
 * Reading does not parse the JSON structure: each value is found by searching the text for its
 * quoted key, so the order of the keys in the text does not matter. API keys are encrypted when
 * written and decrypted when read. The stored form is kept beside the plain one, so that a key
 * that cannot be decrypted survives the next save.
 */
#include "core/config_text.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

#include "core/api_key_protection.h"
#include "core/output_type.h"
#include "core/text_helpers.h"

namespace tarvelin::gui {

namespace {

// Selects a row's conversion and tells which of its member pointers may be used. SameValue,
// CopyValue, ValueText and ReadKey each switch over it without a default, so a new kind needs a
// case in all four.
enum class Kind {
  kText,
  kApiKey,
  kSwitch,
  kOutputType,
  kUnsigned32,
  kUnsigned64,
  // Has no member pointer: the one optional number is reached as max_pages by name, and being
  // unset is a value of its own.
  kMaxPages,
  kThreshold,
  kSigned32,
};

// One key of the text and where its value lives. Pointers that the kind does not use stay null and
// must not be followed, so the kind and the pointers have to be set together; the helpers below do
// that for the frequent kinds.
struct ConfigKey {
  std::string_view key;
  Kind kind;
  std::string AppConfig::*text = nullptr;     // kText, kApiKey
  StoredApiKey AppConfig::*stored = nullptr;  // kApiKey
  std::string_view provider = {};             // kApiKey: the name in messages
  bool AppConfig::*flag = nullptr;            // kSwitch
  std::uint32_t AppConfig::*u32 = nullptr;    // kOutputType, kUnsigned32
  std::uint64_t AppConfig::*u64 = nullptr;    // kUnsigned64
  float AppConfig::*real = nullptr;           // kThreshold
  std::int32_t AppConfig::*i32 = nullptr;     // kSigned32
};

constexpr ConfigKey Text(std::string_view key, std::string AppConfig::*field) {
  return {.key = key, .kind = Kind::kText, .text = field};
}
constexpr ConfigKey Switch(std::string_view key, bool AppConfig::*field) {
  return {.key = key, .kind = Kind::kSwitch, .flag = field};
}
constexpr ConfigKey ApiKey(std::string_view key, std::string AppConfig::*field,
                           StoredApiKey AppConfig::*stored, std::string_view provider) {
  return {.key = key, .kind = Kind::kApiKey, .text = field, .stored = stored, .provider = provider};
}

// In the order of the text; reading stops at the first key whose number does not convert. The
// last four were once kept in memory only; texts written then do not hold them.
const std::array<ConfigKey, 41> kConfigKeys = {{
    Text("url", &AppConfig::url),
    Text("output_dir", &AppConfig::output_dir),
    Text("log_file", &AppConfig::log_file),
    {.key = "output_type", .kind = Kind::kOutputType, .u32 = &AppConfig::output_type},
    {.key = "concurrent_requests",
     .kind = Kind::kUnsigned32,
     .u32 = &AppConfig::concurrent_requests},
    {.key = "rate_limit", .kind = Kind::kUnsigned64, .u64 = &AppConfig::rate_limit},
    Switch("spa", &AppConfig::spa),
    Switch("is_sitemap", &AppConfig::is_sitemap),
    Switch("disable_external_links", &AppConfig::disable_external_links),
    Text("locale", &AppConfig::locale),
    Switch("use_anthropic_analyzer", &AppConfig::use_anthropic_analyzer),
    ApiKey("anthropic_api_key", &AppConfig::anthropic_api_key, &AppConfig::stored_anthropic_api_key,
           "Anthropic"),
    Text("anthropic_model", &AppConfig::anthropic_model),
    Text("anthropic_prompt_file", &AppConfig::anthropic_prompt_file),
    Text("anthropic_prompt", &AppConfig::anthropic_prompt),
    Switch("use_deepseek_analyzer", &AppConfig::use_deepseek_analyzer),
    ApiKey("deepseek_api_key", &AppConfig::deepseek_api_key, &AppConfig::stored_deepseek_api_key,
           "DeepSeek"),
    Text("deepseek_model", &AppConfig::deepseek_model),
    Text("deepseek_prompt_file", &AppConfig::deepseek_prompt_file),
    Text("deepseek_prompt", &AppConfig::deepseek_prompt),
    Switch("use_openai_analyzer", &AppConfig::use_openai_analyzer),
    ApiKey("openai_api_key", &AppConfig::openai_api_key, &AppConfig::stored_openai_api_key,
           "OpenAI"),
    Text("openai_model", &AppConfig::openai_model),
    Text("openai_prompt_file", &AppConfig::openai_prompt_file),
    Text("openai_prompt", &AppConfig::openai_prompt),
    Switch("use_gemini_analyzer", &AppConfig::use_gemini_analyzer),
    ApiKey("gemini_api_key", &AppConfig::gemini_api_key, &AppConfig::stored_gemini_api_key,
           "Gemini"),
    Text("gemini_model", &AppConfig::gemini_model),
    Text("gemini_prompt_file", &AppConfig::gemini_prompt_file),
    Text("gemini_prompt", &AppConfig::gemini_prompt),
    Text("user_agent", &AppConfig::user_agent),
    {.key = "max_pages", .kind = Kind::kMaxPages},
    Text("html_templates_dir", &AppConfig::html_templates_dir),
    {.key = "semantic_similarity_threshold",
     .kind = Kind::kThreshold,
     .real = &AppConfig::semantic_similarity_threshold},
    {.key = "semantic_relevance_threshold",
     .kind = Kind::kThreshold,
     .real = &AppConfig::semantic_relevance_threshold},
    Text("semantic_report_path", &AppConfig::semantic_report_path),
    Text("device", &AppConfig::device),
    Text("audit_profile", &AppConfig::audit_profile),
    Switch("enable_semantic_analysis", &AppConfig::enable_semantic_analysis),
    Text("semantic_query", &AppConfig::semantic_query),
    {.key = "query_limit", .kind = Kind::kSigned32, .i32 = &AppConfig::query_limit},
}};

// The keys a text written before the last four were added holds: a session's override of that
// time held all of them.
constexpr size_t kEarlierKeyCount = 37;

// Null for a key that is not in the table.
const ConfigKey* FindKey(std::string_view key) {
  for (const ConfigKey& row : kConfigKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

bool SameValue(const ConfigKey& row, const AppConfig& a, const AppConfig& b) {
  switch (row.kind) {
    case Kind::kText:
    // Only the plain keys are compared; the stored texts play no part in whether two
    // configurations differ.
    case Kind::kApiKey:
      return a.*row.text == b.*row.text;
    case Kind::kSwitch:
      return a.*row.flag == b.*row.flag;
    case Kind::kOutputType:
    case Kind::kUnsigned32:
      return a.*row.u32 == b.*row.u32;
    case Kind::kUnsigned64:
      return a.*row.u64 == b.*row.u64;
    case Kind::kMaxPages:
      return a.max_pages == b.max_pages;
    // Compared exactly, without a tolerance.
    case Kind::kThreshold:
      return a.*row.real == b.*row.real;
    case Kind::kSigned32:
      return a.*row.i32 == b.*row.i32;
  }
  return true;
}

void CopyValue(const ConfigKey& row, const AppConfig& from, AppConfig& to) {
  switch (row.kind) {
    case Kind::kText:
      to.*row.text = from.*row.text;
      return;
    case Kind::kApiKey:
      to.*row.text = from.*row.text;
      // The stored form must travel with the plain key: StoredKeyText falls back on it when the
      // plain key is empty or cannot be encrypted, and would otherwise write the target's old one.
      to.*row.stored = from.*row.stored;
      return;
    case Kind::kSwitch:
      to.*row.flag = from.*row.flag;
      return;
    case Kind::kOutputType:
    case Kind::kUnsigned32:
      to.*row.u32 = from.*row.u32;
      return;
    case Kind::kUnsigned64:
      to.*row.u64 = from.*row.u64;
      return;
    case Kind::kMaxPages:
      to.max_pages = from.max_pages;
      return;
    case Kind::kThreshold:
      to.*row.real = from.*row.real;
      return;
    case Kind::kSigned32:
      to.*row.i32 = from.*row.i32;
      return;
  }
}

void Warn(OutputSink& out, const std::string& message) {
  out.post(OutputMessage{{"Warning: ", kWarningColor}, {message, std::nullopt}});
}

// The protected text to write for one API key.
std::string StoredKeyText(const AppConfig& config, const ConfigKey& row, OutputSink* warnings) {
  const std::string& plain = config.*row.text;
  const StoredApiKey& stored = config.*row.stored;
  // No plain key means either that none is set, which is written as an empty text, or that the
  // stored one could not be decrypted. In the second case the stored text is written back
  // unchanged, so that saving does not destroy it.
  if (plain.empty()) return stored.unreadable ? stored.text : std::string();
  // A plain key is encrypted anew for each writing, even when it has not changed since it was
  // read.
  if (std::optional<std::string> protected_key = ProtectApiKey(plain)) return *protected_key;
  if (warnings != nullptr) {
    Warn(*warnings, "The " + std::string(row.provider) +
                        " API key could not be encrypted (the key file in the configuration "
                        "folder cannot be read or created), so it was not saved" +
                        (stored.text.empty() ? std::string(".\n")
                                             : "; the key stored before stays in its place.\n"));
  }
  // The plain key is not written as a substitute. What remains is the text stored before, or an
  // empty one if there was none; without a warnings sink this happens silently.
  return stored.text;
}

// Six significant digits with trailing zeros dropped. The float nearest to 0.7 is about
// 0.699999988 and is written as "0.7"; 0.1234567 is rounded to "0.123457".
std::string FormatThreshold(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// The value as it stands after the colon: texts and API keys are quoted and escaped, the other
// kinds are bare.
std::string ValueText(const AppConfig& config, const ConfigKey& row, OutputSink* warnings) {
  switch (row.kind) {
    case Kind::kText:
      return '"' + JsonEscape(config.*row.text) + '"';
    case Kind::kApiKey:
      return '"' + JsonEscape(StoredKeyText(config, row, warnings)) + '"';
    case Kind::kSwitch:
      return config.*row.flag ? "true" : "false";
    case Kind::kOutputType:
    case Kind::kUnsigned32:
      return std::to_string(config.*row.u32);
    case Kind::kUnsigned64:
      return std::to_string(config.*row.u64);
    case Kind::kMaxPages:
      // ReadKey takes "null" as unset again, so the absence of a limit survives writing and
      // reading.
      return config.max_pages ? std::to_string(*config.max_pages) : "null";
    case Kind::kThreshold:
      return FormatThreshold(config.*row.real);
    case Kind::kSigned32:
      return std::to_string(config.*row.i32);
  }
  return {};
}

// The conversions of the text's numbers, each failing with the reason the reading reports.
struct Converted {
  std::uint64_t value = 0;
  std::string_view error;  // empty on success
};

// An unsigned decimal number of `bits` bits: leading white space and one sign allowed, the
// digits end at the first other character; a minus sign negates modulo 2^bits.
Converted ToUnsigned(const std::string& raw, int bits, std::string_view invalid,
                     std::string_view out_of_range) {
  size_t at = 0;
  while (at < raw.size() && std::isspace(static_cast<unsigned char>(raw[at]))) ++at;
  bool negative = false;
  if (at < raw.size() && (raw[at] == '+' || raw[at] == '-')) negative = raw[at++] == '-';
  // A digit must follow the sign directly. strtoull would skip blanks and accept a sign of its
  // own, so without this check "+-5" or "- 5" would pass.
  if (at >= raw.size() || !std::isdigit(static_cast<unsigned char>(raw[at]))) {
    return {.error = invalid};
  }
  // strtoull sets errno on overflow but does not clear it on success, so a value left from an
  // earlier call would look like an overflow.
  errno = 0;
  const unsigned long long magnitude = std::strtoull(raw.c_str() + at, nullptr, 10);
  // The 32-bit limit is tested on the magnitude, before the sign is applied: a negated number
  // fills the upper 32 bits and would fail the test.
  if (errno == ERANGE || (bits == 32 && magnitude > 0xFFFFFFFFull)) return {.error = out_of_range};
  // "-1" becomes 2^64 - 1 here, and for 32 bits the mask below cuts it to 4294967295.
  std::uint64_t value = negative ? 0 - static_cast<std::uint64_t>(magnitude) : magnitude;
  if (bits == 32) value &= 0xFFFFFFFFull;
  return {.value = value, .error = {}};
}

// Reads one row's value into the configuration and returns the reason if a number does not
// convert, none otherwise. The reasons are string literals, so the returned view stays valid. A
// missing key arrives as an empty raw value: texts become empty, switches false and the page limit
// unset, while the output type and the other numbers keep what they had.
std::optional<std::string_view> ReadKey(std::string_view text, const ConfigKey& row,
                                        AppConfig& config, OutputSink& out) {
  const std::string raw = FindJsonValue(text, row.key);
  switch (row.kind) {
    case Kind::kText:
      config.*row.text = JsonUnescape(raw);
      return std::nullopt;
    case Kind::kApiKey: {
      const std::string value = JsonUnescape(raw);
      const std::optional<std::string> plain = UnprotectApiKey(value);
      // A key that cannot be decrypted leaves the plain key empty, and the unreadable mark then
      // tells StoredKeyText to write the stored text back.
      config.*row.text = plain.value_or(std::string());
      // Only a text in the protected form is kept as the stored one, so a value in another form is
      // not written back from here.
      config.*row.stored = StoredApiKey{.text = IsProtectedKeyText(value) ? value : std::string(),
                                        .unreadable = !plain.has_value()};
      if (!plain) {
        Warn(out, "The stored " + std::string(row.provider) +
                      " API key could not be decrypted (it was saved with another key file or "
                      "on another system); it stays as stored. Set the key again to replace "
                      "it.\n");
      }
      return std::nullopt;
    }
    case Kind::kSwitch:
      // Exactly "true" switches on; other words, and a missing key, switch off.
      config.*row.flag = raw == "true";
      return std::nullopt;
    case Kind::kOutputType:
      if (!raw.empty()) {
        // An unknown output type is passed over without an error and the earlier one stays.
        if (const std::optional<std::uint32_t> code = ParseOutputType(raw)) config.*row.u32 = *code;
      }
      return std::nullopt;
    case Kind::kUnsigned32:
      if (raw.empty()) return std::nullopt;
      if (const Converted n =
              ToUnsigned(raw, 32, "invalid stoul argument", "stoul argument out of range");
          n.error.empty()) {
        config.*row.u32 = static_cast<std::uint32_t>(n.value);
      } else {
        return n.error;
      }
      return std::nullopt;
    case Kind::kUnsigned64:
    case Kind::kMaxPages: {
      // Tested before the general rule for empty numbers below, which would keep the earlier limit
      // instead of clearing it.
      if (row.kind == Kind::kMaxPages && (raw.empty() || raw == "null")) {
        config.max_pages.reset();
        return std::nullopt;
      }
      if (raw.empty()) return std::nullopt;
      const Converted n =
          ToUnsigned(raw, 64, "invalid stoull argument", "stoull argument out of range");
      if (!n.error.empty()) return n.error;
      if (row.kind == Kind::kMaxPages) {
        config.max_pages = n.value;
      } else {
        config.*row.u64 = n.value;
      }
      return std::nullopt;
    }
    case Kind::kThreshold: {
      if (raw.empty()) return std::nullopt;
      char* end = nullptr;
      errno = 0;
      const float value = std::strtof(raw.c_str(), &end);
      // An end that has not moved means no number was found. Characters after a number are
      // ignored: "0.8x" reads as 0.8.
      if (end == raw.c_str()) return "invalid stof argument";
      if (errno == ERANGE) return "stof argument out of range";
      config.*row.real = value;
      return std::nullopt;
    }
    case Kind::kSigned32: {
      if (raw.empty()) return std::nullopt;
      char* end = nullptr;
      errno = 0;
      const long value = std::strtol(raw.c_str(), &end, 10);
      if (end == raw.c_str()) return "invalid stoi argument";
      // A long has 32 bits on some platforms and 64 on others. Overflow of the narrow one shows in
      // errno, a value too large for the field in the wide one shows in the comparison.
      if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        return "stoi argument out of range";
      }
      config.*row.i32 = static_cast<std::int32_t>(value);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The quotes and the colon are part of the search, so "openai_prompt" is not found in
// "openai_prompt_file". The colon must follow the quote directly. FindJsonValue searches for the
// same pattern, and the two must stay alike. In a text written here the quotes inside values are
// escaped, so a value cannot be mistaken for a key.
bool HoldsKey(std::string_view text, std::string_view key) {
  return text.find('"' + std::string(key) + "\":") != std::string_view::npos;
}

// Reads the rows that `wanted` admits, in the writer's order, stopping at the first number that
// does not convert.
bool ReadRows(std::string_view text, AppConfig& config, OutputSink& out,
              const std::function<bool(const ConfigKey&)>& wanted) {
  for (const ConfigKey& row : kConfigKeys) {
    if (!wanted(row)) continue;
    if (const std::optional<std::string_view> error = ReadKey(text, row, config, out)) {
      out.post(
          OutputMessage{{"Error: ", kErrorColor},
                        {"Failed to parse JSON: " + std::string(*error) + "\n\n", std::nullopt}});
      // Rows read before this one keep their new values; nothing is rolled back.
      return false;
    }
  }
  return true;
}

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string WriteConfigJson(const AppConfig& config, OutputSink* warnings) {
  ConfigKeySet all;
  for (const ConfigKey& row : kConfigKeys) all.emplace(row.key);
  return WriteConfigKeys(config, all, warnings);
}

// Admits missing keys too, so a text that holds only a few keys also empties the texts and clears
// the switches it does not mention. ReadPresentConfigKeys is the one for partial texts.
bool ReadConfigJson(std::string_view text, AppConfig& config, OutputSink& out) {
  return ReadRows(text, config, out, [](const ConfigKey&) { return true; });
}

// Writes the chosen keys in table order, whatever the order of the set. Keys unknown to the table
// are skipped, and an empty set gives just the two braces.
std::string WriteConfigKeys(const AppConfig& config, const ConfigKeySet& keys,
                            OutputSink* warnings) {
  std::vector<const ConfigKey*> rows;
  for (const ConfigKey& row : kConfigKeys) {
    if (keys.contains(row.key)) rows.push_back(&row);
  }
  std::string text = "{\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    text += "  \"";
    text += rows[i]->key;
    text += "\": ";
    text += ValueText(config, *rows[i], warnings);
    // The comma goes between rows only, since JSON allows none after the last; this is why the
    // rows are collected first.
    text += i + 1 < rows.size() ? ",\n" : "\n";
  }
  text += "}\n";
  return text;
}

// Keys missing from the text keep their values in the configuration, which lets a partial text be
// laid over a complete one.
bool ReadPresentConfigKeys(std::string_view text, AppConfig& config, OutputSink& out) {
  return ReadRows(text, config, out,
                  [text](const ConfigKey& row) { return HoldsKey(text, row.key); });
}

ConfigKeySet ConfigKeysIn(std::string_view text) {
  ConfigKeySet keys;
  for (const ConfigKey& row : kConfigKeys) {
    if (HoldsKey(text, row.key)) keys.emplace(row.key);
  }
  return keys;
}

// Relies on the earlier keys being the first 37 rows, "url" to "device". A row inserted among them
// would push "device" out of the count and demand a key that older texts lack, so new rows belong
// after them.
bool HoldsEveryEarlierKey(std::string_view text) {
  for (size_t i = 0; i < kEarlierKeyCount; ++i) {
    if (!HoldsKey(text, kConfigKeys[i].key)) return false;
  }
  return true;
}

std::vector<std::string> DifferingConfigKeys(const AppConfig& a, const AppConfig& b) {
  std::vector<std::string> keys;
  for (const ConfigKey& row : kConfigKeys) {
    if (!SameValue(row, a, b)) keys.emplace_back(row.key);
  }
  return keys;
}

// An unknown key changes nothing.
void CopyConfigValue(std::string_view key, const AppConfig& from, AppConfig& to) {
  if (const ConfigKey* row = FindKey(key)) CopyValue(*row, from, to);
}

// Returns a quoted value without its quotes but still escaped, and a bare one trimmed. The result
// does not tell a missing key from an empty value.
std::string FindJsonValue(std::string_view text, std::string_view key) {
  const std::string needle = '"' + std::string(key) + "\":";
  const size_t found = text.find(needle);
  if (found == std::string_view::npos) return {};
  size_t at = found + needle.size();
  while (at < text.size() && IsLineBlank(text[at])) ++at;
  if (at >= text.size()) return {};
  if (text[at] == '"') {
    const size_t begin = at + 1;
    size_t end = begin;
    while (end < text.size()) {
      if (text[end] == '"') {
        // A quote ends the value only after an even number of backslashes. In a\"b there is one,
        // so the quote belongs to the text; in a\\" there are two, an escaped backslash, and the
        // quote closes the value.
        size_t backslashes = 0;
        while (end - backslashes > begin && text[end - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) break;
      }
      ++end;
    }
    // Without a closing quote the value runs to the end of the text.
    return std::string(text.substr(begin, end - begin));
  }
  // A bare value ends at a comma, a closing brace or the line's end, whichever comes first, so the
  // last value of an object needs no comma.
  const size_t end = text.find_first_of(",}\n", at);
  return Trim(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

std::string JsonEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\b':
        escaped += "\\b";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\f':
        escaped += "\\f";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
          escaped += code;
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string JsonUnescape(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A single backslash at the very end has nothing to escape and is copied.
    if (text[i] != '\\' || i + 1 >= text.size()) {
      plain += text[i];
      continue;
    }
    char replacement = 0;
    switch (text[i + 1]) {
      case '"':
        replacement = '"';
        break;
      case '/':
        replacement = '/';
        break;
      case '\\':
        replacement = '\\';
        break;
      case 'b':
        replacement = '\b';
        break;
      case 'f':
        replacement = '\f';
        break;
      case 'n':
        replacement = '\n';
        break;
      case 'r':
        replacement = '\r';
        break;
      case 't':
        replacement = '\t';
        break;
      default:
        // An escape not listed keeps its backslash, and the next round adds the character after
        // it, so \x stays \x.
        plain += '\\';
        continue;
    }
    plain += replacement;
    // Steps over the escaped character, so that an escaped backslash followed by "n" gives a
    // backslash and an "n" and not a line break.
    ++i;
  }
  return plain;
}

}  // namespace tarvelin::gui
