/*
 * Recursive-descent parser that pulls tokens from the lexer on demand and builds the template as a
 * Body of nodes. parse_body collects nodes until it meets an end tag named by its caller; parse_if
 * and parse_for call it for their branches, and outputs and tags pass their operands to
 * parse_expression, which descends through one method per precedence level. Statements and
 * expressions share the lookahead queue, the nesting counters and the count of references to
 * `loop`. Any error throws TemplateFailure out of the whole parse, so a partial tree is never
 * returned.
 */
#include "base/template/parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <utility>

#include "base/number.h"
#include "base/template/lexer.h"
#include "base/template/template_error.h"

namespace tarvelin::base::tmpl {
namespace {

// Names match exactly, case included. The parser checks only the name of a filter, not how many
// arguments it is given.
constexpr std::array<std::string_view, 6> kFilters = {"default", "length",   "round",
                                                      "replace", "truncate", "safe"};
// The match is case-sensitive, so `x is none` parses while `x is None` fails with "no test named
// 'None'".
constexpr std::array<std::string_view, 3> kTests = {"defined", "undefined", "none"};

// Filters and tests outside the language are syntax errors, found when a template is added.
bool is_known_filter(std::string_view name) noexcept {
  return std::find(kFilters.begin(), kFilters.end(), name) != kFilters.end();
}

bool is_known_test(std::string_view name) noexcept {
  return std::find(kTests.begin(), kTests.end(), name) != kTests.end();
}

// Names a token for an error message. Strings and literal text are described by kind rather than
// quoted, which keeps arbitrary template content out of the message.
std::string describe(const Token& token) {
  switch (token.type) {
    case TokenType::kEnd:
      return "end of template";
    case TokenType::kOutputEnd:
    case TokenType::kBlockEnd:
      return "end of tag";
    case TokenType::kString:
      return "string";
    case TokenType::kText:
      return "text";
    default:
      return "'" + token.text + "'";
  }
}

class Parser {
 public:
  explicit Parser(std::string_view source) : lexer_(source) {}

  Body parse() {
    // With no end tags, parse_body returns only at the end of the source, so `ended_by` stays
    // empty and is not read.
    std::string ended_by;
    Body body = parse_body({}, ended_by);
    return body;
  }

 private:
  // Tokens are read from the lexer only as far as the parser looks ahead.
  const Token& current() { return peek(0); }
  // The queue grows by push_back, which leaves references to the tokens already in a deque valid,
  // so a reference from current() survives a later peek(1). Asking past the end is harmless, as
  // the lexer keeps returning kEnd.
  const Token& peek(std::size_t ahead) {
    while (ahead_.size() <= ahead) ahead_.push_back(lexer_.next());
    return ahead_[ahead];
  }
  // Drops the current token, first fetching it if the queue is empty, since pop_front needs an
  // element. References obtained from current() dangle after this call, so callers copy the text
  // and line they need beforehand.
  void next() {
    peek(0);
    ahead_.pop_front();
  }

  // Reports the line of the next unread token. If that token has not been lexed yet, reading it
  // can itself throw, and the lexer's failure then replaces this one.
  [[noreturn]] void fail(std::string cause) {
    throw TemplateFailure{std::move(cause), current().line};
  }
  // Builds messages such as "unexpected 'or', expected a value"; an empty `expected` leaves out
  // the second half.
  [[noreturn]] void fail_unexpected(std::string_view expected) {
    std::string cause = "unexpected " + describe(current());
    if (!expected.empty()) cause += ", expected " + std::string(expected);
    fail(std::move(cause));
  }

  // The type is compared as well as the text, so a string literal holding "|" or "or" is not taken
  // for the operator or the keyword.
  bool at_operator(std::string_view op) {
    return current().type == TokenType::kOperator && current().text == op;
  }
  bool at_name(std::string_view name) {
    return current().type == TokenType::kName && current().text == name;
  }
  void expect_operator(std::string_view op) {
    if (!at_operator(op)) fail_unexpected("'" + std::string(op) + "'");
    next();
  }
  void expect_block_end() {
    if (current().type != TokenType::kBlockEnd) fail_unexpected("end of tag");
    next();
  }
  // Accepts any kName token, keywords included, which is why `x.if` is a valid attribute and `is
  // none` a valid test.
  std::string expect_name(std::string_view what) {
    if (current().type != TokenType::kName) fail_unexpected(what);
    std::string name = current().text;
    next();
    return name;
  }

