/*
 * Streams page objects to disk, either as elements of one array or as one file per page. Both
 * paths walk the session once and return a status from each step, so a write error reaches the
 * walk.
 */
#include "quarnel/output/generators/json_report.h"

#include <filesystem>
#include <system_error>

#include "quarnel/output/generators/page_object.h"
#include "quarnel/output/output_file.h"
#include "quarnel/output/page_file_names.h"

namespace tarvelin::output {

namespace {

// The page objects stand in the "pages" array, two levels deep.
constexpr JsonStyle kPageElement{true, 4};
constexpr JsonStyle kPageDocument{true, 0};

}  // namespace

OutputStatus write_json_report(const SessionPages& pages, const std::string& path) {
  OutputFile file(path);
  if (!file.ok()) return file.close();
  // Without this case the general path would split the empty array over two lines.
  if (pages.empty()) {
    file.write("{\n  \"pages\": []\n}\n");
    return file.close();
  }
  file.write("{\n  \"pages\": [");
  bool first = true;
  auto status = pages.for_each([&](const PageWithOutputs& entry) {
    // The separator goes before each element, so no comma follows the last one.
    file.write(first ? "\n    " : ",\n    ");
    first = false;
    PageObject(entry).write(kPageElement, file);
    return file.status();
  });
  if (!status) return status;
  file.write("\n  ]\n}\n");
  return file.close();
}

OutputStatus write_json_files(const SessionPages& pages, const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  if (error) return OutputStatus::failure(error.message());
  // Shared by the whole walk, so names are assigned with the earlier URLs known to the same
  // object.
  PageFileNames names;
  return pages.for_each([&](const PageWithOutputs& entry) {
    const std::string path =
        (std::filesystem::path(folder) / names.assign(entry.page.url).append(kPageJsonExtension))
            .string();
    OutputFile file(path);
    PageObject(entry).write(kPageDocument, file);
    file.write('\n');
    // A failure to open or write has no check of its own here; it is left to the status of
    // close().
    return file.close();
  });
}

}  // namespace tarvelin::output
