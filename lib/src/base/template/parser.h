// Turns template source into its node tree, refusing what the language does not hold with a
// clear cause and line. Nesting is bounded so that no template, however hostile, can make the
// parser or the renderer recurse without limit.
#pragma once

#include <string_view>

#include "base/template/ast.h"

namespace tarvelin::base::tmpl {

// Blocks (if, for) may nest this deep.
inline constexpr int kMaxBlockDepth = 64;
// Expressions may nest this deep, counting every operator, filter, attribute and bracket.
inline constexpr int kMaxExpressionDepth = 128;

// Throws TemplateFailure on a syntax error.
Body parse_template(std::string_view source);

}  // namespace tarvelin::base::tmpl
