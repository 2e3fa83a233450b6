/*
 * Recursive-descent parser that builds the syntax tree of a whole source into the compile state.
 * Parser keeps all its working state in state.parser, which initParser resets: the one-token
 * lookahead, recursion depth, function-name stack and counters. It pulls tokens through peekToken
 * and takeToken, and it scans a regular expression straight from the stream when a '/' starts an
 * operand. Top-level statements go to mainStatements, and every function at any depth goes to the
 * functions list. Nesting and finish() cap recursion depth and tree height, and any syntax error
 * ends the parse through reportError.
 */
#include "script/compiler/Parser.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/ScriptStream.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Lexer.h"
#include "script/compiler/SyntaxTree.h"

namespace script::compiler {

namespace {

constexpr const char* kNestingTooDeep = "nesting too deep";

// One level of the two-operand grammar: its operator tokens and the kind of node they build.
struct BinaryLevel {
  std::initializer_list<int> operators;
  NodeKind kind;
};

// Rows run from loosest to tightest binding, and the index is the level binary() climbs, so moving
// a row changes precedence. kTokenIn is not listed, so an expression stops before "in", which
// forStatement relies on.
const BinaryLevel kBinaryLevels[] = {
    {{kTokenOr}, kNodeLogical},
    {{kTokenAnd}, kNodeLogical},
    {{'|'}, kNodeBitwise},
    {{'^'}, kNodeBitwise},
    {{'&'}, kNodeBitwise},
    {{kTokenEqual, kTokenNotEqual, kTokenStrictEqual, kTokenStrictNotEqual}, kNodeEquality},
    {{'<', '>', kTokenLessEqual, kTokenGreaterEqual}, kNodeRelational},
    {{kTokenShl, kTokenShr, kTokenUshr}, kNodeShift},
    {{'+', '-'}, kNodeAdditive},
    {{'*', '/', '%'}, kNodeMultiplicative},
};
constexpr std::size_t kBinaryLevelCount = sizeof kBinaryLevels / sizeof kBinaryLevels[0];

bool isOneOf(int token, std::initializer_list<int> tokens) {
  for (int t : tokens) {
    if (t == token) return true;
  }
  return false;
}

// The level of a two-operand operator, or kBinaryLevelCount for any other token.
std::size_t binaryLevelOf(int token) {
  for (std::size_t level = 0; level < kBinaryLevelCount; ++level) {
    if (isOneOf(token, kBinaryLevels[level].operators)) return level;
  }
  return kBinaryLevelCount;
}

// Every token code from kTokenMulAssign through kTokenShlAssign counts as an assignment, plus '='
// and the two right-shift assignments.
bool isAssignmentOperator(int token) {
  return token == '=' || (token >= kTokenMulAssign && token <= kTokenShlAssign) ||
         token == kTokenShrAssign || token == kTokenUshrAssign;
}

// '+' and '-' are listed here, so at the start of an operand they are read as signs. Between
// operands, binary() takes them first.
bool isUnaryOperator(int token) {
  return isOneOf(token, {'!', '+', '-', '~', kTokenDelete, kTokenTypeof, kTokenVoid,
                         kTokenIncrement, kTokenDecrement});
}

class Parser {
 public:
  // Holds a reference to state.parser, so the lookahead and counters persist in the compile state
  // rather than in this object.
  Parser(EngineContext& ctx, CompileState& state) : ctx_(ctx), state_(state), p_(state.parser) {}

  void program();

 private:
  // Counts one level of recursion for the life of the scope.
  class Nesting {
   public:
    explicit Nesting(Parser& parser) : parser_(parser) {
      // The limit is checked before the increment. If it is hit, the error leaves the constructor
      // unfinished, so no destructor undoes an increment that never happened.
      if (parser_.p_.depth >= kMaxParseDepth) parser_.syntaxError(kNestingTooDeep);
      ++parser_.p_.depth;
    }
    // Runs on a normal return and during unwinding alike.
    ~Nesting() { --parser_.p_.depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };

  // Tokens.
  const Token& peekToken() {
    // At most one token is held. Later peeks return the same token until takeToken clears the
    // flag.
    if (!p_.peeked) {
      p_.peekedToken = nextToken(ctx_, state_);
      p_.peeked = true;
    }
    return p_.peekedToken;
  }
  int peek() { return peekToken().type; }
  bool peekIs(int type) { return peek() == type; }
  // Compares against the line of the last token taken; the line-sensitive rules below rely on this
  // test.
  bool peekOnSameLine() { return peekToken().line == p_.lastLine; }
  Token takeToken() {
    peekToken();
    p_.peeked = false;
    Token token = std::move(p_.peekedToken);
    p_.lastLine = token.line;
    ++p_.tokenCount;
    // Counted so that function() can tell whether its body named "arguments". The count only
    // grows, so a use inside a nested function also counts for every enclosing one.
    if (token.type == kTokenIdentifier && token.text == "arguments") ++p_.argumentsCount;
    return token;
  }
  bool takeIf(int type) {
    if (!peekIs(type)) return false;
    takeToken();
    return true;
  }
  void expect(int type, const char* message) {
    if (!takeIf(type)) syntaxError(message);
  }

  // Errors are reported at the line of the token where the fault shows.
  [[noreturn]] void syntaxError(const char* text) { syntaxErrorAt(errorLine(), text); }
  [[noreturn]] void syntaxErrorAt(std::uint32_t line, const char* text) {
    reportError(ctx_, state_, line, "syntax error: %s", text);
  }
  // ++ and -- need a variable, a property or an element to change: "++5" and "(a + b)++" are
  // refused where the operator stands.
  AstNode* incrementTarget(AstNode* operand, std::uint32_t line) {
    if (!isReferenceKind(operand->kind)) syntaxErrorAt(line, "invalid assignment target");
    return operand;
  }
  // Uses the line of the token in the lookahead when there is one; otherwise, the stream's current
  // line.
  std::uint32_t errorLine() { return p_.peeked ? p_.peekedToken.line : state_.source->line; }
  template <class T>
  T* required(T* node, const char* message) {
    // A null node means the sub-parser found no construct at the current token; message names what
    // was expected.
    if (node == nullptr) syntaxError(message);
    return node;
  }

  // Nodes.
  AstNode* node(NodeKind kind, std::uint32_t line) { return newAstNode(state_, kind, line); }
  AstNode* finish(AstNode* n) {
    // Each finished node gets its height. A tree taller than kMaxTreeHeight is refused even when
    // the recursion depth stayed low, as with long chains built by loops.
    n->height = measureHeight(*n);
    if (n->height > kMaxTreeHeight) syntaxError(kNestingTooDeep);
    return n;
  }
  AstNode* identifierNode(std::string_view name, std::uint32_t line) {
    AstNode* n = node(kNodeIdentifier, line);
    n->name = keep(name);
    return n;
  }
  // A node's text, kept for the compile.
  std::string_view keep(std::string_view text) { return state_.texts.keep(text); }

  void expectSemicolon();
  std::string_view newAnonymousName();

  // Statements.
  AstNode* function();
  AstNode* statement();
  AstNode* block();
  AstNode* functionStatement();
  AstNode* varStatement();
  AstNode* declarators(AstNode* owner, bool afterVar);
  AstNode* ifStatement();
  AstNode* parenthesisedCondition();
  AstNode* doWhileStatement();
  AstNode* whileStatement();
  AstNode* forStatement();
  AstNode* forIn(AstNode* n, AstNode* declarator, AstNode* target);
  AstNode* jumpStatement(NodeKind kind);
  AstNode* returnStatement();
  AstNode* withStatement();
  AstNode* tryStatement();
  AstNode* catchClause();
  AstNode* throwStatement();
  AstNode* switchStatement();
  AstNode* switchClauseStatements(AstNode* clause);
  AstNode* expressionStatement();

  // Expressions.
  AstNode* expression();
  AstNode* assignment();
  AstNode* conditional();
  AstNode* binary(std::size_t lowest);
  AstNode* unary();
  AstNode* postfix();
  AstNode* call();
  AstNode* member();
  AstNode* memberSuffixes(AstNode* e);
  AstNode* arguments(AstNode* n);
  AstNode* primary();
  AstNode* arrayLiteral();
  AstNode* objectLiteral();