  // Statements.

  // Parses until one of `end_tags` opens a block tag (left in `ended_by`, with the parser
  // after the tag name) or, when `end_tags` is empty, until the end of the source.
  Body parse_body(std::initializer_list<std::string_view> end_tags, std::string& ended_by) {
    Body body;
    for (;;) {
      const Token& token = current();
      switch (token.type) {
        case TokenType::kText: {
          // The node's kind is left at its default here, whereas the other node builders set it.
          // Text and line are copied before next() discards the token.
          Node& node = body.emplace_back();
          node.line = token.line;
          node.text = token.text;
          next();
          break;
        }
        case TokenType::kOutputBegin: {
          // Saved now because `token` dangles after next(); an output that spans several lines is
          // reported at its opening delimiter.
          const int line = token.line;
          next();
          ExprPtr expr = parse_expression();
          if (current().type != TokenType::kOutputEnd) fail_unexpected("end of output tag");
          next();
          Node& node = body.emplace_back();
          node.kind = NodeKind::kOutput;
          node.line = line;
          node.expr = std::move(expr);
          break;
        }
        case TokenType::kBlockBegin: {
          next();
          // The line comes from the tag name, not from the delimiter before it.
          const int line = current().line;
          const std::string tag = expect_name("a tag name");
          // The caller's end tags are tested before parse_block sees the name. The closing
          // delimiter is left unread, because after `elif` a condition comes first.
          if (std::find(end_tags.begin(), end_tags.end(), tag) != end_tags.end()) {
            ended_by = tag;
            return body;
          }
          body.push_back(parse_block(tag, line));
          break;
        }
        case TokenType::kEnd:
          if (end_tags.size() != 0) {
            std::string expected;
            for (std::string_view tag : end_tags) {
              if (!expected.empty()) expected += " or ";
              expected += '\'';
              expected += tag;
              expected += '\'';
            }
            fail("unexpected end of template, expected " + expected);
          }
          return body;
        default:
          fail_unexpected("");
      }
    }
  }

  Node parse_block(const std::string& tag, int line) {
    if (tag == "if") return parse_if(line);
    if (tag == "for") return parse_for(line);
    // These names get here only when the enclosing body does not accept them, for example `endfor`
    // inside an `if`, or `endif` at the top level.
    if (tag == "elif" || tag == "else" || tag == "endif" || tag == "endfor") {
      fail("unexpected tag '" + tag + "'");
    }
    fail("unknown or unsupported tag '" + tag + "'");
  }

  // Counts open blocks across both if and for: the 64th level is accepted and the 65th fails. Each
  // caller decrements the count after its end tag; a failure skips that, but it also abandons the
  // parser.
  void enter_block() {
    if (++block_depth_ > kMaxBlockDepth) {
      fail("blocks nest deeper than " + std::to_string(kMaxBlockDepth) + " levels");
    }
  }

  // Gathers the branches in source order, each with its condition, and marks the else branch by a
  // null condition. An `elif` continues the loop instead of recursing, so a long chain uses one
  // level of block depth.
  Node parse_if(int line) {
    enter_block();
    Node node;
    node.kind = NodeKind::kIf;
    node.line = line;
    ExprPtr condition = parse_expression();
    for (;;) {
      expect_block_end();
      std::string ended_by;
      Body body = parse_body({"elif", "else", "endif"}, ended_by);
      // Leaves `condition` empty; it is refilled only on the `elif` path, the one path that goes
      // round the loop again.
      node.branches.push_back(IfBranch{std::move(condition), std::move(body)});
      if (ended_by == "endif") break;
      if (ended_by == "elif") {
        condition = parse_expression();
        continue;
      }
      expect_block_end();
      // Only `endif` is accepted from here on, so an `elif` or a second `else` after the else
      // branch is refused as an unexpected tag.
      Body else_body = parse_body({"endif"}, ended_by);
      node.branches.push_back(IfBranch{nullptr, std::move(else_body)});
      break;
    }
    expect_block_end();
    --block_depth_;
    return node;
  }

