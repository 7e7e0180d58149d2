// Free text typed into the console: requests for the library's interpreter and questions for
// its metrics engine. Both replies are read as the library writes them: the interpreter's
// record names its intents in snake case ("set_crawl_url", "export_results", ...), gives each
// suggested argument as one text ("--option value" or a flag alone) and its rationale as a
// list of lines.
#include <array>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/command_processor.h"
#include "core/output_type.h"
#include "core/text_helpers.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

// An intent is compared as exact text. One that is neither of these two starts no crawl or export;
// its arguments are only set as options.
constexpr std::string_view kCrawlIntent = "set_crawl_url";
constexpr std::string_view kExportIntent = "export_results";

// Options that name the request's target or action rather than a setting: the crawl target,
// the export's output type, the provider choice and the export action itself.
constexpr std::array<std::string_view, 6> kSkippedOptions = {
    "url", "format", "output-type", "ai-provider", "provider", "generate-output"};

// One suggested argument: the option as written and its value; a flag alone switches its
// setting on.
struct SuggestedArgument {
  // Keeps its dashes: OptionName strips them to find a setting, while ArgumentValue compares the
  // text with them.
  std::string option;
  std::string value;
};

// Cuts at the first blank only, so the value may hold blanks itself: "--name My Bot" gives
// "--name" and "My Bot", and "--name" alone gives "true".
SuggestedArgument SplitArgument(const std::string& text) {
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return {text, "true"};
  return {text.substr(0, blank), text.substr(blank + 1)};
}

// Lenient where Member is strict: a missing or non-list member gives no arguments and an entry
// that is not text is passed over, so neither makes the record unreadable.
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
    // Becomes "url" so that the skip list below drops it: the crawl's address is read from the
    // arguments by RunNaturalLanguageCommand, not set as an option.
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
  // The arguments' order decides, not that of `options`: with "--url a" before
  // "--url-to-begin-crawl b" the answer is "a", whichever option is listed first.
  for (const SuggestedArgument& argument : arguments) {
    for (std::string_view option : options) {
      if (argument.option == option) return argument.value;
    }
  }
  return std::nullopt;
}

