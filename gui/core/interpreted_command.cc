#include "core/interpreted_command.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

// Options that name the request's target or action rather than a setting: the crawl target,
// the export's output type, the provider choice and the export action itself.
constexpr std::array<std::string_view, 6> kSkippedOptions = {
    "url", "format", "output-type", "ai-provider", "provider", "generate-output"};

SuggestedArgument SplitArgument(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return {text, "true", true};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

std::vector<SuggestedArgument> SuggestedArguments(const Json& reply) {
  std::vector<SuggestedArgument> arguments;
  const auto found = reply.find("suggested_cli_args");
  if (found == reply.end() || !found->is_array()) return arguments;
  for (const Json& entry : *found) {
    if (entry.is_string()) arguments.push_back(SplitArgument(entry.get<std::string>()));
  }
  return arguments;
}

std::string WithoutLeadingDashes(const std::string& option) {
  if (option.size() > 2 && option.starts_with("--")) return option.substr(2);
  if (option.size() > 1 && option.starts_with('-')) return option.substr(1);
  return option;
}

bool IsProviderSwitch(std::string_view name) {
  return name.starts_with("use-") && name.ends_with("-analyzer");
}

// A member read with its default when absent; another JSON type throws the type error.
template <typename T>
T Member(const Json& reply, const char* key, T fallback) {
  const auto found = reply.find(key);
  return found == reply.end() ? fallback : found->get<T>();
}

// The rationale lines joined as the interpreter joins them in its note; absent is empty, any
// other type than a list of texts throws the type error.
std::string RationaleText(const Json& reply) {
  const auto found = reply.find("rationale");
  if (found == reply.end()) return {};
  std::string text;
  for (const Json& line : found->get<std::vector<Json>>()) {
    if (!text.empty()) text += "; ";
    text += line.get<std::string>();
  }
  return text;
}

}  // namespace

// The set option an argument stands for; none for arguments that are not applied as options.
std::optional<std::string> OptionName(const std::string& option, std::string_view intent) {
  std::string name = WithoutLeadingDashes(option);
  if (name == "threads") {
    name = "concurrent-requests";
  } else if (name == "sitemap") {
    name = "is-sitemap";
  } else if (name == "external-links") {
    name = "disable-external-links";
  } else if (name == "profile") {
    name = "audit-profile";
  } else if (name == "output" && intent == kExportIntent) {
    name = "output-dir";
  } else if (name == "url-to-begin-crawl") {
    name = "url";
  }
  // A provider is switched on by setting its key; its switch alone names the provider choice.
  if (IsProviderSwitch(name)) return std::nullopt;
  for (std::string_view skipped : kSkippedOptions) {
    if (name == skipped) return std::nullopt;
  }
  return name;
}

// The value of the first argument whose option is one of `options`, compared as written.
std::optional<std::string> ArgumentValue(const std::vector<SuggestedArgument>& arguments,
                                         std::initializer_list<std::string_view> options) {
  for (const SuggestedArgument& argument : arguments) {
    for (std::string_view option : options) {
      if (argument.option == option) return argument.value;
    }
  }
  return std::nullopt;
}

std::optional<RequestKind> RequestKindOf(const InterpretedCommand& command) {
  const std::string_view intent = command.intent;
  if (intent == kCrawlIntent) return RequestKind::kCrawl;
  if (intent == kAiModelIntent) return RequestKind::kAiModel;
  if (intent == kSafetyIntent) return RequestKind::kSafety;
  if (intent == kOutputFormatIntent) return RequestKind::kOutputFormat;
  if (intent == kExportIntent) return RequestKind::kExport;
  if (intent != kPerformanceIntent) return std::nullopt;
  const bool paces = std::ranges::any_of(command.arguments, [&](const SuggestedArgument& argument) {
    return OptionName(argument.option, intent) == "rate-limit";
  });
  return paces ? RequestKind::kPacing : RequestKind::kSpeed;
}

std::vector<std::string> SetValues(const InterpretedCommand& command) {
  std::vector<std::string> values;
  for (const SuggestedArgument& argument : command.arguments) {
    if (!argument.flag && OptionName(argument.option, command.intent)) {
      values.push_back(argument.value);
    }
  }
  if (auto type = ArgumentValue(command.arguments, {"--output-type", "--format"})) {
    values.push_back(std::move(*type));
  }
  return values;
}

std::optional<std::string> CrawlAddress(const InterpretedCommand& command) {
  if (command.intent != kCrawlIntent) return std::nullopt;
  if (command.url) return command.url;
  return ArgumentValue(command.arguments, {"--url-to-begin-crawl", "--url", "url"});
}

InterpretedCommand ReadInterpretedCommand(const Json& reply) {
  if (!reply.is_object()) throw Json::type_error::create(302, "reply is not an object", &reply);
  InterpretedCommand command;
  command.intent = Member<std::string>(reply, "intent", "unknown");
  command.band = Member<std::string>(reply, "confidence_band", "low");
  command.requires_confirmation = Member<bool>(reply, "requires_confirmation", false);
  command.note = Member<std::string>(reply, "note", "");
  command.rationale = RationaleText(reply);
  const auto conflict = reply.find("conflict");
  command.conflict = conflict != reply.end() && !conflict->is_null();
  command.arguments = SuggestedArguments(reply);
  const auto anchor = reply.find("best_anchor");
  if (anchor != reply.end() && anchor->is_string())
    command.best_anchor = anchor->get<std::string>();
  const auto extracted = reply.find("extracted");
  if (extracted != reply.end() && extracted->is_object()) {
    const auto url = extracted->find("url");
    if (url != extracted->end() && url->is_string()) command.url = url->get<std::string>();
    const auto unit = extracted->find("unit");
    if (unit != extracted->end() && unit->is_string()) command.unit = unit->get<std::string>();
  }
  return command;
}

}  // namespace tarvelin::gui