  Node parse_for(int line) {
    enter_block();
    Node node;
    node.kind = NodeKind::kFor;
    node.line = line;
    // Read as a bare name because parse_expression would meet the `in` that follows and reject it
    // as an unsupported operator.
    node.variable = expect_name("a loop variable");
    if (node.variable == "loop") fail("cannot assign to the special variable 'loop'");
    if (at_operator(",")) fail("unpacking several loop variables is not supported");
    if (!at_name("in")) fail_unexpected("'in'");
    next();
    node.expr = parse_expression();
    expect_block_end();
    // Comparing the counter before and after the body tells whether `loop` was named inside it.
    // References in a nested for count for the outer loop too: if only the inner body uses `loop`,
    // both nodes are flagged. The iterated expression and the else body fall outside the two
    // readings.
    const std::size_t loop_refs_before = loop_refs_;
    std::string ended_by;
    node.body = parse_body({"else", "endfor"}, ended_by);
    node.uses_loop = loop_refs_ != loop_refs_before;
    if (ended_by == "else") {
      expect_block_end();
      node.else_body = parse_body({"endfor"}, ended_by);
    }
    expect_block_end();
    --block_depth_;
    return node;
  }

  // Expressions, from the loosest binding to the tightest: or, and, not, comparisons, + -,
  // ~, * /, unary minus, then a primary with its attributes, items, filters and tests.

  ExprPtr make(ExprKind kind, int line, std::vector<ExprPtr> children) {
    // Operator, name and literal fields are filled in by the caller afterwards; only the children
    // matter for the depth check made here.
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->line = line;
    expr->children = std::move(children);
    check_depth(*expr);
    return expr;
  }

  // A chain such as a + b + c builds a tree as deep as it is long, so depth is measured on
  // the tree, not on the recursion.
  void check_depth(Expr& expr) {
    // Null children are the omitted parts of a slice. Each node keeps its own depth, so looking
    // one level down is enough: for a + b + c the outer sum ends up two levels above a.
    for (const ExprPtr& child : expr.children) {
      if (child) expr.depth = std::max(expr.depth, child->depth + 1);
    }
    if (expr.depth > kMaxExpressionDepth) {
      fail("expression nests deeper than " + std::to_string(kMaxExpressionDepth) + " levels");
    }
  }

  // Bounds the parser's own call stack, which the tree check cannot do: parentheses create no
  // node, and a tree is measured only once its operands are parsed. The outermost expression takes
  // one level, so 127 nested parentheses around a name are accepted and 128 fail.
  template <typename Parse>
  ExprPtr recurse(Parse parse) {
    if (++recursion_ > kMaxExpressionDepth) {
      fail("expression nests deeper than " + std::to_string(kMaxExpressionDepth) + " levels");
    }
    ExprPtr expr = parse();
    --recursion_;
    return expr;
  }

  ExprPtr parse_expression() {
    return recurse([this] { return parse_or(); });
  }

  // Folds to the left, so `a or b or c` becomes Or(Or(a, b), c). parse_and, parse_sum,
  // parse_concat and parse_product build their chains the same way.
  ExprPtr parse_or() {
    ExprPtr left = parse_and();
    while (at_name("or")) {
      const int line = current().line;
      next();
      std::vector<ExprPtr> children;
      children.push_back(std::move(left));
      children.push_back(parse_and());
      left = make(ExprKind::kOr, line, std::move(children));
    }
    return left;
  }

  ExprPtr parse_and() {
    ExprPtr left = parse_not();
    while (at_name("and")) {
      const int line = current().line;
      next();
      std::vector<ExprPtr> children;
      children.push_back(std::move(left));
      children.push_back(parse_not());
      left = make(ExprKind::kAnd, line, std::move(children));
    }
    return left;
  }

