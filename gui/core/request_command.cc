#include "core/request_command.h"

#include "core/output_type.h"
#include "core/request_words.h"

namespace tarvelin::gui {

namespace {

// The first option the reading would set whose name `accept` takes.
template <typename Accept>
std::optional<std::string> SetOption(const InterpretedCommand& command, Accept accept) {
  for (const SuggestedArgument& argument : command.arguments) {
    const std::optional<std::string> option = OptionName(argument.option, command.intent);
    if (option && accept(*option)) return option;
  }
  return std::nullopt;
}

// The switch the reading turns on, of the two a safety request may; none for another, which the
// console has no command for.
std::optional<RequestCommand> SafetyCommand(const InterpretedCommand& command) {
  const std::string option = SetOption(command, [](const std::string&) {
                               return true;
                             }).value_or("disable-external-links");
  if (option == "disable-external-links") {
    return RequestCommand{"keep the crawl on the site", "set disable-external-links true"};
  }
  if (option == "spa") return RequestCommand{"render pages in the browser", "set spa true"};
  return std::nullopt;
}

// The export in the output type the line names. The console sets no output type by command, so
// a request to choose one is named the export that writes it.
RequestCommand ExportCommand(std::string_view line) {
  const std::optional<std::uint32_t> named = NamedOutputType(line);
  if (!named) return {"export the crawl", "export <type>"};
  const std::string type = OutputTypeName(*named);
  return {"export the crawl as " + type, "export " + type};
}

}  // namespace

std::optional<std::string> TypedCrawlAddress(const InterpretedCommand& command,
                                             std::string_view line) {
  std::optional<std::string> address = CrawlAddress(command);
  if (!address || address->empty() || line.find(*address) == std::string_view::npos) {
    return std::nullopt;
  }
  return address;
}

std::optional<std::string> TypedCrawlUrl(const InterpretedCommand& command, std::string_view line) {
  const std::optional<std::string> address = TypedCrawlAddress(command, line);
  if (address && address->find("://") == std::string::npos) return "https://" + *address;
  return address;
}

std::optional<RequestCommand> CommandForRequest(const InterpretedCommand& command,
                                                std::string_view line,
                                                const std::string& configured_url) {
  const std::optional<RequestKind> kind = RequestKindOf(command);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case RequestKind::kCrawl: {
      const std::string url = TypedCrawlUrl(command, line).value_or(configured_url);
      if (url.empty()) return RequestCommand{"crawl a site", "crawl <url>"};
      return RequestCommand{"crawl " + url, "crawl " + url};
    }
    case RequestKind::kSpeed:
      return RequestCommand{"set how many requests run at once",
                            "set concurrent-requests <number>"};
    case RequestKind::kPacing:
      return RequestCommand{"set the delay between requests", "set rate-limit <milliseconds>"};
    case RequestKind::kAiModel: {
      const std::string option = SetOption(command, [](const std::string& name) {
                                   return name.ends_with("-model");
                                 }).value_or("<provider>-model");
      return RequestCommand{"choose the model", "set " + option + " <model>"};
    }
    case RequestKind::kSafety:
      return SafetyCommand(command);
    case RequestKind::kOutputFormat:
    case RequestKind::kExport:
      return ExportCommand(line);
  }
  return std::nullopt;
}

}  // namespace tarvelin::gui
