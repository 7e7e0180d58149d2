#include "quarnel/output/generators/json_report.h"

#include <filesystem>
#include <system_error>

#include "quarnel/output/generators/json_text.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/safe_names.h"

namespace tarvelin::output {

namespace {

Json page_object(const PageWithOutputs& entry) {
  Json object = Json::object();
  object["url"] = entry.page.url;
  object["status_code"] = entry.page.status_code;
  object["crawl_timestamp"] = entry.page.crawl_timestamp;
  for (const auto& output : entry.outputs) {
    if (auto value = parse_output(output.output_data)) {
      object[output.analyzer_name] = std::move(*value);
    }
  }
  return object;
}

// Moves a pretty-printed value two levels deeper, as an element of the "pages" array.
std::string indent_as_page_element(std::string_view text) {
  constexpr std::string_view kIndent = "    ";
  std::string out(kIndent);
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    out += c;
    // JSON text holds no raw line feed inside strings, so every one starts a new line.
    if (c == '\n') out += kIndent;
  }
  return out;
}

}  // namespace

OutputStatus write_json_report(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  if (pages.empty()) {
    file.write("{\n  \"pages\": []\n}\n");
    return file.close();
  }
  file.write("{\n  \"pages\": [\n");
  std::string text;
  bool first = true;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    if (auto dumped = dump_json(page_object(entry), kPrettyIndent, text); !dumped) return dumped;
    if (!first) file.write(",\n");
    first = false;
    file.write(indent_as_page_element(text));
    return file.status();
  });
  if (!status) {
    (void)file.close();
    return status;
  }
  file.write("\n  ]\n}\n");
  return file.close();
}

OutputStatus write_json_files(const SessionPages& pages, const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  if (error) return OutputStatus::failure(error.message());
  std::string text;
  return pages.for_each([&](const PageWithOutputs& entry) {
    if (auto status = dump_json(page_object(entry), kPrettyIndent, text); !status) return status;
    text += '\n';
    const std::string path =
        (std::filesystem::path(folder) / page_file_name(entry.page.url, ".json")).string();
    return write_text_file(path, text);
  });
}

}  // namespace tarvelin::output