// A member read with its default when absent; another JSON type throws the type error.
template <typename T>
T Member(const Json& reply, const char* key, T fallback) {
  const auto found = reply.find(key);
  // A member that is present but null is not absent: get<T> throws on it instead of taking the
  // fallback.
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

struct InterpretedCommand {
  std::string intent;
  std::string band;
  bool requires_confirmation = false;
  std::string note;
  std::string rationale;
  bool conflict = false;
  std::vector<SuggestedArgument> arguments;
  std::optional<std::string> url;
};

// A wrong type in the rationale or in a member read through Member throws, and the caller then
// treats the line as a question; unusable arguments or an unusable url are just left out.
InterpretedCommand ReadInterpretedCommand(const Json& reply) {
  // find on a JSON list or number finds nothing rather than failing, so without this check such a
  // reply would pass as a record of defaults.
  if (!reply.is_object()) throw Json::type_error::create(302, "reply is not an object", &reply);
  InterpretedCommand command;
  command.intent = Member<std::string>(reply, "intent", "unknown");
  // "low" as the default sends a reply without a band to the metrics engine as a question rather
  // than letting it change settings.
  command.band = Member<std::string>(reply, "confidence_band", "low");
  command.requires_confirmation = Member<bool>(reply, "requires_confirmation", false);
  command.note = Member<std::string>(reply, "note", "");
  command.rationale = RationaleText(reply);
  const auto conflict = reply.find("conflict");
  // Presence decides, not content: null counts as no conflict, like a missing member.
  command.conflict = conflict != reply.end() && !conflict->is_null();
  command.arguments = SuggestedArguments(reply);
  const auto extracted = reply.find("extracted");
  if (extracted != reply.end() && extracted->is_object()) {
    const auto url = extracted->find("url");
    if (url != extracted->end() && url->is_string()) command.url = url->get<std::string>();
  }
  return command;
}

std::string Compact(const Json& value) {
  // An indent of -1 keeps the JSON on one line; the replace handler substitutes invalid UTF-8,
  // where the default would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// Reads the line as a request and carries it out, or hands it to RunNaturalLanguageQuery when the
// interpreter is absent, gives nothing readable or is not confident enough. Options are set first,
// then the crawl or export runs. A conflicting reading does neither.
void CommandProcessor::RunNaturalLanguageCommand(const std::string& line) {
  auto interpret =
      lookup_as<decltype(::interpret_nl_command_ffi)>(library_, "interpret_nl_command_ffi");
  // free_string is looked up before the call, since a reply could not be released without it.
  if (interpret == nullptr || library_.lookup("free_string") == nullptr) {
    RunNaturalLanguageQuery(line, false);
    return;
  }
  char* raw_reply = interpret(line.c_str());
  if (raw_reply == nullptr) {
    RunNaturalLanguageQuery(line, false);
    return;
  }
  const std::string reply = TakeLibraryText(library_, raw_reply);

  InterpretedCommand command;
  try {
    command = ReadInterpretedCommand(Json::parse(reply));
  } catch (const Json::exception&) {
    // Text that is not JSON and a member of the wrong type both end here; nothing has been printed
    // or set yet, so the line can still go out as a question.
    RunNaturalLanguageQuery(line, false);
    return;
  }

  // Tested before the band, so a conflict is reported even at low confidence, and before the loop
  // below, so no option of either intent is set.
  if (command.conflict) {
    PrintColored("Ambiguous: ", kExampleColor);
    Print("Multiple intents detected. ");
    if (!command.note.empty()) Print(command.note);
    Print("\nPlease be more specific or use an explicit command.\n\n");
    return;
  }
  if (command.band != "high" && command.band != "medium") {
    RunNaturalLanguageQuery(line, false);
    return;
  }

  PrintColored("Interpreted: ", kHeadingColor);
  Print("intent \"");
  PrintColored(command.intent, kExampleColor);
  Print("\" (");
  PrintColored(command.band, command.band == "high" ? kCommandColor : kWarningColor);
  Print(" confidence)\n");
  if (!command.note.empty()) {
    PrintColored("Note: ", kHeadingColor);
    Print(command.note);
    Print("\n");
  }
  if (command.requires_confirmation) {
    PrintColored("Warning: ", kExampleColor);
    Print("This action may write or modify files.");
    if (!command.rationale.empty()) Print(" " + command.rationale);
    Print("\n");
  }

  bool applied = false;
  // Runs before the crawl or export below, so the request's options are handed over before either
  // starts: "--threads 8" reaches SetOption as "concurrent-requests" and "8".
  for (const SuggestedArgument& argument : command.arguments) {
    if (const std::optional<std::string> option = OptionName(argument.option, command.intent)) {
      SetOption(*option, argument.value);
      applied = true;
    }
  }

  if (command.intent == kCrawlIntent) {
    std::optional<std::string> url = command.url;
    if (!url) url = ArgumentValue(command.arguments, {"--url-to-begin-crawl", "--url", "url"});
    if (url) {
      if (url->find("://") == std::string::npos) url = "https://" + *url;
      CrawlUrl(*url);
    } else if (!effective_config_.url.empty()) {
      PrintColored("Running crawl with configured URL\n", kHeadingColor);
      CrawlUrl(effective_config_.url);
    } else {
      PrintColored("Error: ", kErrorColor);
      Print("No URL found in command. Use: crawl <url>\n\n");
    }
  } else if (command.intent == kExportIntent) {
    // Spelled with and without dashes because ArgumentValue compares as written. OptionName skips
    // these names, so the loop above has not set the type as an option; it is passed to this
    // export directly.
    const std::optional<std::string> type =
        ArgumentValue(command.arguments, {"--format", "--output-type", "format", "output-type"});
    ExportCrawl({}, type ? *type : OutputTypeName(effective_config_.output_type));
  } else if (!applied) {
    PrintColored("Note: ", kHeadingColor);
    Print("Intent recognized but no specific changes to apply.\n\n");
  }
}

// Puts `question` to the metrics engine for one crawl and prints the answer. The exports, the
// database path and the crawl are settled in that order before the call, and the first one lacking
// ends the method. `explain` asks for an explanation, which only the export with options can give.
void CommandProcessor::RunNaturalLanguageQuery(const std::string& question, bool explain) {
  const bool has_free = library_.lookup("free_string") != nullptr;
  auto query =
      lookup_as<decltype(::query_crawl_metrics_nl_ffi)>(library_, "query_crawl_metrics_nl_ffi");
  auto query_with_options = lookup_as<decltype(::query_crawl_metrics_nl_ffi_with_options)>(
      library_, "query_crawl_metrics_nl_ffi_with_options");
  // One of the two query exports is enough, but free_string is required. The message speaks of an
  // unknown command because console text that could not be read as a request also ends up here.
  if (!has_free || (query == nullptr && query_with_options == nullptr)) {
    PrintColored("Error: ", kErrorColor);
    Print("Unknown command '");
    Print(question);
    Print("'\n");
    Print("Type ");
    PrintColored("help", kCommandColor);
    Print(" for a list of available commands\n\n");
    return;
  }

  const std::string database_path = GetDatabasePath();
  if (database_path.empty()) {
    PrintColored("Error: ", kErrorColor);
    Print("No output directory configured. Cannot query crawl data.\n");
    Print("Use ");
    PrintColored("set output-dir", kCommandColor);
    Print(" to set your output directory, then run a crawl.\n\n");
    return;
  }
  // The crawl of the active session, else the latest that stored a page.
  const std::optional<std::string> chosen =
      CrawlForCommand("Cannot choose the crawl to ask about.\n");
  if (!chosen) return;
  const std::string& session_id = *chosen;

  PrintColored("Querying: ", kHeadingColor);
  Print(question);
  Print("\n");
  // An empty id is not an error here: the Session line is left out and the id is passed to the
  // query as it is.
  if (!session_id.empty()) {
    Print("Session: ");
    PrintColored(session_id, kExampleColor);
    Print("\n");
  }
  Print("\n");

  char* raw_reply = nullptr;
  if (explain && query_with_options != nullptr) {
    raw_reply = query_with_options(database_path.c_str(), session_id.c_str(), question.c_str(), 1);
  } else if (query != nullptr) {
    // Clears the flag when an explanation was asked for but only the plain export exists, so the
    // explain section below is not printed.
    explain = false;
    raw_reply = query(database_path.c_str(), session_id.c_str(), question.c_str());
  }
  if (raw_reply == nullptr) {
    PrintColored("Error: ", kErrorColor);
    Print("Query returned no result. Ensure a crawl has been completed.\n\n");
    return;
  }
  const std::string reply = TakeLibraryText(library_, raw_reply);

  // The lines are gathered first, so an answer that cannot be read prints none of them.
  std::vector<std::pair<std::string, std::optional<ColorRef>>> lines;
  try {
    const Json answer = Json::parse(reply);
    if (answer.is_object()) {
      const auto add = [&lines](std::string text, std::optional<ColorRef> color = std::nullopt) {
        lines.emplace_back(std::move(text), color);
      };
      if (const auto value = answer.find("value"); value != answer.end() && !value->is_null()) {
        add("  ");
        // get returns a text without the quotes dump would add: the JSON text "ok" prints as ok,
        // the number 12 as 12.
        add(value->is_string() ? value->get<std::string>() : Compact(*value), kCommandColor);
        add("\n");
      }
      if (const auto metric = answer.find("metric");
          metric != answer.end() && metric->is_string() && !metric->get<std::string>().empty()) {
        add("  Metric: " + metric->get<std::string>() + "\n");
      }
      if (const auto filters = answer.find("filters");
          filters != answer.end() && !filters->is_null() &&
          !(filters->is_object() && filters->empty())) {
        add("  Filters: " + Compact(*filters) + "\n");
      }
      if (const auto context = answer.find("context");
          context != answer.end() && context->is_object()) {
        const bool enabled = Member<bool>(*context, "enabled", false);
        add(std::string("  Context memory: ") + (enabled ? "enabled" : "disabled") + "\n");
        const auto applied = context->find("applied");
        if (applied != context->end() && applied->is_array() && !applied->empty()) {
          add("  Carry-over: " + Compact(*applied) + "\n");
        }
      }
      if (const auto retrieval = answer.find("retrieval");
          retrieval != answer.end() && !retrieval->is_null()) {
        add("  Retrieval: " + Compact(*retrieval) + "\n");
      }
      if (const auto details = answer.find("explain");
          explain && details != answer.end() && !details->is_null()) {
        add("\nExplain:\n", kHeadingColor);
        add(details->dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
      }
    }
  } catch (const Json::exception&) {
    // Covers a reply that is not JSON and a member of an unexpected type; the gathered lines are
    // dropped and the reply is shown as it came.
    PrintColored("Result:\n", kHeadingColor);
    Print("  " + reply + "\n\n");
    return;
  }
  PrintColored("Result:\n", kHeadingColor);
  for (const auto& [text, color] : lines) {
    if (color) {
      PrintColored(text, *color);
    } else {
      Print(text);
    }
  }
  Print("\n");
}

void CommandProcessor::CrawlUrl(const std::string& url) {
  // No scheme is added here: a caller that wants one puts it in front, as
  // RunNaturalLanguageCommand does.
  if (url.empty()) {
    Print("Error: No URL provided\n");
    return;
  }
  StartCrawlOf(url);
}

}  // namespace tarvelin::gui