  ExprPtr parse_not() {
    if (!at_name("not")) return parse_compare();
    const int line = current().line;
    next();
    std::vector<ExprPtr> children;
    // The operand may be another `not`, hence the recursion guard. Since it otherwise falls
    // through to parse_compare, `not a == b` negates the whole comparison.
    children.push_back(recurse([this] { return parse_not(); }));
    return make(ExprKind::kNot, line, std::move(children));
  }

  static bool is_comparison(const Token& token) {
    if (token.type != TokenType::kOperator) return false;
    const std::string& op = token.text;
    return op == "==" || op == "!=" || op == ">" || op == ">=" || op == "<" || op == "<=";
  }

  ExprPtr parse_compare() {
    ExprPtr first = parse_sum();
    if (!is_comparison(current())) {
      // Checked here to give a clear message; otherwise the word would surface as an unexpected
      // token in whichever caller reads next. `not in` needs a second token of lookahead, because
      // `not` alone does not identify it.
      if (at_name("in") ||
          (at_name("not") && peek(1).type == TokenType::kName && peek(1).text == "in")) {
        fail("the operator 'in' is not supported");
      }
      return first;
    }
    const int line = current().line;
    std::vector<ExprPtr> children;
    std::vector<std::string> ops;
    children.push_back(std::move(first));
    // A chain becomes one node rather than nested pairs: `1 < x < 10` gives the children 1, x, 10
    // and the ops "<", "<", always one operator fewer than operands.
    while (is_comparison(current())) {
      ops.push_back(current().text);
      next();
      children.push_back(parse_sum());
    }
    ExprPtr expr = make(ExprKind::kCompare, line, std::move(children));
    expr->ops = std::move(ops);
    return expr;
  }

  ExprPtr binary(ExprKind kind, std::string op, ExprPtr left, ExprPtr right, int line) {
    std::vector<ExprPtr> children;
    children.push_back(std::move(left));
    children.push_back(std::move(right));
    ExprPtr expr = make(kind, line, std::move(children));
    // The operator's text is kept in `name`, which is what tells apart the nodes that share
    // kArithmetic.
    expr->name = std::move(op);
    return expr;
  }

  ExprPtr parse_sum() {
    ExprPtr left = parse_concat();
    while (at_operator("+") || at_operator("-")) {
      const int line = current().line;
      std::string op = current().text;
      next();
      // The right operand comes from the next tighter level, so `a - b - c` groups as (a - b) - c.
      // parse_concat touches neither `op` nor `left`, so the order in which the arguments are
      // evaluated does not matter.
      left = binary(ExprKind::kArithmetic, std::move(op), std::move(left), parse_concat(), line);
    }
    return left;
  }

  // Sits between sums and products: `a ~ b * c` joins a with the product, while `a ~ b + c` adds c
  // to the joined value.
  ExprPtr parse_concat() {
    ExprPtr left = parse_product();
    while (at_operator("~")) {
      const int line = current().line;
      next();
      left = binary(ExprKind::kArithmetic, "~", std::move(left), parse_product(), line);
    }
    return left;
  }

  void reject_unsupported_operator() {
    if (at_operator("//") || at_operator("%") || at_operator("**")) {
      fail("the operator '" + current().text + "' is not supported");
    }
  }

  ExprPtr parse_product() {
    ExprPtr left = parse_unary(true);
    for (;;) {
      // Runs after every operand, before the loop can return, so that `a // b` and `a * b % c`
      // both name the offending operator.
      reject_unsupported_operator();
      if (!at_operator("*") && !at_operator("/")) return left;
      const int line = current().line;
      std::string op = current().text;
      next();
      left = binary(ExprKind::kArithmetic, std::move(op), std::move(left), parse_unary(true), line);
    }
  }

