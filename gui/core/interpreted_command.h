// The record of the library's natural-language interpreter, read as the library writes it: it
// names its intents in snake case ("set_crawl_url", "export_results", ...), gives each
// suggested argument as one text ("--option value" or a flag alone) and its rationale as a list
// of lines.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/request_kind.h"

namespace tarvelin::gui {

inline constexpr std::string_view kCrawlIntent = "set_crawl_url";
inline constexpr std::string_view kPerformanceIntent = "set_performance";
inline constexpr std::string_view kAiModelIntent = "set_ai_model";
inline constexpr std::string_view kSafetyIntent = "set_safety_flags";
inline constexpr std::string_view kOutputFormatIntent = "set_output_format";
inline constexpr std::string_view kExportIntent = "export_results";
inline constexpr std::string_view kQuestionIntent = "query_metrics";

// One suggested argument: the option as written and its value; a flag alone switches its
// setting on.
struct SuggestedArgument {
  std::string option;
  std::string value;  // "true" for a flag alone
  bool flag = false;  // given without a value
};

// What the interpreter made of a line.
struct InterpretedCommand {
  std::string intent;
  std::string band;
  bool requires_confirmation = false;
  std::string note;
  std::string rationale;
  bool conflict = false;
  std::vector<SuggestedArgument> arguments;
  std::optional<std::string> url;
  std::optional<std::string> unit;  // of a performance value, when the request gave one
  // The sample request a reading by resemblance matched; none for a reading by cue words.
  std::optional<std::string> best_anchor;
};

// The record in `reply`; throws nlohmann::json's type error when it is not an object or a
// member has another type than the record's.
InterpretedCommand ReadInterpretedCommand(const nlohmann::json& reply);

// The set option an argument stands for; none for arguments that are not applied as options.
std::optional<std::string> OptionName(const std::string& option, std::string_view intent);

// The value of the first argument whose option is one of `options`, compared as written.
std::optional<std::string> ArgumentValue(const std::vector<SuggestedArgument>& arguments,
                                         std::initializer_list<std::string_view> options);

// The kind of request a reading is, by its intent and, for a performance reading, by the setting
// it changes; none for a question and for an intent the console does not carry out.
std::optional<RequestKind> RequestKindOf(const InterpretedCommand& command);

// The values a reading sets, as it would set them: the options' values (a flag's aside) and the
// output type.
std::vector<std::string> SetValues(const InterpretedCommand& command);

// The address a crawl reading would crawl, as the interpreter writes it: its extracted url, else
// its url argument; none for a reading of another intent. It may be a stand-in: the interpreter
// gives one to a crawl request that names no address.
std::optional<std::string> CrawlAddress(const InterpretedCommand& command);

}  // namespace tarvelin::gui
