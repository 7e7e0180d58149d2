#include "core/natural_language_commands.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/command_arguments.h"
#include "core/home_folder_path.h"
#include "core/interpreted_command.h"
#include "core/output_type.h"
#include "core/request_command.h"
#include "core/request_words.h"
#include "core/retrieval_note.h"
#include "core/shown_text.h"
#include "tarvelin_lib.h"

namespace tarvelin::gui {

namespace {

using Json = nlohmann::json;

std::string Compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool IsMilliseconds(std::string_view unit) {
  return unit == "ms" || unit == "msec" || unit == "millisecond" || unit == "milliseconds";
}

// The values a reading sets, with the output type an export reading takes from the line and
// the address a crawl reading takes from it. The interpreter fills in an address of its own for
// a crawl that names none; only the one the line types is a value, so that the words a request
// is judged by are those it would act on.
std::vector<std::string> RequestValues(const InterpretedCommand& command, const std::string& line,
                                       const std::optional<std::uint32_t>& export_type) {
  std::vector<std::string> values = SetValues(command);
  if (export_type) values.push_back(OutputTypeName(*export_type));
  if (std::optional<std::string> address = TypedCrawlAddress(command, line)) {
    values.push_back(std::move(*address));
  }
  return values;
}

// Whether the line is a request by its own words, whatever the console makes of it: it holds no
// question mark, does not open as a question, does not refuse (by a negation or a verb that
// refuses or undoes) and names a request of the reading's kind. Only such a line is told that it
// was not carried out, and which command would do it; any other is a question, however the
// interpreter read it, and a line that refuses a request is never told how to make it.
bool IsRequestByItsWords(const std::string& line, const InterpretedCommand& command,
                         const std::optional<std::uint32_t>& export_type) {
  const std::optional<RequestKind> kind = RequestKindOf(command);
  return kind && !HoldsQuestionMark(line) && !OpensAsQuestion(line) && !HoldsNegation(line) &&
         !HoldsRefusal(line) &&
         NamesRequest(line, *kind, RequestValues(command, line, export_type));
}

// Whether setting what a confident reading of `line` suggests does what its words say. The
// interpreter reads by resemblance to its sample requests, so any line near enough in meaning to
// a sample gets that sample's reading, whatever else its words say: a request that negates
// resembles the sample it negates ("do not stay on this site"), one that refuses or asks resembles
// the sample it refuses or asks about, and one about speed may resemble a crawl sample. The
// reading fills in values the request does not give ("make it faster" reads as 20 requests, a
// request that resembles a safety sample switches its flag on, one that resembles an
// output-format sample names JSON); it sets a number given in seconds or percent as a count or as
// milliseconds, and one given as a proportion ("10% quicker", "a factor of 4") or as an amount to
// add ("8 more workers") as the whole value. So a reading is acted on only when every word of the
// line is one its kind of request is written with, and every value it sets is typed.
bool SetsAsWorded(const std::string& line, const InterpretedCommand& command,
                  const std::optional<std::uint32_t>& export_type) {
  const std::optional<RequestKind> kind = RequestKindOf(command);
  if (!kind || HoldsNegation(line) || HoldsQuestionMark(line)) return false;
  const std::vector<std::string> values = RequestValues(command, line, export_type);
  if (!NamesRequest(line, *kind, values) ||
      !IsWithinRequestWords(line, *kind, command.best_anchor.value_or(""), values)) {
    return false;
  }
  if (const std::optional<std::string> type =
          ArgumentValue(command.arguments, {"--output-type", "--format"})) {
    const std::optional<std::uint32_t> named = NamedOutputType(line);
    if (!named || OutputTypeName(*named) != *type) return false;
  }
  for (const SuggestedArgument& argument : command.arguments) {
    if (!OptionName(argument.option, command.intent)) continue;
    // A flag's value is the interpreter's, never typed: only the sample's own wording asks it.
    if (argument.flag) {
      if (!command.best_anchor || !IsWordedAs(line, *command.best_anchor)) return false;
    } else if (!HoldsValue(line, argument.value)) {
      return false;
    }
  }
  return !command.unit || IsMilliseconds(*command.unit);
}

// The settings a reading would change, by name.
std::vector<std::string> SetOptions(const InterpretedCommand& command) {
  std::vector<std::string> options;
  for (const SuggestedArgument& argument : command.arguments) {
    if (std::optional<std::string> option = OptionName(argument.option, command.intent)) {
      options.push_back(std::move(*option));
    }
  }
  std::ranges::sort(options);
  return options;
}

}  // namespace

std::optional<InterpretedCommand> NaturalLanguageCommands::Interpret(const std::string& line) {
  auto interpret =
      lookup_as<decltype(::interpret_nl_command_ffi)>(library_, "interpret_nl_command_ffi");
  if (interpret == nullptr || library_.lookup("free_string") == nullptr) return std::nullopt;
  char* raw_reply = interpret(line.c_str());
  if (raw_reply == nullptr) return std::nullopt;
  const std::string reply = TakeLibraryText(library_, raw_reply);
  try {
    return ReadInterpretedCommand(Json::parse(reply));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// A reading by resemblance fills its values from the request's own words, not from the sample
// it resembles, so the two can name different settings: a request that matches "turn on spa
// mode" without saying "spa" gets the safety reading's default, external links off. It is acted
// on only when it changes the settings that the sample itself would.
bool NaturalLanguageCommands::SetsWhatItsSampleSets(const InterpretedCommand& command) {
  if (!command.best_anchor) return true;
  const std::optional<InterpretedCommand> sample = Interpret(*command.best_anchor);
  return sample && SetOptions(*sample) == SetOptions(command);
}

void NaturalLanguageCommands::RunCommand(const std::string& line) {
  // The line as the screen shows it goes to the interpreter, the metrics engine and every rule
  // below alike, so that none takes a number the user sees joined to its sign or "%" for one
  // standing alone, nor one word for two.
  const std::optional<InterpretedCommand> read = Interpret(line);
  if (!read) {
    RunQuery(line, false);
    return;
  }
  const InterpretedCommand& command = *read;

  if (command.conflict) {
    ConsoleMessage ambiguous;
    ambiguous.colored("Ambiguous: ", kExampleColor).plain("Multiple intents detected. ");
    if (!command.note.empty()) ambiguous.plain(command.note);
    printer_.print(ambiguous.plain("\nPlease be more specific or use an explicit command.\n\n"));
    return;
  }
  // A line the interpreter reads as a question about the crawl, or without confidence, is
  // asked as one.
  if ((command.band != "high" && command.band != "medium") || command.intent == kQuestionIntent) {
    RunQuery(line, false);
    return;
  }
  // An export reading carries no output type: the line must name the one to write.
  std::optional<std::uint32_t> export_type;
  if (command.intent == kExportIntent) export_type = NamedOutputType(line);
  // A request that acting on would go beyond or against its words is asked too, after a line that
  // says so and names the command that would do it.
  if (!SetsAsWorded(line, command, export_type) ||
      (command.intent == kExportIntent && !export_type) || !SetsWhatItsSampleSets(command)) {
    if (IsRequestByItsWords(line, command, export_type)) PrintNotCarriedOut(command, line);
    RunQuery(line, false);
    return;
  }

  ConsoleMessage interpreted;
  interpreted.headed("Interpreted: ", "intent \"")
      .colored(command.intent, kExampleColor)
      .plain("\" (")
      .colored(command.band, command.band == "high" ? kCommandColor : kWarningColor)
      .plain(" confidence)\n");
  if (!command.note.empty()) interpreted.note(command.note).plain("\n");
  if (command.requires_confirmation) {
    interpreted.warning("This action may write or modify files.");
    if (!command.rationale.empty()) interpreted.plain(" " + command.rationale);
    interpreted.plain("\n");
  }
  printer_.print(interpreted);

  bool applied = false;
  for (const SuggestedArgument& argument : command.arguments) {
    if (const std::optional<std::string> option = OptionName(argument.option, command.intent)) {
      config_commands_.SetOption(*option, argument.value);
      applied = true;
    }
  }

  if (command.intent == kCrawlIntent) {
    if (const std::optional<std::string> url = TypedCrawlUrl(command, line)) {
      CrawlUrl(*url);
    } else if (!config_.effective().url.empty()) {
      printer_.colored("Running crawl with configured URL\n", kHeadingColor);
      CrawlUrl(config_.effective().url);
    } else {
      printer_.error("No URL found in command. Use: crawl <url>\n\n");
    }
  } else if (command.intent == kExportIntent) {
    stored_crawl_commands_.Export({}, OutputTypeName(*export_type));
  } else if (!applied) {
    printer_.note("Intent recognized but no specific changes to apply.\n\n");
  }
}

void NaturalLanguageCommands::RunQuery(const std::string& question, bool explain) {
  const bool has_free = library_.lookup("free_string") != nullptr;
  auto query =
      lookup_as<decltype(::query_crawl_metrics_nl_ffi)>(library_, "query_crawl_metrics_nl_ffi");
  auto query_with_options = lookup_as<decltype(::query_crawl_metrics_nl_ffi_with_options)>(
      library_, "query_crawl_metrics_nl_ffi_with_options");
  if (!has_free || (query == nullptr && query_with_options == nullptr)) {
    printer_.print(
        ConsoleMessage().error("Unknown command '").plain(question).plain("'\n").help_hint());
    return;
  }

  if (const UsablePath folder = crawls_.OutputFolder(); !folder.usable()) {
    printer_.print(
        ConsoleMessage().error("Cannot query crawl data.\n").plain(folder.refusal + "\n\n"));
    return;
  }
  const std::string database_path = crawls_.DatabasePath();
  if (database_path.empty()) {
    printer_.print(ConsoleMessage()
                       .error("No output directory configured. Cannot query crawl data.\n")
                       .plain("Use ")
                       .command("set output-dir")
                       .plain(" to set your output directory, then run a crawl.\n\n"));
    return;
  }
  // The crawl of the active session, else the latest that stored a page.
  const std::optional<std::string> chosen =
      crawls_.CrawlForCommand("Cannot choose the crawl to ask about.\n");
  if (!chosen) return;
  const std::string& session_id = *chosen;

  ConsoleMessage querying;
  querying.headed("Querying: ", question).plain("\n");
  if (!session_id.empty()) {
    querying.plain("Session: ").colored(session_id, kExampleColor).plain("\n");
  }
  printer_.print(querying.plain("\n"));

  char* raw_reply = nullptr;
  if (explain && query_with_options != nullptr) {
    raw_reply = query_with_options(database_path.c_str(), session_id.c_str(), question.c_str(), 1);
  } else if (query != nullptr) {
    explain = false;
    raw_reply = query(database_path.c_str(), session_id.c_str(), question.c_str());
  }
  if (raw_reply == nullptr) {
    printer_.error("Query returned no result. Ensure a crawl has been completed.\n\n");
    return;
  }
  const std::string reply = TakeLibraryText(library_, raw_reply);

  // The lines are gathered first, so an answer that cannot be read prints none of them.
  ConsoleMessage result;
  result.colored("Result:\n", kHeadingColor);
  try {
    const Json answer = Json::parse(reply);
    if (answer.is_object()) {
      if (const auto value = answer.find("value"); value != answer.end() && !value->is_null()) {
        result.plain("  ")
            .command(value->is_string() ? value->get<std::string>() : Compact(*value))
            .plain("\n");
      }
      if (const auto metric = answer.find("metric");
          metric != answer.end() && metric->is_string() && !metric->get<std::string>().empty()) {
        result.plain("  Metric: " + metric->get<std::string>() + "\n");
      }
      if (const auto filters = answer.find("filters");
          filters != answer.end() && !filters->is_null() &&
          !(filters->is_object() && filters->empty())) {
        result.plain("  Filters: " + Compact(*filters) + "\n");
      }
      if (const auto context = answer.find("context");
          context != answer.end() && context->is_object()) {
        const bool enabled = context->value("enabled", false);
        result.plain(std::string("  Context memory: ") + (enabled ? "enabled" : "disabled") + "\n");
        const auto applied = context->find("applied");
        if (applied != context->end() && applied->is_array() && !applied->empty()) {
          result.plain("  Carry-over: " + Compact(*applied) + "\n");
        }
      }
      if (const auto retrieval = answer.find("retrieval");
          retrieval != answer.end() && !retrieval->is_null()) {
        result.plain("  Retrieval: " + Compact(*retrieval) + "\n");
        if (std::optional<std::string> note = RetrievalNote(*retrieval)) {
          result.headed("  Note: ", *note);
        }
      }
      if (const auto details = answer.find("explain");
          explain && details != answer.end() && !details->is_null()) {
        result.colored("\nExplain:\n", kHeadingColor);
        result.plain(details->dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
      }
    }
  } catch (const Json::exception&) {
    printer_.print(
        ConsoleMessage().colored("Result:\n", kHeadingColor).plain("  " + reply + "\n\n"));
    return;
  }
  printer_.print(result.plain("\n"));
}

void NaturalLanguageCommands::PrintNotCarriedOut(const InterpretedCommand& command,
                                                 const std::string& line) {
  const std::optional<RequestCommand> instead =
      CommandForRequest(command, line, ShownLine(config_.effective().url));
  if (!instead) return;
  printer_.print(ConsoleMessage()
                     .note("Not carried out as a request. ")
                     .plain("To " + instead->purpose + ", type: ")
                     .command(instead->line)
                     .plain("\n"));
}

void NaturalLanguageCommands::CrawlUrl(const std::string& url) {
  if (url.empty()) {
    printer_.plain("Error: No URL provided\n");
    return;
  }
  crawl_commands_.Start(url);
}

void NaturalLanguageCommands::RunAsk(const std::string& rest) {
  const Question question = ParseQuestion(rest);
  if (!question.text.empty()) {
    RunQuery(question.text, question.explain);
    return;
  }
  printer_.print(ConsoleMessage()
                     .colored("Usage: ", kHeadingColor)
                     .command("ask")
                     .plain(" [--explain] <natural language question>\n")
                     .plain("Example: ask how many pages did you find?\n")
                     .plain("Example: ask top 5 slowest pages\n")
                     .plain("Example: ask --explain show pages about cloud but not potato\n\n"));
}

}  // namespace tarvelin::gui