  // A minus sign takes the operand without its filters, and the filters then apply to the
  // negated value: -x|round is round(-x).
  ExprPtr parse_unary(bool with_filters) {
    ExprPtr expr;
    if (at_operator("-")) {
      const int line = current().line;
      next();
      std::vector<ExprPtr> children;
      // Passing false stops the operand before any filter or test, leaving them for the outermost
      // call. Attributes and items are still taken by the operand, so `-x.y|round` parses as
      // round(-(x.y)).
      children.push_back(recurse([this] { return parse_unary(false); }));
      expr = make(ExprKind::kNegate, line, std::move(children));
    } else {
      expr = parse_primary();
    }
    expr = parse_postfix(std::move(expr));
    // Filters and tests therefore bind tighter than any binary operator: `a + b|round` rounds only
    // b, and `a * b is defined` tests only b.
    if (with_filters) expr = parse_filters_and_tests(std::move(expr));
    return expr;
  }

  ExprPtr literal(nlohmann::json value, int line) {
    ExprPtr expr = make(ExprKind::kLiteral, line, {});
    expr->literal = std::move(value);
    return expr;
  }

  ExprPtr parse_primary() {
    const Token& token = current();
    const int line = token.line;
    switch (token.type) {
      case TokenType::kName: {
        const std::string& name = token.text;
        // The constants are recognised before the name case, so no variable of these names can be
        // read.
        if (name == "true" || name == "True") return next(), literal(true, line);
        if (name == "false" || name == "False") return next(), literal(false, line);
        if (name == "none" || name == "None") return next(), literal(nullptr, line);
        static constexpr std::array<std::string_view, 6> kKeywords = {"and", "or", "not",
                                                                      "is",  "in", "if"};
        // Without this check, `{{ and }}` would parse as a variable called "and".
        if (std::find(kKeywords.begin(), kKeywords.end(), name) != kKeywords.end()) {
          fail_unexpected("a value");
        }
        // Only a bare `loop` counts. An attribute such as `x.loop` is read by parse_postfix and
        // never gets here.
        if (name == "loop") ++loop_refs_;
        ExprPtr expr = make(ExprKind::kName, line, {});
        expr->name = name;
        next();
        return expr;
      }
      case TokenType::kString: {
        // Adjacent string literals join into one, as in Python.
        std::string value = token.text;
        next();
        while (current().type == TokenType::kString) {
          value += current().text;
          next();
        }
        return literal(std::move(value), line);
      }
      case TokenType::kInteger: {
        std::int64_t value = 0;
        const std::string& text = token.text;
        // The sign is a separate token, so the digits alone must fit a signed 64-bit integer:
        // 9223372036854775807 is the largest accepted, with or without a minus in front.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
          fail("the integer " + text + " is too large");
        }
        next();
        return literal(value, line);
      }
      case TokenType::kFloat: {
        const std::optional<double> value = parse_strict_f64(token.text);
        if (!value) fail("the number " + token.text + " cannot be read");
        next();
        return literal(*value, line);
      }
      case TokenType::kOperator:
        if (token.text == "(") {
          next();
          // Returns the inner expression itself, with no node for the parentheses; the grouping
          // survives only in the shape of the tree.
          ExprPtr expr = parse_expression();
          expect_operator(")");
          return expr;
        }
        if (token.text == "[" || token.text == "{") {
          fail("list and dictionary literals are not supported");
        }
        break;
      default:
        break;
    }
    fail_unexpected("a value");
  }

  ExprPtr parse_postfix(ExprPtr expr) {
    for (;;) {
      const int line = current().line;
      if (at_operator(".")) {
        next();
        // `x.0` yields the same kItem node as `x[0]`, with the integer as a literal second child.
        if (current().type == TokenType::kInteger) {
          ExprPtr index = parse_primary();
          std::vector<ExprPtr> children;
          children.push_back(std::move(expr));
          children.push_back(std::move(index));
          expr = make(ExprKind::kItem, line, std::move(children));
          continue;
        }
        std::string name = expect_name("an attribute name");
        std::vector<ExprPtr> children;
        children.push_back(std::move(expr));
        expr = make(ExprKind::kAttribute, line, std::move(children));
        expr->name = std::move(name);
      } else if (at_operator("[")) {
        next();
        expr = parse_subscript(std::move(expr), line);
      } else if (at_operator("(")) {
        // Refused after any value, including a parenthesised one. Filter arguments do not pass
        // through here, since parse_filter reads its own parentheses.
        fail("calling functions or methods is not supported");
      } else {
        return expr;
      }
    }
  }

