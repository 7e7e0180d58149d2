// The parsed form of a template: a tree of text, output, if and for nodes, and the
// expressions inside them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvelin::base::tmpl {

enum class ExprKind {
  kLiteral,     // `literal`
  kName,        // a variable: `name`
  kAttribute,   // children[0].name
  kItem,        // children[0][children[1]]
  kSlice,       // children[0][children[1]:children[2]:children[3]], absent parts null
  kNot,         // not children[0]
  kNegate,      // -children[0]
  kAnd,         // children[0] and children[1]
  kOr,          // children[0] or children[1]
  kArithmetic,  // children[0] `name` children[1], `name` one of + - * / ~
  kCompare,     // children[0] ops[0] children[1] ops[1] children[2] ... (chained)
  kTest,        // children[0] is [not] `name`
  kFilter,      // children[0] | `name`(children[1...])
};

struct Expr {
  ExprKind kind = ExprKind::kLiteral;
  int line = 0;
  nlohmann::json literal;
  std::string name;
  bool negated = false;
  std::vector<std::unique_ptr<Expr>> children;
  std::vector<std::string> ops;
  int depth = 1;  // levels of the tree from this node down
};

using ExprPtr = std::unique_ptr<Expr>;

struct Node;
using Body = std::vector<Node>;

struct IfBranch {
  ExprPtr condition;  // null for the else branch
  Body body;
};

enum class NodeKind { kText, kOutput, kIf, kFor };

struct Node {
  NodeKind kind = NodeKind::kText;
  int line = 0;
  std::string text;                // kText
  ExprPtr expr;                    // kOutput: the value; kFor: the iterable
  std::vector<IfBranch> branches;  // kIf, in order; an else branch comes last
  std::string variable;            // kFor
  Body body;                       // kFor
  Body else_body;                  // kFor: rendered when the iterable is empty
  bool uses_loop = false;          // kFor: the body refers to `loop`
};

}  // namespace tarvelin::base::tmpl
