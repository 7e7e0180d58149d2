// The texts of the HTML report templates, and the template engine set up with them. A file of
// the same name in the template folder replaces a built-in text; the folder is looked at anew
// on every call, so changed files take effect at the next output.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/template/template_engine.h"

namespace tarvelin::output {

// A failure of the store: one displayable message.
struct TemplateStoreError {
  std::string message;
};

// The text of template `name`: the folder's regular file of that name when there is one, else
// the built-in text. Errors: "{name} is not a recognized HTML template" (checked first, names
// compared exactly), "Could not read HTML template {path}: {reason}" for a file that cannot be
// read, is too large or is not UTF-8 (there is no fallback to the built-in text then).
base::Result<std::string, TemplateStoreError> load_template_source(
    const std::optional<std::string>& folder, std::string_view name);

// load_template_source with the process-wide template folder.
base::Result<std::string, TemplateStoreError> template_source(std::string_view name);

// An engine holding the named templates (escaping every substituted value, since all names end
// ".html"). Errors: those of load_template_source, or "Could not parse HTML template {label}:
// {engine error}" where the label is the file's path, or "built-in {name}".
base::Result<base::tmpl::TemplateEngine, TemplateStoreError> register_templates(
    const std::optional<std::string>& folder, std::span<const std::string_view> names);

}  // namespace tarvelin::output
