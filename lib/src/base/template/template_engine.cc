/*
 * Keeps parsed templates by name and turns the exceptions of parsing and rendering into returned
 * errors. add_template checks size and encoding, parses, and stores the tree with the escaping
 * choice made from the name; render finds that tree and passes it to render_body with the limits.
 * A template is therefore parsed once, however often it is rendered.
 */
#include "base/template/template_engine.h"

#include <exception>
#include <new>
#include <utility>

#include "base/template/ast.h"
#include "base/template/parser.h"
#include "base/template/renderer.h"
#include "base/utf8.h"

namespace tarvelin::base::tmpl {

struct TemplateEngine::Parsed {
  Body body;
  bool autoescape = false;
};

namespace {

// Names ending ".html", ".htm" or ".xml", compared exactly.
bool autoescapes(std::string_view name) noexcept {
  return name.ends_with(".html") || name.ends_with(".htm") || name.ends_with(".xml");
}

}  // namespace

TemplateEngine::TemplateEngine(TemplateLimits limits) : limits_(limits) {}
// Defaulted here and not in the header, because deleting the stored pointers needs the complete
// Parsed type.
TemplateEngine::~TemplateEngine() = default;
TemplateEngine::TemplateEngine(TemplateEngine&&) noexcept = default;
TemplateEngine& TemplateEngine::operator=(TemplateEngine&&) noexcept = default;

std::optional<TemplateError> TemplateEngine::add_template(const std::string& name,
                                                          std::string_view source) {
  static const std::string kSyntaxError = "syntax error";
  if (source.size() > limits_.max_source_bytes) {
    return TemplateError(
        kSyntaxError,
        "the template is larger than " + std::to_string(limits_.max_source_bytes) + " bytes", 0);
  }
  if (!is_valid_utf8(source)) {
    return TemplateError(kSyntaxError, "the template is not valid UTF-8", 0);
  }
  try {
    // Built apart from the map and moved in last, so a source that fails to parse leaves an
    // earlier template of that name in place.
    auto parsed = std::make_unique<Parsed>();
    parsed->body = parse_template(source);
    parsed->autoescape = autoescapes(name);
    templates_[name] = std::move(parsed);
    return std::nullopt;
  } catch (const TemplateFailure& failure) {
    // TemplateFailure doesn't derive from std::exception, so the handler below would miss it.
    return TemplateError(kSyntaxError, failure.cause, failure.line);
  } catch (const std::exception& error) {
    return TemplateError(kSyntaxError, error.what(), 0);
  }
}

Result<std::string, TemplateError> TemplateEngine::render(std::string_view name,
                                                          const TemplateContext& context) const {
  const std::string what = "could not render template " + std::string(name);
  const auto it = templates_.find(name);
  if (it == templates_.end()) return TemplateError(what, "unknown template", 0);
  try {
    std::string out;
    render_body(it->second->body, context, it->second->autoescape,
                RenderLimits{limits_.max_output_bytes, limits_.max_loop_iterations}, out);
    return out;
  } catch (const TemplateFailure& failure) {
    return TemplateError(what, failure.cause, failure.line);
  } catch (const std::bad_alloc&) {
    // Has to come before std::exception, its base class, which would otherwise catch it.
    return TemplateError(what, "out of memory", 0);
  } catch (const std::exception& error) {
    return TemplateError(what, error.what(), 0);
  }
}

}  // namespace tarvelin::base::tmpl
