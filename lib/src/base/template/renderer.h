// Renders a parsed template with a context into text, within limits on the output size and
// on loop iterations, so that no template can make a render run away.
#pragma once

#include <cstddef>
#include <string>

#include "base/template/ast.h"
#include "base/template/template_context.h"

namespace tarvelin::base::tmpl {

struct RenderLimits {
  std::size_t max_output_bytes;
  std::size_t max_loop_iterations;
};

// Appends the rendered `body` to `out`. Throws TemplateFailure (with the line of the failing
// node) for a value the template cannot use or a limit that was reached.
void render_body(const Body& body, const TemplateContext& context, bool autoescape,
                 const RenderLimits& limits, std::string& out);

}  // namespace tarvelin::base::tmpl
