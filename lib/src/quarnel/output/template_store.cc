/*
 * Finds the source text of a report template and loads sets of them into an engine. A recognized
 * name is looked up first in the override folder, then among the built-in texts, and failures come
 * back as one message naming the template or its file. template_source uses the folder installed
 * at the time of the call, while the other entry points take the folder from their caller.
 */
#include "quarnel/output/template_store.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/text_file.h"
#include "quarnel/output/builtin_templates.h"
#include "quarnel/output/template_dir.h"

namespace tarvelin::output {
namespace {

namespace fs = std::filesystem;

// The folder's file for `name`, when the folder holds a regular file of that name.
std::optional<fs::path> override_file(const std::optional<std::string>& folder,
                                      std::string_view name) {
  if (!folder) return std::nullopt;
  fs::path path = fs::path(*folder) / name;
  // Passing an error code keeps the check from throwing; a path that cannot be examined counts as
  // no override.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return path;
}

base::Result<std::string, TemplateStoreError> read_template_file(const fs::path& path) {
  const auto failure = [&](const std::string& reason) {
    return TemplateStoreError{"Could not read HTML template " + path.string() + ": " + reason};
  };
  // A file the engine would refuse anyway is not read into memory.
  const std::size_t limit = base::tmpl::TemplateLimits{}.max_source_bytes;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return failure(error.message());
  if (size > limit) return failure("the file is larger than " + std::to_string(limit) + " bytes");
  // The limit is passed again because the file may have grown since its size was taken.
  auto text = base::read_utf8_file(path, limit);
  if (!text) return failure(text.error().reason);
  return std::move(*text);
}

bool is_recognized(std::string_view name) {
  return std::find(kRecognizedTemplateNames.begin(), kRecognizedTemplateNames.end(), name) !=
         kRecognizedTemplateNames.end();
}

}  // namespace

base::Result<std::string, TemplateStoreError> load_template_source(
    const std::optional<std::string>& folder, std::string_view name) {
  // Checked before the name is joined to the folder, so only names from the fixed list become
  // paths.
  if (!is_recognized(name)) {
    return TemplateStoreError{std::string(name) + " is not a recognized HTML template"};
  }
  // An override that exists but cannot be read is an error; it does not fall back to the built-in
  // text.
  if (auto path = override_file(folder, name)) return read_template_file(*path);
  const std::optional<std::string_view> builtin = builtin_template_text(name);
  if (!builtin) {
    return TemplateStoreError{"The built-in HTML template " + std::string(name) +
                              " is not available in this version of the library"};
  }
  return std::string(*builtin);
}

base::Result<std::string, TemplateStoreError> template_source(std::string_view name) {
  return load_template_source(current_template_dir(), name);
}

// With one folder for all the names, a set stays consistent even if the installed folder changes
// meanwhile. The first failure drops the engine with whatever it had loaded.
base::Result<base::tmpl::TemplateEngine, TemplateStoreError> register_templates(
    const std::optional<std::string>& folder, std::span<const std::string_view> names) {
  base::tmpl::TemplateEngine engine;
  for (std::string_view name : names) {
    auto source = load_template_source(folder, name);
    if (!source) return source.error();
    if (auto error = engine.add_template(std::string(name), *source)) {
      // Looked up again only to label the message: the file's path for an override, otherwise for
      // example "built-in page.html".
      const std::optional<fs::path> path = override_file(folder, name);
      const std::string label = path ? path->string() : "built-in " + std::string(name);
      return TemplateStoreError{"Could not parse HTML template " + label + ": " + error->display()};
    }
  }
  return engine;
}

}  // namespace tarvelin::output