  // After '[': an item (x[i]) or a slice (x[a:b], x[a:b:c], any part left out).
  ExprPtr parse_subscript(ExprPtr object, int line) {
    std::vector<ExprPtr> children;
    children.push_back(std::move(object));
    ExprPtr first = at_operator(":") ? nullptr : parse_expression();
    if (at_operator("]")) {
      if (!first) fail_unexpected("a value");
      next();
      children.push_back(std::move(first));
      return make(ExprKind::kItem, line, std::move(children));
    }
    // A slice always has four children: object, start, stop and step, with null for each part left
    // out. So `x[1:]` gives x, 1, null, null and `x[::2]` gives x, null, null, 2.
    children.push_back(std::move(first));
    expect_operator(":");
    children.push_back(at_operator(":") || at_operator("]") ? nullptr : parse_expression());
    if (at_operator(":")) {
      next();
      children.push_back(at_operator("]") ? nullptr : parse_expression());
    } else {
      children.push_back(nullptr);
    }
    expect_operator("]");
    return make(ExprKind::kSlice, line, std::move(children));
  }

  // Applies them left to right, so `x|default(0)|round` rounds the result of default. No attribute
  // or item is read after a filter; `(x|default(y)).z` needs its parentheses.
  ExprPtr parse_filters_and_tests(ExprPtr expr) {
    for (;;) {
      const int line = current().line;
      if (at_operator("|")) {
        next();
        expr = parse_filter(std::move(expr), line);
      } else if (at_name("is")) {
        next();
        expr = parse_test(std::move(expr), line);
      } else {
        return expr;
      }
    }
  }

  ExprPtr parse_filter(ExprPtr subject, int line) {
    std::string name = expect_name("a filter name");
    if (!is_known_filter(name)) fail("no filter named '" + name + "'");
    std::vector<ExprPtr> children;
    children.push_back(std::move(subject));
    if (at_operator("(")) {
      next();
      while (!at_operator(")")) {
        // The subject is the first child, so a size above one means an argument has already been
        // read and a comma is due. A trailing comma fails, because parse_expression then meets the
        // closing parenthesis.
        if (children.size() > 1) expect_operator(",");
        // Looks one token past the name, since a name alone is also a valid positional argument.
        // `==` is a token of its own and does not match.
        if (current().type == TokenType::kName && peek(1).type == TokenType::kOperator &&
            peek(1).text == "=") {
          fail("keyword arguments are not supported");
        }
        children.push_back(parse_expression());
      }
      next();
    }
    ExprPtr expr = make(ExprKind::kFilter, line, std::move(children));
    expr->name = std::move(name);
    return expr;
  }

  ExprPtr parse_test(ExprPtr subject, int line) {
    bool negated = false;
    if (at_name("not")) {
      negated = true;
      next();
    }
    std::string name = expect_name("a test name");
    if (!is_known_test(name)) fail("no test named '" + name + "'");
    std::vector<ExprPtr> children;
    children.push_back(std::move(subject));
    ExprPtr expr = make(ExprKind::kTest, line, std::move(children));
    expr->name = std::move(name);
    // `x is not defined` stays a single test node with this flag set, not a kNot around a test.
    expr->negated = negated;
    return expr;
  }

  Lexer lexer_;
  // Tokens lexed but not yet consumed, at most two, since no method looks further than peek(1).
  std::deque<Token> ahead_;
  int block_depth_ = 0;
  int recursion_ = 0;
  // Only ever grows; parse_for uses the difference between two readings, never the value itself.
  std::size_t loop_refs_ = 0;
};

}  // namespace

// Each call gets a fresh parser, so the counters start at zero and a failed parse leaves nothing
// behind for the next one.
Body parse_template(std::string_view source) { return Parser(source).parse(); }

}  // namespace tarvelin::base::tmpl
