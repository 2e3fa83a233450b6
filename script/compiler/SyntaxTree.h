#pragma once
// The syntax tree that the parser builds and the code generator walks. A node's kind is the
// index of its generator; lists are chained through `next` (the lists marked "reversed" hold
// their last element first, the order in which the generator emits them).
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace script::compiler {

enum NodeKind : std::uint32_t {
  kNodeComma = 0,          // left, right
  kNodeAssign = 1,         // op ('=' or a compound token), target, value
  kNodeConditional = 2,    // condition, thenPart, elsePart
  kNodeLogical = 3,        // op (kTokenAnd, kTokenOr), left, right
  kNodeBitwise = 4,        // op ('&', '|', '^'), left, right
  kNodeEquality = 5,       // op (==, !=, ===, !==), left, right
  kNodeRelational = 6,     // op ('<', '>', <=, >=), left, right
  kNodeShift = 7,          // op (<<, >>, >>>), left, right
  kNodeMultiplicative = 8, // op ('*', '/', '%'), left, right
  kNodeAdditive = 9,       // op ('+', '-'), left, right
  kNodeThis = 10,
  kNodeNull = 11,
  kNodeTrue = 12,
  kNodeFalse = 13,
  kNodeIdentifier = 14,    // name
  kNodeFloat = 15,         // number
  kNodeInteger = 16,       // integer
  kNodeString = 17,        // text
  kNodeCall = 18,          // count, callee, list = arguments (reversed)
  kNodeMember = 19,        // name, object
  kNodeIndex = 20,         // object, index
  kNodeNew = 21,           // count, callee = constructor, list = arguments (reversed)
  kNodePostfix = 26,       // op (++ or --), target
  kNodeUnary = 27,         // op ('!', '+', '-', '~', delete, typeof, void, ++, --), operand
  kNodeRegex = 28,         // text = source, regexFlags
  kNodeArray = 29,         // count, list = elements (reversed; a hole is a kNodeEmpty node)
  kNodeObject = 30,        // count, list = properties (reversed; kNodeEmpty carriers below)
  kNodeBlock = 31,         // list = statements
  kNodeNestedFunction = 32,  // enclosingName, globalName, name (the function's own name)
  kNodeVar = 33,           // flag = global, count, list = declarators (in order)
  kNodeEmpty = 34,         // also the carrier of holes, properties, cases and catch clauses
  kNodeExpression = 35,    // value
  kNodeIf = 36,            // condition, thenPart, elsePart or none
  kNodeWhile = 37,         // condition, body
  kNodeFor = 38,           // list = declarators or none, init, condition, update, body, count
  kNodeForIn = 39,         // list = the declarator or none, target, object, body
  kNodeContinue = 40,      // name = label or ""
  kNodeBreak = 41,         // name = label or ""
  kNodeReturn = 42,        // value or none
  kNodeWith = 43,          // object, body
  kNodeTry = 44,           // lineAfter (after the body), lineEnd, body, list = catch clauses,
                           // finallyPart or none
  kNodeThrow = 45,         // value
  kNodeDoWhile = 46,       // condition, body
  kNodeSwitch = 47,        // lineEnd (closing brace), value = discriminant, list = cases
  kNodeLabelled = 48,      // name = label, body = the statement
  kNodeFunction = 49,      // lineAfter (body), flag = uses arguments, globalName, name,
                           // list = parameters (identifier nodes), body = block
  kNodeUndefined = 50,
  kNodeVarDeclarator = 254,  // name, value = initial value or none
};

inline constexpr std::uint32_t kLastGeneratedKind = 50;

enum StaticType : std::uint32_t {
  kStaticNone = 0,
  kStaticNull = 1,
  kStaticBoolean = 2,
  kStaticInteger = 3,
  kStaticString = 4,
  kStaticDouble = 5,
  kStaticArray = 6,
  kStaticObject = 7,
  kStaticRegex = 11,
};

// Carrier nodes (kind kNodeEmpty) inside lists:
// - object property: keyType (kTokenInteger, kTokenString or kTokenIdentifier), integer or
//   name = the key, value = the value expression;
// - switch case: line, value = test (none for default), list = statements, lineEnd = line of
//   its last statement;
// - catch clause: line, name = variable, condition or none, body; the first clause also has
//   lineAfter = the line after the last clause.
// The texts are views of the compile's text pool: a node owns nothing, so the nodes of a compile
// are dropped a block at a time, without a walk over them.
struct AstNode {
  NodeKind kind = kNodeEmpty;
  StaticType staticType = kStaticNone;
  std::uint32_t line = 0;

  int op = 0;                // operator token
  std::uint32_t count = 0;   // arguments, elements, properties, declarators
  bool flag = false;         // var: global; function: uses "arguments"
  int keyType = 0;           // object property key's token type
  std::int64_t integer = 0;
  double number = 0.0;
  std::uint32_t regexFlags = 0;
  std::uint32_t lineAfter = 0;
  std::uint32_t lineEnd = 0;
  std::uint32_t height = 1;  // levels of the tree below and including this node

  std::string_view name;           // identifier, member, label, declarator, catch variable,
                                   // key, a function's own name
  std::string_view globalName;     // function and nested-function binding
  std::string_view enclosingName;  // nested-function binding
  std::string_view text;           // string literal bytes, regular-expression source

  // The children. No kind uses two names of one group (see the kinds above), so the names of a
  // group share one place: a big source's tree takes a third less memory to make and to give
  // back.
  union {
    AstNode* left = nullptr;
    AstNode* condition;
    AstNode* target;
    AstNode* callee;
    AstNode* operand;
  };
  union {
    AstNode* right = nullptr;
    AstNode* thenPart;
    AstNode* value;
    AstNode* index;
    AstNode* update;
  };
  union {
    AstNode* elsePart = nullptr;
    AstNode* object;
    AstNode* init;
    AstNode* finallyPart;
  };
  AstNode* body = nullptr;
  AstNode* list = nullptr;

  AstNode* next = nullptr;
};
static_assert(std::is_trivially_destructible_v<AstNode>);

// A list under construction: appended in order or prepended (reversed lists).
struct NodeList {
  AstNode* head = nullptr;
  AstNode* tail = nullptr;
  std::uint32_t count = 0;

  void append(AstNode* node);
  void prepend(AstNode* node);
};

// The kind a node is built as: kinds above 50 (except the var declarator) and the unused kinds
// 22 to 25 become kNodeEmpty.
NodeKind builtKind(std::uint32_t kind);

// True for the kinds that may stand left of an assignment operator (10 to 21, 28, 29, 50).
bool isAssignableKind(NodeKind kind);
// True for the kinds that name what a store changes: an identifier, a member, an index.
bool isReferenceKind(NodeKind kind);

// The child that continues a flat chain (the left operand of a two-operand expression, the
// else part of an if that is itself an if), or null. Chains are walked in loops, so a link
// adds nothing to the height.
const AstNode* chainLink(const AstNode& node);
// True for the two-operand kinds (comma, logical, bitwise, equality, relational, shift,
// multiplicative, additive).
bool isTwoOperandKind(std::uint32_t kind);

// The node's height from those of its children and list members: the nesting that the
// recursive walks of the compiler meet.
std::uint32_t measureHeight(const AstNode& node);

}  // namespace script::compiler
