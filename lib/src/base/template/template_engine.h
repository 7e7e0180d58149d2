// A small template engine for a Jinja-like language:
//   {{ expression }}, {% if %}{% elif %}{% else %}{% endif %}, {% for x in list %}{% else %}
//   {% endfor %}, {# comments #};
//   expressions with attributes (a.b, a.0), items (a['k'], a[0]), slices (a[:50]), parentheses,
//   + - * / ~, ==, !=, <, <=, >, >= (chained), and, or, not, the tests defined, undefined and
//   none (x is [not] defined), the loop variable `loop` (index, index0, revindex, revindex0,
//   first, last, length) and the filters default, length, round, replace, truncate and safe.
// Values behave as in Jinja. Templates whose names end ".html", ".htm" or ".xml" escape every
// substituted value for HTML unless it is marked safe.
//
// Templates may come from users, so nothing they hold can crash or hang the engine: the source
// size, the nesting of blocks and expressions, the output size and the number of loop
// iterations are bounded, and every failure comes back as a TemplateError.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/template/template_context.h"
#include "base/template/template_error.h"

namespace tarvelin::base::tmpl {

struct TemplateLimits {
  std::size_t max_source_bytes = std::size_t{1} << 20;
  std::size_t max_output_bytes = std::size_t{256} << 20;
  std::size_t max_loop_iterations = 20'000'000;
};

class TemplateEngine {
 public:
  explicit TemplateEngine(TemplateLimits limits = {});
  ~TemplateEngine();
  TemplateEngine(TemplateEngine&&) noexcept;
  TemplateEngine& operator=(TemplateEngine&&) noexcept;

  // Parses `source` and keeps it under `name`, replacing a template of that name. Returns the
  // syntax error ("syntax error: ...") when the source is refused; the engine is then
  // unchanged.
  std::optional<TemplateError> add_template(const std::string& name, std::string_view source);

  // Renders the template `name` with `context`. Errors: "could not render template {name}"
  // with the cause and line, or "unknown template" when there is no such template.
  Result<std::string, TemplateError> render(std::string_view name,
                                            const TemplateContext& context) const;

 private:
  struct Parsed;
  TemplateLimits limits_;
  std::map<std::string, std::unique_ptr<const Parsed>, std::less<>> templates_;
};

}  // namespace tarvelin::base::tmpl
