/*
 * Converts issue records to and from nlohmann values and JSON text. The templates write_issue and
 * read_issue do the work once for both the sorted and the ordered value type, and the to_json and
 * from_json overloads only pick the type. Decoding errors are thrown as library exceptions, which
 * warning_from_json_text turns into an empty result.
 */
#include "quarnel/issues/warning_output_json.h"

#include <nlohmann/json.hpp>

namespace tarvelin {
namespace {

template <typename Json>
Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

template <typename Json>
void write_issue(Json& out, const WarningOutput& issue) {
  out = Json::object();
  // The order of these assignments is the member order of an ordered_json; a plain json sorts its
  // members by name.
  out["message"] = issue.message;
  out["key"] = optional_text<Json>(issue.key);
  out["link"] = optional_text<Json>(issue.link);
  out["severity"] = severity_text(issue.severity);
}

template <typename Json>
[[noreturn]] void fail(const std::string& what, const Json& context) {
  throw Json::other_error::create(501, "WarningOutput: " + what, &context);
}

template <typename Json>
std::optional<std::string> read_optional_text(const Json& in, const char* name) {
  const auto member = in.find(name);
  if (member == in.end() || member->is_null()) return std::nullopt;
  if (!member->is_string()) fail("\"" + std::string(name) + "\" must be a string or null", in);
  return member->template get<std::string>();
}

template <typename Json>
void read_issue(const Json& in, WarningOutput& issue) {
  if (!in.is_object()) fail("expected an object", in);
  const auto message = in.find("message");
  if (message == in.end()) fail("missing field \"message\"", in);
  if (!message->is_string()) fail("\"message\" must be a string", in);
  // Decoding fills a separate record, so the caller's issue is unchanged when a later member
  // fails.
  WarningOutput read;
  read.message = message->template get<std::string>();
  read.key = read_optional_text(in, "key");
  read.link = read_optional_text(in, "link");
  if (const auto severity = in.find("severity"); severity != in.end()) {
    const std::optional<Severity> level =
        severity->is_string() ? parse_severity(severity->template get<std::string>())
                              : std::nullopt;
    // A severity that is present but null or not a string ends here too; only a missing one keeps
    // the medium default.
    if (!level) fail("unknown severity", in);
    read.severity = *level;
  }
  issue = std::move(read);
}

}  // namespace

void to_json(nlohmann::json& out, const WarningOutput& issue) { write_issue(out, issue); }

void to_json(nlohmann::ordered_json& out, const WarningOutput& issue) { write_issue(out, issue); }

void from_json(const nlohmann::json& in, WarningOutput& issue) { read_issue(in, issue); }

void from_json(const nlohmann::ordered_json& in, WarningOutput& issue) { read_issue(in, issue); }

std::string warning_to_json_text(const WarningOutput& issue) {
  nlohmann::ordered_json out;
  write_issue(out, issue);
  // An indent of -1 gives compact text, and the replace handler writes U+FFFD for invalid UTF-8,
  // where the default handler would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<WarningOutput> warning_from_json_text(std::string_view text) {
  try {
    WarningOutput issue;
    read_issue(nlohmann::ordered_json::parse(text), issue);
    return issue;
  } catch (const nlohmann::json::exception&) {
    // Takes both parse errors and those thrown by read_issue; other exceptions, such as a failed
    // allocation, still reach the caller.
    return std::nullopt;
  }
}

}  // namespace tarvelin