  EngineContext& ctx_;
  CompileState& state_;
  ParserState& p_;
};

void Parser::expectSemicolon() {
  if (takeIf(';')) return;
  // A missing ';' is accepted before '}', at the end of input, or when the next token starts on a
  // later line than the last one taken. So "a = 1\nb = 2" is two statements, while "a = 1 b = 2"
  // on one line is an error.
  if (peekIs('}') || peekIs(kTokenEnd) || peekToken().line > p_.lastLine) {
    ++p_.insertedSemicolons;
    if (state_.hasSwitch(kSwitchWarnMissingSemicolon)) {
      reportWarning(ctx_, state_, p_.lastLine, "missing ;");
    }
    return;
  }
  reportError(ctx_, state_, errorLine(), "missing ;");
}

std::string_view Parser::newAnonymousName() {
  char name[32];
  // Builds "@F_" plus a per-parse counter, so the third call gives "@F_2". '@' cannot start an
  // identifier, so these names never clash with names in the source.
  std::snprintf(name, sizeof name, "@F_%u", static_cast<unsigned>(p_.anonymousCount++));
  return keep(name);
}

void Parser::program() {
  // Top-level function declarations go only to p_.functions and leave nothing in the main
  // statement list.
  while (!peekIs(kTokenEnd)) {
    if (peekIs(kTokenFunction)) {
      function();
      continue;
    }
    AstNode* s = required(statement(), "invalid statement");
    // Only var statements standing directly at top level get flag set. One inside a block or a
    // function body keeps it clear.
    if (s->kind == kNodeVar) s->flag = true;
    p_.mainStatements.append(s);
  }
}

AstNode* Parser::function() {
  Nesting nesting(*this);
  // Takes the function keyword itself; every caller arrives with that keyword still in the
  // lookahead.
  const Token keyword = takeToken();
  AstNode* fn = node(kNodeFunction, keyword.line);
  // A function is nested while another function's body is being parsed. The stack holds the
  // globalName of each enclosing function.
  const bool nested = !p_.functionNames.empty();
  if (peekIs(kTokenIdentifier)) {
    fn->name = keep(takeToken().text);
    // A named nested function keeps its own name but gets a generated global name. At top level
    // both are the source name, and an unnamed function uses one generated name for both.
    fn->globalName = nested ? newAnonymousName() : fn->name;
  } else {
    fn->name = newAnonymousName();
    fn->globalName = fn->name;
  }
  p_.functions.append(fn);
  p_.functionNames.push_back(fn->globalName);
  // A snapshot, so the code below can learn whether the parameters or the body took any
  // "arguments" token.
  const std::uint32_t argumentsBefore = p_.argumentsCount;

  expect('(', "missing ( before formal parameters");
  NodeList parameters;
  if (!peekIs(')')) {
    do {
      if (!peekIs(kTokenIdentifier)) syntaxError("illegal identifier");
      const Token name = takeToken();
      parameters.append(identifierNode(name.text, name.line));
    } while (takeIf(','));
  }
  expect(')', "missing ) after formal parameters");
  if (!peekIs('{')) syntaxError("invalid function body");
  const Token open = takeToken();
  fn->lineAfter = open.line;
  AstNode* body = node(kNodeBlock, open.line);
  NodeList statements;
  while (!takeIf('}')) statements.append(required(statement(), "invalid statement"));
  body->list = statements.head;
  fn->body = finish(body);
  fn->list = parameters.head;
  fn->count = parameters.count;
  // Set when "arguments" appeared anywhere since the snapshot, nested functions included.
  fn->flag = p_.argumentsCount > argumentsBefore;
  // An error skips this pop. That does no harm, because initParser builds a fresh ParserState for
  // the next parse.
  p_.functionNames.pop_back();
  return finish(fn);
}

AstNode* Parser::statement() {
  Nesting nesting(*this);
  // Every statement holds one Nesting level, so deeply nested blocks reach kMaxParseDepth.
  switch (peek()) {
    case '{': return block();
    case kTokenFunction: return functionStatement();
    case kTokenVar: return varStatement();
    case kTokenIf: return ifStatement();
    case kTokenDo: return doWhileStatement();
    case kTokenWhile: return whileStatement();
    case kTokenFor: return forStatement();
    case ';': return node(kNodeEmpty, takeToken().line);
    case kTokenContinue: return jumpStatement(kNodeContinue);
    case kTokenBreak: return jumpStatement(kNodeBreak);
    case kTokenReturn: return returnStatement();
    case kTokenWith: return withStatement();
    case kTokenTry: return tryStatement();
    case kTokenThrow: return throwStatement();
    case kTokenSwitch: return switchStatement();
    // Anything else is tried as an expression. If none starts here, the null result reaches the
    // caller's required() as "invalid statement".
    default: return expressionStatement();
  }
}

AstNode* Parser::block() {
  const Token open = takeToken();
  NodeList statements;
  while (!takeIf('}')) statements.append(required(statement(), "invalid statement"));
  // "{}" becomes an empty statement, not a block.
  if (statements.head == nullptr) return node(kNodeEmpty, open.line);
  AstNode* n = node(kNodeBlock, open.line);
  n->list = statements.head;
  return finish(n);
}

AstNode* Parser::functionStatement() {
  const bool nested = !p_.functionNames.empty();
  // Read before function() pushes the new name, so this is the enclosing function's global name.
  const std::string_view enclosing = nested ? p_.functionNames.back() : std::string_view();
  const AstNode* fn = function();
  // The function itself is already in p_.functions. Outside any function (for example, inside a
  // top-level block or if), the statement slot gets an empty node; inside one, a
  // kNodeNestedFunction node carries both functions' names.
  if (!nested) return node(kNodeEmpty, fn->line);
  AstNode* n = node(kNodeNestedFunction, fn->line);
  n->enclosingName = enclosing;
  n->globalName = fn->globalName;
  n->name = fn->name;
  return n;
}

// Declarators after var, into owner's list and count; the last declarator.
AstNode* Parser::declarators(AstNode* owner, bool afterVar) {
  NodeList list;
  do {
    if (!peekIs(kTokenIdentifier)) {
      // Only a missing first name after var gives "missing variable name".
      syntaxError(afterVar && list.count == 0 ? "missing variable name" : "illegal identifier");
    }
    const Token name = takeToken();
    AstNode* d = node(kNodeVarDeclarator, name.line);
    d->name = keep(name.text);
    if (takeIf('=')) d->value = required(assignment(), "invalid variable initialization");
    list.append(finish(d));
  } while (takeIf(','));
  owner->list = list.head;
  owner->count = list.count;
  // The last declarator lets forStatement use the single declarator of a for-in.
  return list.tail;
}

AstNode* Parser::varStatement() {
  AstNode* n = node(kNodeVar, takeToken().line);
  declarators(n, true);
  expectSemicolon();
  return finish(n);
}

AstNode* Parser::parenthesisedCondition() {
  expect('(', "missing ( before condition");
  AstNode* condition = required(expression(), "invalid condition expression");
  expect(')', "missing ) after condition");
  return condition;
}

// An "else if" continues the chain in this loop rather than in a nested statement, so that
// long chains do not deepen the recursion.
AstNode* Parser::ifStatement() {
  std::vector<AstNode*> chain{node(kNodeIf, takeToken().line)};
  for (;;) {
    AstNode* n = chain.back();
    n->condition = parenthesisedCondition();
    n->thenPart = required(statement(), "invalid statement");
    // A dangling else has already been taken by any if inside the then part, so it binds to the
    // nearest if.
    if (!takeIf(kTokenElse)) break;
    if (!peekIs(kTokenIf)) {
      n->elsePart = required(statement(), "invalid statement");
      break;
    }
    n->elsePart = node(kNodeIf, takeToken().line);
    chain.push_back(n->elsePart);
  }
  // Finished last to first, so each else part has its height before the node holding it is
  // measured.
  for (auto n = chain.rbegin(); n != chain.rend(); ++n) finish(*n);
  return chain.front();
}

AstNode* Parser::doWhileStatement() {
  AstNode* n = node(kNodeDoWhile, takeToken().line);
  n->body = required(statement(), "invalid statement");
  expect(kTokenWhile, "missing while after do-loop body");
  n->condition = parenthesisedCondition();
  expectSemicolon();
  return finish(n);
}

AstNode* Parser::whileStatement() {
  AstNode* n = node(kNodeWhile, takeToken().line);
  n->condition = parenthesisedCondition();
  n->body = required(statement(), "invalid statement");
  return finish(n);
}

AstNode* Parser::forIn(AstNode* n, AstNode* declarator, AstNode* target) {
  n->kind = kNodeForIn;
  n->list = declarator;
  n->count = declarator != nullptr ? 1 : 0;
  n->target = target;
  n->object = required(expression(), "invalid expression");
  expect(')', "missing ) after for-loop control");
  n->body = required(statement(), "invalid statement");
  return finish(n);
}

AstNode* Parser::forStatement() {
  AstNode* n = node(kNodeFor, takeToken().line);
  expect('(', "missing ( after for");
  if (takeIf(kTokenVar)) {
    // For "for (var ...)", the declarators go into n itself. With "in" next, exactly one is
    // allowed and it becomes the loop variable.
    AstNode* last = declarators(n, true);
    if (takeIf(kTokenIn)) {
      if (n->count > 1) syntaxError("more than one variable declaration");
      return forIn(n, last, nullptr);
    }
  } else if (!peekIs(';')) {
    n->init = required(expression(), "invalid for-loop initializer or for-in expression");
    if (takeIf(kTokenIn)) {
      // The initializer stops before "in", since in is no binary operator here. For a for-in it
      // must be a plain identifier, as in "for (k in o)", and it moves from init to target.
      if (n->init->kind != kNodeIdentifier) syntaxError("illegal identifier");
      AstNode* target = n->init;
      n->init = nullptr;
      return forIn(n, nullptr, target);
    }
  }
  // Reached for a classic for loop, including one whose var declarators stay in n's list as its
  // initializer. Each of the three parts may be empty.
  expect(';', "missing ; after for-loop initializer");
  if (!peekIs(';')) n->condition = required(expression(), "invalid for-loop condition expression");
  expect(';', "missing ; after for-loop condition");
  if (!peekIs(')')) n->update = required(expression(), "invalid for-loop control expression");
  expect(')', "missing ) after for-loop control");
  n->body = required(statement(), "invalid statement");
  return finish(n);
}

AstNode* Parser::jumpStatement(NodeKind kind) {
  AstNode* n = node(kind, takeToken().line);
  // A label after break or continue counts only on the same line. On a later line, the semicolon
  // is inserted and the identifier starts the next statement.
  if (peekIs(kTokenIdentifier) && peekOnSameLine()) n->name = keep(takeToken().text);
  expectSemicolon();
  return n;
}

AstNode* Parser::returnStatement() {
  AstNode* n = node(kNodeReturn, takeToken().line);
  // With nothing more on the line (a later line, a closing brace or the end of input) the
  // semicolon rule inserts the semicolon and no value is returned.
  if (!peekIs(';') && !peekIs('}') && !peekIs(kTokenEnd) && peekOnSameLine()) {
    n->value = required(expression(), "invalid return");
  }
  expectSemicolon();
  return finish(n);
}

AstNode* Parser::withStatement() {
  AstNode* n = node(kNodeWith, takeToken().line);
  expect('(', "missing ( before with-statement object");
  n->object = required(expression(), "invalid with-statement object");
  expect(')', "missing ) after with-statement object");
  n->body = required(statement(), "invalid with block");
  return finish(n);
}

// The clause is a kNodeEmpty holder: name is the caught variable, and condition is an optional
// guard after "if", as in "catch (e if e > 0)".
AstNode* Parser::catchClause() {
  AstNode* clause = node(kNodeEmpty, takeToken().line);
  expect('(', "missing ( before catch");
  if (!peekIs(kTokenIdentifier)) syntaxError("missing identifier in catch");
  clause->name = keep(takeToken().text);
  if (takeIf(kTokenIf)) clause->condition = required(expression(), "invalid expression");
  expect(')', "missing ) after catch");
  clause->body = required(statement(), "invalid statement");
  return finish(clause);
}

AstNode* Parser::tryStatement() {
  AstNode* n = node(kNodeTry, takeToken().line);
  n->body = required(statement(), "invalid statement");
  // lineAfter is the last line of the try body. The first catch clause's lineAfter then gets the
  // last line of all the clauses, and lineEnd gets the last line of the whole statement.
  n->lineAfter = p_.lastLine;
  NodeList clauses;
  while (peekIs(kTokenCatch)) clauses.append(catchClause());
  if (clauses.head != nullptr) clauses.head->lineAfter = p_.lastLine;
  if (takeIf(kTokenFinally)) n->finallyPart = required(statement(), "invalid statement");
  if (clauses.head == nullptr && n->finallyPart == nullptr) {
    syntaxError("missing catch or finally after try");
  }
  n->list = clauses.head;
  n->count = clauses.count;
  n->lineEnd = p_.lastLine;
  return finish(n);
}

AstNode* Parser::throwStatement() {
  AstNode* n = node(kNodeThrow, takeToken().line);
  n->value = required(expression(), "invalid throw");
  expectSemicolon();
  return finish(n);
}

AstNode* Parser::switchClauseStatements(AstNode* clause) {
  NodeList statements;
  // A clause's statements run until the next case, default, closing brace or end of input. The end
  // of input is then rejected by the check after the clause loop.
  while (!peekIs(kTokenCase) && !peekIs(kTokenDefault) && !peekIs('}') && !peekIs(kTokenEnd)) {
    statements.append(required(statement(), "invalid statement"));
  }
  clause->list = statements.head;
  clause->count = statements.count;
  clause->lineEnd = p_.lastLine;
  return finish(clause);
}

AstNode* Parser::switchStatement() {
  AstNode* n = node(kNodeSwitch, takeToken().line);
  expect('(', "missing ( before switch expression");
  n->value = required(expression(), "invalid switch expression");
  expect(')', "missing ) after switch expression");
  expect('{', "missing { before switch body");
  NodeList clauses;
  bool hasDefault = false;
  for (;;) {
    if (peekIs(kTokenCase)) {
      // Each case clause is a kNodeEmpty holder whose value is its expression; a default clause
      // has no value set.
      AstNode* clause = node(kNodeEmpty, takeToken().line);
      clause->value = required(expression(), "invalid case expression");
      expect(':', "missing : after case label");
      clauses.append(switchClauseStatements(clause));
    } else if (peekIs(kTokenDefault)) {
      const Token keyword = takeToken();
      // A second default is reported at the line of its own keyword.
      if (hasDefault) reportError(ctx_, state_, keyword.line, "more than one switch default");
      hasDefault = true;
      AstNode* clause = node(kNodeEmpty, keyword.line);
      expect(':', "missing : after case label");
      clauses.append(switchClauseStatements(clause));
    } else {
      break;
    }
  }
  if (!peekIs('}')) syntaxError("missing } after switch block");
  n->lineEnd = takeToken().line;
  n->list = clauses.head;
  n->count = clauses.count;
  return finish(n);
}

AstNode* Parser::expressionStatement() {
  AstNode* e = expression();
  if (e == nullptr) return nullptr;
  // An identifier followed by ':' on the same line is a label, as in "outer: for (...)", and the
  // statement after it becomes the body.
  if (e->kind == kNodeIdentifier && peekIs(':') && peekOnSameLine()) {
    takeToken();
    AstNode* n = node(kNodeLabelled, e->line);
    n->name = e->name;
    n->body = required(statement(), "invalid label");
    return finish(n);
  }
  AstNode* n = node(kNodeExpression, e->line);
  n->value = e;
  expectSemicolon();
  return finish(n);
}

AstNode* Parser::expression() {
  AstNode* e = assignment();
  if (e == nullptr) return nullptr;
  // Comma expressions group to the left, so "a, b, c" is (a, b), c.
  while (peekIs(',')) {
    AstNode* n = node(kNodeComma, takeToken().line);
    n->left = e;
    n->right = required(assignment(), "invalid expression");
    e = finish(n);
  }
  return e;
}

AstNode* Parser::assignment() {
  Nesting nesting(*this);
  AstNode* target = conditional();
  // Anything that is not an assignable target followed by an assignment operator comes back as is,
  // leaving any operator for the caller to reject.
  if (target == nullptr || !isAssignableKind(target->kind) || !isAssignmentOperator(peek())) {
    return target;
  }
  const Token op = takeToken();
  AstNode* n = node(kNodeAssign, op.line);
  n->op = op.type;
  n->target = target;
  // Right-recursive, so "a = b = c" assigns c to b first.
  n->value = assignment();
  if (n->value == nullptr) {
    // Directly after "=", a function literal names its function.
    if (op.type != '=' || !peekIs(kTokenFunction)) syntaxError("invalid expression");
    // primary() has no case for function, so a function literal is accepted only right after '='.
    // It is parsed as a full function, and the value becomes an identifier naming its globalName:
    // at top level, "f = function () {}" assigns "@F_n" for the next unused n.
    const AstNode* fn = function();
    n->value = identifierNode(fn->globalName, fn->line);
  }
  return finish(n);
}

AstNode* Parser::conditional() {
  AstNode* condition = binary(0);
  // Both branches are assignments, so "c ? a = 1 : b = 2" parses two assignments, and nested
  // conditionals arrive through assignment().
  if (condition == nullptr || !peekIs('?')) return condition;
  AstNode* n = node(kNodeConditional, takeToken().line);
  n->condition = condition;
  n->thenPart = required(assignment(), "invalid expression");
  expect(':', "missing : in conditional expression");
  n->elsePart = required(assignment(), "invalid expression");
  return finish(n);
}

// Two-operand expressions by precedence climbing (one frame per operand rather than one per
// level): operators of level `lowest` and tighter, each level left-associative.
AstNode* Parser::binary(std::size_t lowest) {
  AstNode* left = unary();
  if (left == nullptr) return nullptr;
  for (;;) {
    const std::size_t level = binaryLevelOf(peek());
    if (level == kBinaryLevelCount || level < lowest) return left;
    const BinaryLevel& rule = kBinaryLevels[level];
    const Token op = takeToken();
    AstNode* n = node(rule.kind, op.line);
    n->op = op.type;
    n->left = left;
    // The right side takes only tighter levels, so a same-level operator returns to this loop and
    // groups left. For "a - b * c - d", the first right side climbs into b * c, giving (a - (b *
    // c)) - d.
    n->right = required(binary(level + 1), "invalid expression");
    // Comparisons are boolean whatever their operands; && and || are boolean only when both sides
    // are already known to be boolean.
    if (rule.kind == kNodeEquality || rule.kind == kNodeRelational ||
        (rule.kind == kNodeLogical && n->left->staticType == kStaticBoolean &&
         n->right->staticType == kStaticBoolean)) {
      n->staticType = kStaticBoolean;
    }
    left = finish(n);
  }
}

AstNode* Parser::unary() {
  // Nesting is held only when an operator is present, so plain operands cost no depth.
  if (!isUnaryOperator(peek())) return postfix();
  Nesting nesting(*this);
  const Token op = takeToken();
  AstNode* n = node(kNodeUnary, op.line);
  n->op = op.type;
  // Recursing lets operators stack, as in "!-x" or "typeof -x".
  n->operand = required(unary(), "invalid expression");
  if (op.type == kTokenIncrement || op.type == kTokenDecrement) incrementTarget(n->operand, op.line);
  return finish(n);
}

AstNode* Parser::postfix() {
  AstNode* e = call();
  if (e == nullptr) return nullptr;
  // A ++ or -- on a later line belongs to the next statement.
  if ((peekIs(kTokenIncrement) || peekIs(kTokenDecrement)) && peekOnSameLine()) {
    const Token op = takeToken();
    AstNode* n = node(kNodePostfix, op.line);
    n->op = op.type;
    n->target = incrementTarget(e, op.line);
    return finish(n);
  }
  return e;
}

AstNode* Parser::call() {
  AstNode* e = member();
  // Call suffixes are looked for only after a member expression. Once one is seen, calls and
  // member suffixes may alternate, as in "a.b(1)[0](2).c".
  if (e == nullptr || !peekIs('(')) return e;
  for (;;) {
    if (peekIs('(')) {
      AstNode* n = node(kNodeCall, peekToken().line);
      n->callee = e;
      e = finish(arguments(n));
    } else if (peekIs('.') || peekIs('[')) {
      e = memberSuffixes(e);
    } else {
      return e;
    }
  }
}

// Any number of ". name" and "[ expression ]" after e.
AstNode* Parser::memberSuffixes(AstNode* e) {
  for (;;) {
    if (peekIs('.')) {
      AstNode* n = node(kNodeMember, takeToken().line);
      if (!peekIs(kTokenIdentifier)) syntaxError("illegal identifier");
      n->name = keep(takeToken().text);
      n->object = e;
      e = finish(n);
    } else if (peekIs('[')) {
      AstNode* n = node(kNodeIndex, takeToken().line);
      n->object = e;
      n->index = required(expression(), "invalid expression");
      expect(']', "missing ] in index expression");
      e = finish(n);
    } else {
      return e;
    }
  }
}

AstNode* Parser::member() {
  AstNode* e = nullptr;
  if (peekIs(kTokenNew)) {
    Nesting nesting(*this);
    AstNode* n = node(kNodeNew, takeToken().line);
    // The callee comes from member(), which stops before a '(' without taking it, so "new a.b(c)"
    // constructs a.b with c. The parentheses are optional: "new A" has no arguments.
    n->callee = required(member(), "invalid expression");
    if (peekIs('(')) arguments(n);
    e = finish(n);
  } else {
    e = primary();
    if (e == nullptr) return nullptr;
  }
  // Suffixes after new apply to the new object: "new A().b" reads b of the result.
  return memberSuffixes(e);
}

// "( arguments )" into n's list (reversed) and count.
AstNode* Parser::arguments(AstNode* n) {
  // Takes the '(' that the caller saw in the lookahead.
  takeToken();
  NodeList list;
  if (!takeIf(')')) {
    do {
      AstNode* argument = assignment();
      if (argument == nullptr) {
        syntaxError(list.count == 0 ? "missing ) after argument list" : "invalid expression");
      }
      // Prepending stores the arguments last-first: for "f(a, b)" the list is b, then a.
      list.prepend(argument);
    } while (takeIf(','));
    expect(')', "missing ) after argument list");
  }
  n->list = list.head;
  n->count = list.count;
  return n;
}

AstNode* Parser::primary() {
  const Token& next = peekToken();
  // line is copied before any takeToken, because taking moves the token out of the lookahead slot
  // that next refers to.
  const std::uint32_t line = next.line;
  switch (next.type) {
    case '(': {
      takeToken();
      AstNode* e = required(expression(), "invalid expression");
      expect(')', "invalid expression");
      return e;
    }
    case '/': {
      takeToken();
      // The lexer returned the '/' as a token and nothing has been peeked beyond it, so the stream
      // sits right after the slash when the rest of the literal is scanned.
      RegexLiteral literal = scanRegexLiteral(ctx_, state_);
      AstNode* n = node(kNodeRegex, line);
      n->text = keep(literal.source);
      n->regexFlags = literal.flags;
      n->staticType = kStaticRegex;
      return n;
    }
    case '[': return arrayLiteral();
    case '{': return objectLiteral();
    case kTokenInteger: {
      AstNode* n = node(kNodeInteger, line);
      n->integer = takeToken().integer;
      n->staticType = kStaticInteger;
      return n;
    }
    case kTokenFloat: {
      AstNode* n = node(kNodeFloat, line);
      n->number = takeToken().number;
      n->staticType = kStaticDouble;
      return n;
    }
    case kTokenString: {
      AstNode* n = node(kNodeString, line);
      n->text = keep(takeToken().text);
      n->staticType = kStaticString;
      return n;
    }
    case kTokenIdentifier: return identifierNode(takeToken().text, line);
    case kTokenThis: takeToken(); return node(kNodeThis, line);
    case kTokenNull: {
      takeToken();
      AstNode* n = node(kNodeNull, line);
      n->staticType = kStaticNull;
      return n;
    }
    case kTokenTrue:
    case kTokenFalse: {
      AstNode* n = node(takeToken().type == kTokenTrue ? kNodeTrue : kNodeFalse, line);
      n->staticType = kStaticBoolean;
      return n;
    }
    case kTokenUndefined: takeToken(); return node(kNodeUndefined, line);
    // No operand starts here; the caller decides whether that is an error.
    default: return nullptr;
  }
}

AstNode* Parser::arrayLiteral() {
  AstNode* n = node(kNodeArray, takeToken().line);
  n->staticType = kStaticArray;
  NodeList elements;
  bool expectElement = true;
  bool afterComma = false;
  for (;;) {
    if (peekIs(']')) {
      // A comma with no element before it adds an empty element, and so does a ']' right after a
      // comma. "[1,,2]" yields 1, empty, 2 (count 3), stored last-first.
      if (afterComma) elements.prepend(node(kNodeEmpty, peekToken().line));
      takeToken();
      break;
    }
    if (peekIs(',')) {
      const Token comma = takeToken();
      if (expectElement) elements.prepend(node(kNodeEmpty, comma.line));
      expectElement = true;
      afterComma = true;
      continue;
    }
    // Two elements with no comma between them, as in "[1 2]", are refused.
    if (!expectElement) syntaxError("missing ] after element list");
    elements.prepend(required(assignment(), "invalid expression"));
    expectElement = false;
    afterComma = false;
  }
  n->list = elements.head;
  n->count = elements.count;
  return finish(n);
}

AstNode* Parser::objectLiteral() {
  AstNode* n = node(kNodeObject, takeToken().line);
  n->staticType = kStaticObject;
  NodeList properties;
  while (!takeIf('}')) {
    const int keyType = peek();
    if (keyType != kTokenInteger && keyType != kTokenString && keyType != kTokenIdentifier) {
      syntaxError("invalid property id");
    }
    const Token key = takeToken();
    AstNode* property = node(kNodeEmpty, key.line);
    property->keyType = keyType;
    // Both the integer and the text are copied from the key token; keyType tells which one holds
    // the key.
    property->integer = key.integer;
    property->name = keep(key.text);
    expect(':', "missing : after property id");
    property->value = required(assignment(), "invalid expression");
    // Properties are prepended, so the list runs last to first.
    properties.prepend(finish(property));
    // A comma before '}' is allowed: "{a: 1,}" ends at the next loop test.
    if (takeIf(',')) continue;
    if (!peekIs('}')) syntaxError("missing } after property list");
  }
  n->list = properties.head;
  n->count = properties.count;
  return finish(n);
}

}  // namespace

AstNode* newAstNode(CompileState& state, std::uint32_t kind, std::uint32_t line) {
  // Each node charges the work check with the cost of making one AstNode before it is added to
  // state.nodes.
  state.check.charge(kWorkToMake<AstNode>);
  AstNode& n = state.nodes.emplace_back();
  n.kind = builtKind(kind);
  n.line = line;
  return &n;
}

// Replaces the whole parser state with a default-constructed one.
void initParser(EngineContext&, CompileState& state) { state.parser = ParserState(); }

void parseProgram(EngineContext& ctx, CompileState& state) { Parser(ctx, state).program(); }

}  // namespace script::compiler
