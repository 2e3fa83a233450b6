/*
 * Turns the parsed tree into stack-machine instructions. generateProgram emits every function on
 * the parser's list, then the main statements as ".main". Each code starts in beginCode with a
 * reserve-locals placeholder, which settleLocals fills from the highest slot used. The Generator
 * walks the tree recursively: expression leaves one value, and node generates statements. Scopes
 * (names to argument or local slots) and jump targets (break and continue labels, open with and
 * try blocks, values kept on the stack) live in CompileState and are shared with the free
 * functions at the end; jump statements and return read them to unwind.
 */
#include "script/compiler/CodeGenerator.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "script/Emitter.h"
#include "script/Opcodes.h"
#include "script/ScriptStream.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SyntaxTree.h"

namespace script::compiler {

namespace {

// The statement kinds that take the labels labelledStatement hands on in pendingLabels_; their
// generators collect them with takePendingLabels.
bool isLoop(const AstNode* node) {
  return node != nullptr && (node->kind == kNodeWhile || node->kind == kNodeDoWhile ||
                             node->kind == kNodeFor || node->kind == kNodeForIn);
}

// A binary operator and its compound-assignment token map to one opcode, so twoOperandStep and
// assignment share the table: '-' and '-=' both give kOpSub. Any token not listed gives kOpNop.
int binaryOpcode(int token) {
  switch (token) {
    case '*': case kTokenMulAssign: return kOpMul;
    case '/': case kTokenDivAssign: return kOpDiv;
    case '%': case kTokenModAssign: return kOpMod;
    case '+': case kTokenAddAssign: return kOpAdd;
    case '-': case kTokenSubAssign: return kOpSub;
    case '&': case kTokenAndAssign: return kOpBitAnd;
    case '^': case kTokenXorAssign: return kOpBitXor;
    case '|': case kTokenOrAssign: return kOpBitOr;
    case kTokenShl: case kTokenShlAssign: return kOpShl;
    case kTokenShr: case kTokenShrAssign: return kOpShr;
    case kTokenUshr: case kTokenUshrAssign: return kOpUshr;
    case kTokenEqual: return kOpEqual;
    case kTokenNotEqual: return kOpNotEqual;
    case kTokenStrictEqual: return kOpStrictEqual;
    case kTokenStrictNotEqual: return kOpStrictNotEqual;
    case '<': return kOpLess;
    case '>': return kOpGreater;
    case kTokenLessEqual: return kOpLessEqual;
    case kTokenGreaterEqual: return kOpGreaterEqual;
    default: return kOpNop;
  }
}

class Generator {
 public:
  // g_ and em_ refer into state, so every Generator built on one CompileState shares the current
  // line, scopes, targets and code.
  Generator(EngineContext& ctx, CompileState& state)
      : ctx_(ctx), state_(state), g_(state.generator), em_(state.emitter) {}

  void program();
  void node(const AstNode* n);

 private:
  // Emitting.
  Instruction* op(int opcode) { return emit(em_, opcode, g_.line, stackEffect(opcode, 0)); }
  // The operand feeds stackEffect, which needs it for kOpCollapse, kOpPopN and kOpReserveLocals.
  Instruction* opInt(int opcode, std::int64_t operand) {
    return emitInteger(em_, opcode, operand, g_.line, stackEffect(opcode, operand));
  }
  Instruction* opName(int opcode, std::string_view name) {
    return emitText(em_, opcode, name, g_.line, stackEffect(opcode, 0));
  }
  Instruction* jump(int opcode, Instruction* label) {
    return emitJump(em_, opcode, label, g_.line, stackEffect(opcode, 0));
  }
  Instruction* label() { return newLabel(em_); }
  // Labels come from label() unplaced, so a jump can name one before its place is known; placing
  // appends it at the current point with the current line.
  void place(Instruction* label) {
    label->line = g_.line;
    appendInstruction(em_, label);
  }
  // An opcode with a one-byte count, split so that no operand passes kMaxByteCount.
  void opCount(int opcode, std::uint32_t count) {
    // A count of 2 * kMaxByteCount + 5 emits two full instructions and one of 5; a count of 0
    // emits none.
    while (count > kMaxByteCount) {
      opInt(opcode, kMaxByteCount);
      count -= kMaxByteCount;
    }
    if (count > 0) opInt(opcode, count);
  }
  void pushSmallInteger(std::int64_t value);
  void pushCount(std::uint32_t count) { pushSmallInteger(count); }
  void dropValues(std::uint32_t count);
  void jumpIf(const AstNode* condition, bool whenTrue, Instruction* label);

  // Scopes and targets.
  bool insideWith() const;
  std::uint32_t totalTries() const;
  // Not empty while generating: beginCode puts one target in, and popJumpTarget keeps the bottom
  // one.
  JumpTarget& innermost() { return g_.targets.back(); }
  // The slot is read back through lookupName because declareName keeps an earlier entry of the
  // same kind in this scope. A second var x therefore reuses the first slot, though nextLocalSlot
  // has still counted a new one.
  std::uint32_t newLocal(std::string_view name, std::uint32_t line);

  // Expressions.
  void expression(const AstNode* n);
  void twoOperandChain(const AstNode* n);
  void twoOperandStep(const AstNode* n);
  void conditional(const AstNode* n);
  void assignment(const AstNode* n);
  void load(const AstNode* target);
  void store(const AstNode* target);
  void call(const AstNode* n);
  void construct(const AstNode* n);
  void arguments(const AstNode* n);
  void postfix(const AstNode* n);
  void unary(const AstNode* n);
  void deleteOperand(const AstNode* operand);
  void arrayLiteral(const AstNode* n);
  void objectLiteral(const AstNode* n);
  void integerLiteral(std::int64_t value);

  // Statements.
  void statements(const AstNode* list);
  void block(const AstNode* n);
  void varStatement(const AstNode* n);
  void ifStatement(const AstNode* n);
  void whileStatement(const AstNode* n);
  void doWhileStatement(const AstNode* n);
  void forStatement(const AstNode* n);
  void forInStatement(const AstNode* n);
  void jumpStatement(const AstNode* n);
  void returnStatement(const AstNode* n);
  void withStatement(const AstNode* n);
  void tryStatement(const AstNode* n);
  void catchClauses(const AstNode* first, Instruction* finallyPoint);
  void switchStatement(const AstNode* n);
  void labelledStatement(const AstNode* n);
  void function(const AstNode* n);
  void argumentsObject(const AstNode* fn, std::uint32_t slot);
  void beginCode(std::string_view name);
  Instruction* reserveLocalsPlaceholder();
  void settleLocals(Instruction* reserve, std::uint32_t line);
  std::vector<std::string_view> takePendingLabels();

  EngineContext& ctx_;
  CompileState& state_;
  // g_.line is the line each emitted instruction is tagged with; node and expression set it from
  // any child that has one and restore it afterwards.
  GeneratorState& g_;
  Emitter& em_;
  // The labels that name the loop about to be generated.
  std::vector<std::string_view> pendingLabels_;
};

// ---- emitting helpers ----

void Generator::pushSmallInteger(std::int64_t value) {
  // 0 to 3 have opcodes of their own, and anything else goes as kOpPushInt with its operand; a
  // call with two arguments pushes its count as kOpPush2.
  switch (value) {
    case 0: op(kOpPush0); return;
    case 1: op(kOpPush1); return;
    case 2: op(kOpPush2); return;
    case 3: op(kOpPush3); return;
    default: opInt(kOpPushInt, value);
  }
}

void Generator::integerLiteral(std::int64_t value) {
  // Literals outside 0 to 3 go through kOpPushConst rather than kOpPushInt: 2 gives kOpPush2, 7
  // gives kOpPushConst 7.
  if (value >= 0 && value <= 3) {
    pushSmallInteger(value);
  } else {
    opInt(kOpPushConst, value);
  }
}

void Generator::jumpIf(const AstNode* condition, bool whenTrue, Instruction* target) {
  // A condition the parser typed as boolean gets the plain true/false jump, and any other
  // condition gets the truthy/falsy form. Every form counts -1: the tested value leaves the stack.
  const bool typed = condition != nullptr && condition->staticType == kStaticBoolean;
  if (whenTrue) {
    jump(typed ? kOpJumpIfTrue : kOpJumpIfTruthy, target);
  } else {
    jump(typed ? kOpJumpIfFalse : kOpJumpIfFalsy, target);
  }
}

// Looks at every target of the current code, not just the innermost, so a name inside a loop
// inside a with is still resolved by name.
bool Generator::insideWith() const {
  for (const JumpTarget& t : g_.targets) {
    if (t.withCount > 0) return true;
  }
  return false;
}

// Counts every try open in the current code, across all targets, which is what a return has to
// leave.
std::uint32_t Generator::totalTries() const {
  std::uint32_t sum = 0;
  for (const JumpTarget& t : g_.targets) sum += t.tryCount;
  return sum;
}

std::uint32_t Generator::newLocal(std::string_view name, std::uint32_t line) {
  const std::uint32_t slot = nextLocalSlot(state_);
  declareName(state_, name, NameKind::Local, slot, line);
  return lookupName(state_, name)->slot;
}

std::vector<std::string_view> Generator::takePendingLabels() {
  // Moving leaves the member unspecified; the clear empties it so that a loop nested in the body
  // does not take the same labels.
  std::vector<std::string_view> names = std::move(pendingLabels_);
  pendingLabels_.clear();
  return names;
}

// ---- program and functions ----

Instruction* Generator::reserveLocalsPlaceholder() {
  // Stack effect and operand start at 0; settleLocals sets both once the slot count is known.
  Instruction* reserve = emitInteger(em_, kOpReserveLocals, 0, g_.line, 0);
  return reserve;
}

// Gives the reserveLocals of the code its count: every slot the generator handed out, so that
// no local lies outside the reserved area. Without locals the instruction goes.
void Generator::settleLocals(Instruction* reserve, std::uint32_t line) {
  if (g_.highestSlot > kMaxLocals) {
    reportError(ctx_, state_, line, "too many local variables");
  }
  if (g_.highestSlot == 0) {
    removeInstruction(em_, reserve);
    return;
  }
  // With locals in slots 0 to 4, highestSlot is 5: the instruction reserves 5 and records a stack
  // change of +5.
  reserve->integer = g_.highestSlot;
  reserve->stackEffect = static_cast<std::int32_t>(g_.highestSlot);
}

void Generator::beginCode(std::string_view name) {
  // Resets the targets to one empty entry, the slot count and the pending labels, so nothing of
  // the previous code carries over. The code's name is copied into the emitter's text pool.
  g_.targets.assign(1, JumpTarget{});
  g_.highestSlot = 0;
  pendingLabels_.clear();
  Instruction* start = emit(em_, kOpFunctionStart, g_.line, 0);
  start->operandKind = kOperandString;
  start->text = em_.texts.keep(name);
}

void Generator::program() {
  for (const AstNode* fn = state_.parser.functions.head; fn != nullptr; fn = fn->next) {
    node(fn);
  }
  g_.line = 1;
  // Keeps only the bottom scope, where the main code declares its locals.
  g_.scopes.resize(1);
  beginCode(".main");
  Instruction* reserve = reserveLocalsPlaceholder();
  statements(state_.parser.mainStatements.head);
  settleLocals(reserve, state_.parser.lastLine);
  finishMainCode(em_);
}

void Generator::function(const AstNode* fn) {
  if (fn->count > kMaxParameters) {
    reportError(ctx_, state_, fn->line, "too many formal parameters");
  }
  g_.scopes.resize(1);
  pushScope(state_);
  // Argument 0 is this (see kNodeThis), and argument 1 is read as the argument count in
  // argumentsObject, so parameters start at 2.
  std::uint32_t slot = 2;
  for (const AstNode* p = fn->list; p != nullptr; p = p->next) {
    declareName(state_, p->name, NameKind::Parameter, slot++, p->line);
  }
  beginCode(fn->globalName);
  // The argument count plus two is taken by kOpPadArguments together with 2 plus the declared
  // parameter count; for function f(a, b) that operand is 4.
  opInt(kOpLoadArg, 1);
  op(kOpAddTwo);
  opInt(kOpPadArguments, 2 + fn->count);
  Instruction* reserve = reserveLocalsPlaceholder();
  // The arguments object is made only when the parser set the function's flag; it goes in a local
  // of the function scope.
  if (fn->flag) argumentsObject(fn, newLocal("arguments", fn->line));
  if (fn->body != nullptr) {
    // A block body is generated as its statement list, without block(). Parameters and the body's
    // top-level locals therefore share the one scope pushed above.
    statements(fn->body->kind == kNodeBlock ? fn->body->list : fn->body);
  }
  // Falling off the end returns undefined, tagged with the closing line when the parser recorded
  // one.
  g_.line = fn->lineEnd != 0 ? fn->lineEnd : g_.line;
  op(kOpPushUndefined);
  op(kOpReturn);
  // The count covers slots used anywhere in the body, since nested scopes go on numbering from
  // their parent's.
  settleLocals(reserve, fn->line);
  popScope(state_);
}

// "arguments": a plain object with the elements 0 to n - 1 (in slots 0 to n - 1, named by
// their index), "length" and "callee".
void Generator::argumentsObject(const AstNode* fn, std::uint32_t slot) {
  // Builds a new Object with zero arguments (count 0, constructor, construct, swap, collapse 2),
  // the same sequence objectLiteral uses, and stores it in the slot.
  op(kOpPush0);
  opName(kOpLoadGlobal, "Object");
  op(kOpConstruct);
  op(kOpSwap);
  opInt(kOpCollapse, 2);
  opInt(kOpStoreLocal, slot);
  // The index counter starts at 0 and stays on the stack through the loop. The loop ends once the
  // counter is no longer less than argument 1.
  op(kOpPush0);
  Instruction* loop = label();
  Instruction* done = label();
  place(loop);
  op(kOpDup);
  opInt(kOpLoadArg, 1);
  op(kOpGreaterEqual);
  jump(kOpJumpIfTrue, done);
  op(kOpDup);
  op(kOpDup);
  op(kOpAddTwo);
  op(kOpLoadArgumentAt);
  // The stack now holds the index, the argument and the index again. The next steps turn the top
  // index into its name and put the object above it, and kOpSetElement takes all three.
  op(kOpSwap);
  // The element is stored under the name of its index: a slot written by integer position
  // keeps no name, and the "length" and "callee" written after it would take it over.
  emitText(em_, kOpPushConst, std::string_view(), g_.line, 1);
  op(kOpAdd);
  opInt(kOpLoadLocal, slot);
  op(kOpSwap);
  op(kOpSetElement);
  op(kOpIncrement);
  jump(kOpJump, loop);
  place(done);
  // On leaving, the counter equals the argument count and becomes the value of length: with three
  // arguments the elements are "0", "1", "2" and length is 3. Each property store takes the value
  // first and the object on top.
  opInt(kOpLoadLocal, slot);
  opName(kOpSetProperty, "length");
  opName(kOpLoadGlobal, fn->globalName);
  opInt(kOpLoadLocal, slot);
  opName(kOpSetProperty, "callee");
}

// ---- dispatch ----

void Generator::node(const AstNode* n) {
  // A null node, or a kind past kLastGeneratedKind, generates nothing.
  if (n == nullptr || n->kind > kLastGeneratedKind) return;
  const std::uint32_t outerLine = g_.line;
  if (n->line != 0) g_.line = n->line;
  switch (n->kind) {
    case kNodeBlock: block(n); break;
    case kNodeNestedFunction:
      // Makes the nested function a property of its enclosing function: the value goes first, the
      // object on top, and kOpSetProperty takes both.
      opName(kOpLoadGlobal, n->globalName);
      opName(kOpLoadGlobal, n->enclosingName);
      opName(kOpSetProperty, n->name);
      break;
    case kNodeVar: varStatement(n); break;
    case kNodeEmpty: break;
    case kNodeExpression:
      expression(n->value);
      // The statement's value is not needed, so the one value the expression left is dropped.
      op(kOpPop);
      break;
    case kNodeIf: ifStatement(n); break;
    case kNodeWhile: whileStatement(n); break;
    case kNodeDoWhile: doWhileStatement(n); break;
    case kNodeFor: forStatement(n); break;
    case kNodeForIn: forInStatement(n); break;
    case kNodeContinue:
    case kNodeBreak: jumpStatement(n); break;
    case kNodeReturn: returnStatement(n); break;
    case kNodeWith: withStatement(n); break;
    case kNodeTry: tryStatement(n); break;
    case kNodeThrow:
      expression(n->value);
      op(kOpThrow);
      break;
    case kNodeSwitch: switchStatement(n); break;
    case kNodeLabelled: labelledStatement(n); break;
    case kNodeFunction: function(n); break;
    default: expression(n); break;
  }
  g_.line = outerLine;
}

// ---- expressions ----

void Generator::expression(const AstNode* n) {
  // A missing expression still leaves one value, which callers count on, e.g. return without a
  // value.
  if (n == nullptr) {
    op(kOpPushUndefined);
    return;
  }
  const std::uint32_t outerLine = g_.line;
  if (n->line != 0) g_.line = n->line;
  switch (n->kind) {
    case kNodeComma:
    case kNodeLogical:
    case kNodeBitwise:
    case kNodeEquality:
    case kNodeRelational:
    case kNodeShift:
    case kNodeMultiplicative:
    case kNodeAdditive: twoOperandChain(n); break;
    case kNodeAssign: assignment(n); break;
    case kNodeConditional: conditional(n); break;
    case kNodeThis: opInt(kOpLoadArg, 0); break;
    case kNodeNull: op(kOpPushNull); break;
    case kNodeTrue: op(kOpPushTrue); break;
    case kNodeFalse: op(kOpPushFalse); break;
    case kNodeUndefined: op(kOpPushUndefined); break;
    case kNodeIdentifier:
    case kNodeMember:
    case kNodeIndex: load(n); break;
    case kNodeFloat: emitDouble(em_, n->number, g_.line); break;
    case kNodeInteger: integerLiteral(n->integer); break;
    case kNodeString: emitText(em_, kOpPushConst, n->text, g_.line, 1); break;
    case kNodeRegex:
      emitRegExp(em_, n->text, static_cast<std::uint8_t>(n->regexFlags), g_.line);
      break;
    case kNodeCall: call(n); break;
    case kNodeNew: construct(n); break;
    case kNodePostfix: postfix(n); break;
    case kNodeUnary: unary(n); break;
    case kNodeArray: arrayLiteral(n); break;
    case kNodeObject: objectLiteral(n); break;
    default:
      // Not an expression (a statement kind cannot stand here); keep the stack balanced.
      op(kOpPushUndefined);
      break;
  }
  g_.line = outerLine;
}

// A chain of two-operand expressions down their left operands (a + b + c ...) in one loop:
// the innermost left operand first, then each link's own part, each under its own line.
void Generator::twoOperandChain(const AstNode* n) {
  // Collects the links from the outermost down. a + b + c is (a + b) + c, so links holds "+ c"
  // then "+ b" and first ends on a. Then a is generated, then "+ b", then "+ c", with no recursion
  // along the left side however long the chain.
  std::vector<std::pair<const AstNode*, std::uint32_t>> links;  // link, its line
  const AstNode* first = n;
  for (std::uint32_t line = g_.line; first != nullptr && isTwoOperandKind(first->kind);
       first = first->left) {
    // A link without a line takes the line of the link above it.
    if (first->line != 0) line = first->line;
    links.emplace_back(first, line);
  }
  expression(first);
  for (auto link = links.rbegin(); link != links.rend(); ++link) {
    g_.line = link->second;
    twoOperandStep(link->first);
  }
}

// What follows the left operand's value.
void Generator::twoOperandStep(const AstNode* n) {
  if (n->kind == kNodeComma) {
    // Drops the left value; only the right one remains as the result.
    op(kOpPop);
    expression(n->right);
  } else if (n->kind == kNodeLogical) {
    // For a || b the copy of a is tested and, when true, kept as the result by jumping to end;
    // otherwise it is popped and b is generated. && jumps on false instead, and the left operand's
    // static type picks the jump form.
    Instruction* end = label();
    op(kOpDup);
    jumpIf(n->left, n->op == kTokenOr, end);
    op(kOpPop);
    expression(n->right);
    place(end);
  } else {
    expression(n->right);
    op(binaryOpcode(n->op));
  }
}

void Generator::conditional(const AstNode* n) {
  // Either path leaves one value, from the then part or the else part.
  Instruction* elseLabel = label();
  Instruction* end = label();
  expression(n->condition);
  jumpIf(n->condition, false, elseLabel);
  expression(n->thenPart);
  jump(kOpJump, end);
  place(elseLabel);
  expression(n->elsePart);
  place(end);
}

void Generator::assignment(const AstNode* n) {
  // Plain = needs only the value; x += 2 loads x, pushes 2 and adds.
  if (n->op == '=') {
    expression(n->value);
  } else {
    load(n->target);
    expression(n->value);
    op(binaryOpcode(n->op));
  }
  // The store takes the value off the stack, so a copy is kept as the assignment's result.
  op(kOpDup);
  store(n->target);
}

void Generator::load(const AstNode* target) {
  switch (target->kind) {
    case kNodeIdentifier:
      // A name found in a scope is an argument or local slot. Any other name is read by name when
      // a with is open in this code, and as a global otherwise.
      if (const ScopeEntry* entry = lookupName(state_, target->name)) {
        opInt(entry->kind == NameKind::Parameter ? kOpLoadArg : kOpLoadLocal, entry->slot);
      } else {
        opName(insideWith() ? kOpLoadName : kOpLoadGlobal, target->name);
      }
      break;
    case kNodeMember:
      expression(target->object);
      opName(kOpGetProperty, target->name);
      break;
    case kNodeIndex:
      expression(target->object);
      expression(target->index);
      op(kOpGetElement);
      break;
    // Any other expression is simply evaluated, so a call result can be read like a value.
    default: expression(target); break;
  }
}

// Stores the value on top into the target and removes it. A target that names no variable,
// property or element (the parser lets `1 = 2` through) simply drops the value.
void Generator::store(const AstNode* target) {
  switch (target->kind) {
    case kNodeIdentifier:
      if (const ScopeEntry* entry = lookupName(state_, target->name)) {
        opInt(entry->kind == NameKind::Parameter ? kOpStoreArg : kOpStoreLocal, entry->slot);
      } else {
        opName(insideWith() ? kOpStoreName : kOpStoreGlobal, target->name);
      }
      break;
    case kNodeMember:
      // The value is already on the stack; the object goes on top and kOpSetProperty takes both.
      expression(target->object);
      opName(kOpSetProperty, target->name);
      break;
    case kNodeIndex:
      // Value, object, index: kOpSetElement takes all three.
      expression(target->object);
      expression(target->index);
      op(kOpSetElement);
      break;
    default: op(kOpPop); break;
  }
}

void Generator::arguments(const AstNode* n) {
  // Arguments go left to right, then their count: f(a, b) pushes a, b, 2.
  for (const AstNode* a = n->list; a != nullptr; a = a->next) expression(a);
  pushCount(n->count);
}

void Generator::call(const AstNode* n) {
  arguments(n);
  const AstNode* callee = n->callee;
  // A plain name is loaded first even under a with; there kOpCallName gets the name as well.
  if (callee->kind == kNodeIdentifier) {
    load(callee);
    if (insideWith()) {
      opName(kOpCallName, callee->name);
    } else {
      op(kOpCall);
    }
  } else if (callee->kind == kNodeMember) {
    // Only the object is pushed; kOpCallMethod gets the property name as its operand.
    expression(callee->object);
    opName(kOpCallMethod, callee->name);
  } else {
    expression(callee);
    op(kOpCall);
  }
  // Calls count +1 and leave their operands. Collapsing count + 2 removes the arguments, the count
  // and the callee or object (four values for f(a, b)), split if it passes kMaxByteCount.
  opCount(kOpCollapse, n->count + 2);
}

void Generator::construct(const AstNode* n) {
  arguments(n);
  // As in a call, the arguments and count come first and the collapse covers count + 2 values;
  // here a swap comes between kOpConstruct and the collapse.
  expression(n->callee);
  op(kOpConstruct);
  op(kOpSwap);
  opCount(kOpCollapse, n->count + 2);
}

void Generator::postfix(const AstNode* n) {
  // For x++ with x at 5, the loaded 5 is copied and 6 is computed and stored, so the copy 5 is the
  // result.
  load(n->target);
  op(kOpDup);
  op(kOpPush1);
  op(n->op == kTokenIncrement ? kOpAdd : kOpSub);
  store(n->target);
}

void Generator::unary(const AstNode* n) {
  switch (n->op) {
    case '!': expression(n->operand); op(kOpNot); break;
    case '-': expression(n->operand); op(kOpNegate); break;
    case '+': expression(n->operand); break;
    case '~':
      expression(n->operand);
      // ~x is generated as x ^ -1.
      opInt(kOpPushConst, -1);
      op(kOpBitXor);
      break;
    case kTokenTypeof: expression(n->operand); op(kOpTypeof); break;
    case kTokenVoid:
      // The operand is still evaluated for its effects before undefined replaces it.
      expression(n->operand);
      op(kOpPop);
      op(kOpPushUndefined);
      break;
    case kTokenIncrement:
    case kTokenDecrement:
      // For ++x with x at 5, 6 is computed and copied, and one copy is stored, so the result is 6.
      load(n->operand);
      op(kOpPush1);
      op(n->op == kTokenIncrement ? kOpAdd : kOpSub);
      op(kOpDup);
      store(n->operand);
      break;
    case kTokenDelete: deleteOperand(n->operand); break;
    default: expression(n->operand); break;
  }
}

void Generator::deleteOperand(const AstNode* operand) {
  switch (operand->kind) {
    case kNodeMember:
      expression(operand->object);
      opName(kOpDeleteProperty, operand->name);
      break;
    case kNodeIndex:
      expression(operand->object);
      expression(operand->index);
      op(kOpDeleteElement);
      break;
    case kNodeIdentifier:
      // For a name, null goes on the stack first, and the delete instructions have no stack effect
      // of their own, so the expression's one value is in place. Here an open with is checked
      // before the scopes, unlike in load and store.
      op(kOpPushNull);
      if (insideWith()) {
        opName(kOpDeleteName, operand->name);
      } else if (const ScopeEntry* entry = lookupName(state_, operand->name)) {
        opInt(entry->kind == NameKind::Parameter ? kOpDeleteArg : kOpDeleteLocal, entry->slot);
      } else {
        opName(kOpDeleteGlobal, operand->name);
      }
      break;
    default:
      // Nothing to delete: the operand is evaluated for its effects and the result is true.
      expression(operand);
      op(kOpPop);
      op(kOpPushTrue);
      break;
  }
}

void Generator::arrayLiteral(const AstNode* n) {
  for (const AstNode* e = n->list; e != nullptr; e = e->next) {
    // A hole gives undefined: [1, , 3] pushes 1, undefined, 3.
    if (e->kind == kNodeEmpty) {
      op(kOpPushUndefined);
    } else {
      expression(e);
    }
  }
  // The element count goes in negated, unlike a call's count: -3 for [1, , 3]. The construct, swap
  // and collapse by count + 2 then follow as in construct.
  opInt(kOpPushInt, -static_cast<std::int64_t>(n->count));
  opName(kOpLoadGlobal, "Array");
  op(kOpConstruct);
  op(kOpSwap);
  opCount(kOpCollapse, n->count + 2);
}

void Generator::objectLiteral(const AstNode* n) {
  op(kOpPush0);
  opName(kOpLoadGlobal, "Object");
  op(kOpConstruct);
  op(kOpSwap);
  opInt(kOpCollapse, 2);
  for (const AstNode* p = n->list; p != nullptr; p = p->next) {
    // For each property: copy the object, push the value, swap so the object is on top. The store
    // takes value and object and leaves the original.
    op(kOpDup);
    expression(p->value);
    op(kOpSwap);
    if (p->keyType == kTokenIdentifier) {
      opName(kOpSetProperty, p->name);
      continue;
    }
    // A numeric or quoted key is pushed as a value and stored as an element; { 2: x, "s": y } uses
    // kOpSetElement for both.
    if (p->keyType == kTokenInteger) {
      integerLiteral(p->integer);
    } else {
      emitText(em_, kOpPushConst, p->name, g_.line, 1);
    }
    op(kOpSetElement);
  }
}

// ---- statements ----

void Generator::statements(const AstNode* list) {
  for (const AstNode* s = list; s != nullptr; s = s->next) node(s);
}

void Generator::block(const AstNode* n) {
  // The block's numbering starts where the enclosing scope stands, so its locals do not overlap
  // live ones, and a later sibling block reuses the same slots. With outer locals 0 and 1, two
  // sibling blocks that each declare one local both use slot 2.
  pushScope(state_);
  statements(n->list);
  popScope(state_);
}

void Generator::varStatement(const AstNode* n) {
  for (const AstNode* d = n->list; d != nullptr; d = d->next) {
    g_.line = d->line != 0 ? d->line : g_.line;
    // With the flag set the declarations are globals: only initialized ones emit code, as a global
    // store.
    if (n->flag) {
      if (d->value == nullptr) continue;
      expression(d->value);
      opName(kOpStoreGlobal, d->name);
      continue;
    }
    // The name is declared before its initializer is generated, so in var x = x the right side
    // already reads the new local.
    const std::uint32_t slot = newLocal(d->name, d->line);
    if (d->value == nullptr) continue;
    expression(d->value);
    opInt(kOpStoreLocal, slot);
  }
}

// An else part that is an if continues the loop, so that a chain of else-if branches does
// not deepen the recursion; the end labels fall on one place after the last branch.
void Generator::ifStatement(const AstNode* n) {
  const std::uint32_t outerLine = g_.line;
  std::vector<Instruction*> ends;
  for (;;) {
    // Each link of an else-if chain gets its own else and end labels; its then part jumps to its
    // end, past all later branches.
    Instruction* elseLabel = label();
    Instruction* end = label();
    ends.push_back(end);
    expression(n->condition);
    jumpIf(n->condition, false, elseLabel);
    node(n->thenPart);
    jump(kOpJump, end);
    place(elseLabel);
    // When chainLink gives null, the loop stops at this if, whose else part (if any) is generated
    // below.
    if (chainLink(*n) == nullptr) break;
    n = n->elsePart;
    if (n->line != 0) g_.line = n->line;
  }
  node(n->elsePart);
  // All end labels fall on one point after the last else part.
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) place(*end);
  g_.line = outerLine;
}

void Generator::whileStatement(const AstNode* n) {
  // The labels are taken before the body is generated, so nested loops cannot take them.
  std::vector<std::string_view> names = takePendingLabels();
  Instruction* top = label();
  Instruction* end = label();
  place(top);
  expression(n->condition);
  jumpIf(n->condition, false, end);
  // break goes to end and continue to top, where the condition is tested again; the loop keeps no
  // values on the stack.
  pushJumpTarget(state_, end, top, 0, std::move(names));
  node(n->body);
  popJumpTarget(state_);
  jump(kOpJump, top);
  place(end);
}

void Generator::doWhileStatement(const AstNode* n) {
  std::vector<std::string_view> names = takePendingLabels();
  Instruction* top = label();
  Instruction* next = label();
  Instruction* end = label();
  place(top);
  // continue goes to next, the condition test, so a continued round still checks it.
  pushJumpTarget(state_, end, next, 0, std::move(names));
  node(n->body);
  popJumpTarget(state_);
  place(next);
  g_.line = n->condition != nullptr && n->condition->line != 0 ? n->condition->line : g_.line;
  expression(n->condition);
  jumpIf(n->condition, true, top);
  place(end);
}

void Generator::forStatement(const AstNode* n) {
  std::vector<std::string_view> names = takePendingLabels();
  const bool hasVar = n->list != nullptr;
  if (hasVar) {
    // Declared loop variables get their own scope, popped after end.
    pushScope(state_);
    for (const AstNode* d = n->list; d != nullptr; d = d->next) {
      const std::uint32_t slot = newLocal(d->name, d->line);
      if (d->value == nullptr) continue;
      expression(d->value);
      opInt(kOpStoreLocal, slot);
    }
  } else if (n->init != nullptr) {
    expression(n->init);
    op(kOpPop);
  }
  Instruction* top = label();
  Instruction* next = label();
  Instruction* end = label();
  place(top);
  if (n->condition != nullptr) {
    expression(n->condition);
    jumpIf(n->condition, false, end);
  } else {
    // Without a condition the test is a constant true, so the jump to end is not taken from here.
    op(kOpPushTrue);
    jump(kOpJumpIfFalse, end);
  }
  // continue goes to next, so the update still runs.
  pushJumpTarget(state_, end, next, 0, std::move(names));
  node(n->body);
  popJumpTarget(state_);
  place(next);
  if (n->update != nullptr) {
    expression(n->update);
    op(kOpPop);
  }
  jump(kOpJump, top);
  place(end);
  if (hasVar) popScope(state_);
}

void Generator::forInStatement(const AstNode* n) {
  std::vector<std::string_view> names = takePendingLabels();
  const AstNode* declarator = n->list;
  std::uint32_t slot = 0;
  if (declarator != nullptr) {
    pushScope(state_);
    slot = newLocal(declarator->name, declarator->line);
    if (declarator->value != nullptr) {
      expression(declarator->value);
      opInt(kOpStoreLocal, slot);
    }
  }
  expression(n->object);
  // Object, copy, 0, swap and 0 leave four values for kOpEnumNext at top. By the recorded stack
  // effects, the conditional jump and the store then leave two of them while the body runs.
  op(kOpDup);
  op(kOpPush0);
  op(kOpSwap);
  op(kOpPush0);
  Instruction* top = label();
  Instruction* next = label();
  Instruction* exhausted = label();
  Instruction* end = label();
  place(top);
  op(kOpEnumNext);
  jump(kOpJumpIfFalse, exhausted);
  if (declarator != nullptr) {
    opInt(kOpStoreLocal, slot);
  } else {
    store(n->target);
  }
  // The object and the position stay on the stack while the body runs.
  pushJumpTarget(state_, end, next, 2, std::move(names));
  node(n->body);
  popJumpTarget(state_);
  place(next);
  // At next, one is added to the top value and the recorded effects bring the stack back to four
  // values for kOpEnumNext at top.
  op(kOpPush1);
  op(kOpAdd);
  op(kOpDup);
  opInt(kOpRotate, -3);
  op(kOpDup);
  opInt(kOpRotate, 4);
  op(kOpSwap);
  jump(kOpJump, top);
  place(exhausted);
  // The exhausted path holds one value more than a break arriving at end. That value is dropped,
  // so both paths reach end with the two kept values, which kOpPopN 2 removes.
  op(kOpPop);
  place(end);
  opInt(kOpPopN, 2);
  if (declarator != nullptr) popScope(state_);
}

// break and continue: leave the with-scopes and try blocks they cross, drop the values the
// constructs they leave keep on the stack, and jump.
void Generator::jumpStatement(const AstNode* n) {
  const bool isBreak = n->kind == kNodeBreak;
  // With a name, the target bearing it; without, the innermost target that has such a label. A
  // missing target is reported as an error.
  Instruction* target =
      isBreak ? findBreakLabel(state_, n->name) : findContinueLabel(state_, n->name);
  if (target == nullptr) {
    reportError(ctx_, state_, n->line, isBreak ? "invalid break" : "invalid continue");
  }
  std::uint32_t withs = 0;
  std::uint32_t tries = 0;
  auto matches = [&](const JumpTarget& t) {
    return (isBreak ? t.breakLabel : t.continueLabel) == target;
  };
  // Counts from the innermost target up to and including the matched one. A with or try opened
  // directly in a loop body is recorded on the loop's own entry, so break leaves it too.
  for (auto t = g_.targets.rbegin(); t != g_.targets.rend(); ++t) {
    withs += t->withCount;
    tries += t->tryCount;
    if (matches(*t)) break;
  }
  opCount(kOpLeaveWith, withs);
  opCount(kOpLeaveTry, tries);
  std::uint32_t kept = 0;
  // Kept values of the targets inside the matched one are dropped. The matched target's own values
  // stay, as its end or next point expects: for-in pops its two at end, and switch pops its value.
  for (auto t = g_.targets.rbegin(); t != g_.targets.rend() && !matches(*t); ++t) {
    // When leaving a finally statement, the values counted so far are dropped first, which brings
    // its flag to the top.
    if (t->finallyFlag) {
      // Leaving a finally statement: its flag, and the thrown value under a true flag.
      dropValues(kept);
      kept = 0;
      Instruction* flagFalse = label();
      jump(kOpJumpIfFalse, flagFalse);
      op(kOpPop);
      place(flagFalse);
    }
    kept += t->keptValues;
  }
  dropValues(kept);
  jump(kOpJump, target);
}

void Generator::dropValues(std::uint32_t count) {
  // One value is a plain pop; a count of zero emits nothing through opCount.
  if (count == 1) {
    op(kOpPop);
  } else {
    opCount(kOpPopN, count);
  }
}

void Generator::returnStatement(const AstNode* n) {
  // Leaves every open try of the code before the value is generated; with counts and kept values
  // are not looked at here.
  opCount(kOpLeaveTry, totalTries());
  expression(n->value);
  op(kOpReturn);
}

void Generator::withStatement(const AstNode* n) {
  expression(n->object);
  op(kOpEnterWith);
  // Counted on the innermost target, so a jump statement inside emits kOpLeaveWith for it.
  ++innermost().withCount;
  node(n->body);
  --innermost().withCount;
  opInt(kOpLeaveWith, 1);
}

// The code at the finally point sees either false alone (completed or handled) or a thrown
// value under true (to be thrown again after the finally statement).
void Generator::tryStatement(const AstNode* n) {
  Instruction* finallyPoint = label();
  Instruction* handler = label();
  // kOpEnterTry names the handler. While the body runs, the try is counted on the innermost
  // target, so break, continue and return inside it leave it.
  jump(kOpEnterTry, handler);
  ++innermost().tryCount;
  node(n->body);
  --innermost().tryCount;
  if (n->lineAfter != 0) g_.line = n->lineAfter;
  opInt(kOpLeaveTry, 1);
  // On normal completion the try is left and false goes alone to the finally point.
  op(kOpPushFalse);
  jump(kOpJump, finallyPoint);
  place(handler);
  if (n->list == nullptr) {
    // Without catch clauses the handler puts true over the thrown value, so it is thrown again
    // after the finally statement.
    op(kOpPushTrue);
  } else {
    catchClauses(n->list, finallyPoint);
  }
  place(finallyPoint);
  if (n->finallyPart != nullptr) {
    // The finally part gets a target with no labels, so unlabelled break and continue look past
    // it. finallyFlag tells jumpStatement to drop the flag, and the thrown value under a true
    // flag, when a jump leaves it.
    pushJumpTarget(state_, nullptr, nullptr, 0, {});
    innermost().finallyFlag = true;
    node(n->finallyPart);
    popJumpTarget(state_);
  }
  if (n->lineEnd != 0) g_.line = n->lineEnd;
  Instruction* end = label();
  // False goes on after the statement; true throws the value below it.
  jump(kOpJumpIfFalse, end);
  op(kOpThrow);
  place(end);
}

void Generator::catchClauses(const AstNode* first, Instruction* finallyPoint) {
  // Puts false under the thrown value; the flag stays false until a clause is taken.
  op(kOpPushFalse);
  op(kOpSwap);
  Instruction* clauseThrew = label();
  // The clauses run under a try of their own, so a throw inside one reaches clauseThrew.
  jump(kOpEnterTry, clauseThrew);
  ++innermost().tryCount;
  Instruction* noneTaken = label();
  Instruction* start = label();
  for (const AstNode* clause = first; clause != nullptr; clause = clause->next) {
    g_.line = clause->line != 0 ? clause->line : g_.line;
    Instruction* bodyLabel = label();
    Instruction* nextStart = clause->next != nullptr ? label() : noneTaken;
    place(start);
    pushScope(state_);
    // Each clause has its own scope and a new local for its name, which gets a copy of the thrown
    // value.
    const std::uint32_t slot = newLocal(clause->name, clause->line);
    op(kOpDup);
    opInt(kOpStoreLocal, slot);
    if (clause->condition != nullptr) {
      Instruction* conditionThrew = label();
      // A throw while testing the condition goes to conditionThrew, which pops one value and goes
      // on to the next clause.
      jump(kOpEnterTry, conditionThrew);
      ++innermost().tryCount;
      expression(clause->condition);
      --innermost().tryCount;
      opInt(kOpLeaveTry, 1);
      jumpIf(clause->condition, false, nextStart);
      jump(kOpJump, bodyLabel);
      place(conditionThrew);
      op(kOpPop);
      jump(kOpJump, nextStart);
    }
    place(bodyLabel);
    // Swap, pop, push true, swap turns false-then-value into true-then-value: the flag now marks a
    // clause as taken.
    op(kOpSwap);
    op(kOpPop);
    op(kOpPushTrue);
    op(kOpSwap);
    // The flag and the thrown value stay on the stack while the clause body runs.
    pushJumpTarget(state_, nullptr, nullptr, 2, {});
    node(clause->body);
    popJumpTarget(state_);
    popScope(state_);
    // After a clause body, as when no clause matches, control reaches noneTaken, where the flag
    // tells the two apart.
    jump(kOpJump, noneTaken);
    start = nextStart;
  }
  place(noneTaken);
  --innermost().tryCount;
  opInt(kOpLeaveTry, 1);
  // The flag comes on top. After a taken clause the thrown value is dropped and false is pushed.
  // When no clause was taken, true goes over the value so that it is thrown again after the
  // finally statement.
  op(kOpSwap);
  Instruction* taken = label();
  jump(kOpJumpIfTrue, taken);
  op(kOpPushTrue);
  jump(kOpJump, finallyPoint);
  place(taken);
  op(kOpPop);
  op(kOpPushFalse);
  jump(kOpJump, finallyPoint);
  place(clauseThrew);
  // kOpCollapse 2 takes two values off, and true then marks what is left as a value to throw again
  // at the finally point.
  opInt(kOpCollapse, 2);
  op(kOpPushTrue);
}

void Generator::switchStatement(const AstNode* n) {
  // The switch value stays on the stack for every case test and is popped at end. A break reaches
  // end with that value still there, so the target keeps one value; its null continue label makes
  // an unlabelled continue look past the switch.
  expression(n->value);
  Instruction* end = label();
  pushJumpTarget(state_, end, nullptr, 1, {});
  // Labels: a test label for every case clause, a body label for every clause.
  std::vector<const AstNode*> clauses;
  for (const AstNode* c = n->list; c != nullptr; c = c->next) clauses.push_back(c);
  std::vector<Instruction*> tests;
  std::vector<Instruction*> bodies;
  Instruction* defaultLabel = nullptr;
  for (const AstNode* c : clauses) {
    tests.push_back(label());
    bodies.push_back(label());
    if (c->value == nullptr) defaultLabel = label();
  }
  auto nextCaseTest = [&](std::size_t i) -> Instruction* {
    for (std::size_t k = i + 1; k < clauses.size(); ++k) {
      // Skips defaults: a failed case test goes on to the next case, and only after the last case
      // to the default or the end.
      if (clauses[k]->value != nullptr) return tests[k];
    }
    return nullptr;
  };
  for (std::size_t i = 0; i < clauses.size(); ++i) {
    const AstNode* c = clauses[i];
    g_.line = c->line != 0 ? c->line : g_.line;
    if (c->value != nullptr) {
      // The first clause's test is reached by falling in, so its label is never placed.
      if (i > 0) place(tests[i]);
      op(kOpDup);
      expression(c->value);
      // Each case value is matched by strict equality against a copy of the switch value.
      op(kOpStrictEqual);
      Instruction* miss = nextCaseTest(i);
      if (miss == nullptr) miss = defaultLabel != nullptr ? defaultLabel : end;
      jump(kOpJumpIfFalse, miss);
    } else {
      // A default before every case first jumps to the first case test; with no case at all, it
      // jumps to its own label just after.
      if (i == 0) {
        Instruction* firstTest = nextCaseTest(i);
        jump(kOpJump, firstTest != nullptr ? firstTest : defaultLabel);
      }
      place(defaultLabel);
    }
    // Each body ends by jumping to the next clause's body, which gives fall-through; bodies[0] has
    // no jump to it and is not placed. Example: for case 1: A; default: B; case 2: C, a miss on 1
    // tests 2, a miss on 2 goes to B, and B falls into C past the test of 2.
    if (i > 0) place(bodies[i]);
    statements(c->list);
    jump(kOpJump, i + 1 < clauses.size() ? bodies[i + 1] : end);
  }
  popJumpTarget(state_);
  if (n->lineEnd != 0) g_.line = n->lineEnd;
  place(end);
  op(kOpPop);
}

// Labels on a loop name the loop itself, so that continue with any of them goes on with the
// loop's next round: every label of a run of labels that ends in the loop names it. Any other
// statement gets a target of its own.
void Generator::labelledStatement(const AstNode* n) {
  std::vector<std::string_view> names;
  const AstNode* body = n;
  // Collects a run of nested labels down to the first statement that is not labelled.
  for (; body != nullptr && body->kind == kNodeLabelled; body = body->body) {
    isLabelUnused(state_, body->name);
    names.push_back(body->name);
  }
  if (isLoop(body)) {
    // The loop takes all the names through pendingLabels_, which is cleared afterwards in case the
    // loop left them.
    pendingLabels_ = std::move(names);
    node(body);
    pendingLabels_.clear();
    return;
  }
  Instruction* again = label();
  Instruction* end = label();
  // Only this label names the target; node(n->body) handles any inner label of the run the same
  // way. A continue naming it jumps to again, the start of the body.
  pushJumpTarget(state_, end, again, 0, {n->name});
  place(again);
  node(n->body);
  popJumpTarget(state_);
  place(end);
}

}  // namespace

// Gives the net change of stack depth recorded with each instruction. Stores count -1 (the value),
// kOpSetProperty -2 (value, object) and kOpSetElement -3 (value, object, index). kOpCollapse and
// kOpPopN remove their operand's count, and kOpReserveLocals adds it. Anything not listed, such as
// kOpSwap, kOpRotate or kOpJump, counts 0.
std::int32_t stackEffect(int opcode, std::int64_t operand) {
  switch (opcode) {
    case kOpCollapse:
    case kOpPopN: return -static_cast<std::int32_t>(operand);
    case kOpReserveLocals: return static_cast<std::int32_t>(operand);
    case kOpCallName: case kOpCall: case kOpCallMethod: case kOpConstruct:
    case kOpLoadName: case kOpLoadArg: case kOpLoadLocal: case kOpLoadGlobal:
    case kOpPushInt: case kOpPush0: case kOpPush1: case kOpPush2: case kOpPush3:
    case kOpPushUndefined: case kOpPushFalse: case kOpPushTrue: case kOpPushNull:
    case kOpPushConst: case kOpDup: return 1;
    case kOpJumpIfTrue: case kOpJumpIfFalse: case kOpJumpIfTruthy: case kOpJumpIfFalsy:
    case kOpThrow: case kOpEnterWith: case kOpPadArguments: case kOpDeleteElement:
    case kOpReturn: case kOpUshr: case kOpShr: case kOpShl: case kOpBitXor: case kOpBitOr:
    case kOpBitAnd: case kOpMod: case kOpDiv: case kOpMul: case kOpAdd: case kOpSub:
    case kOpStrictNotEqual: case kOpStrictEqual: case kOpGreaterEqual: case kOpLessEqual:
    case kOpGreater: case kOpLess: case kOpNotEqual: case kOpEqual: case kOpGetElement:
    case kOpStoreLocal: case kOpStoreArg: case kOpStoreGlobal: case kOpStoreName:
    case kOpPop: return -1;
    case kOpSetProperty: return -2;
    case kOpSetElement: return -3;
    default: return 0;
  }
}

void initJumpTargets(CompileState& state) {
  // A bottom target with no labels keeps innermost() valid; labels are numbered from 1.
  state.generator.targets.assign(1, JumpTarget{});
  state.emitter.nextLabel = 1;
}

void initScopes(CompileState& state) {
  state.generator.scopes.assign(1, Scope{});
  state.generator.highestSlot = 0;
}

void generateProgram(EngineContext& ctx, CompileState& state) {
  // Initializes only empty state, so repeated calls on one CompileState keep what is there.
  if (state.generator.scopes.empty()) initScopes(state);
  if (state.generator.targets.empty()) initJumpTargets(state);
  Generator(ctx, state).program();
}

void genNode(EngineContext& ctx, CompileState& state, const AstNode* node) {
  if (state.generator.scopes.empty()) initScopes(state);
  if (state.generator.targets.empty()) initJumpTargets(state);
  Generator(ctx, state).node(node);
}

void pushScope(CompileState& state) {
  std::vector<Scope>& scopes = state.generator.scopes;
  Scope scope;
  // A new scope starts at its parent's next slot, and the parent's count does not move, so slots
  // freed by popScope are handed out again.
  scope.nextSlot = scopes.empty() ? 0 : scopes.back().nextSlot;
  scopes.push_back(std::move(scope));
}

void popScope(CompileState& state) {
  if (state.generator.scopes.size() > 1) state.generator.scopes.pop_back();
}

std::uint32_t nextLocalSlot(CompileState& state) {
  if (state.generator.scopes.empty()) initScopes(state);
  const std::uint32_t slot = state.generator.scopes.back().nextSlot++;
  // highestSlot is one past the largest slot handed out: giving slot 4 makes it at least 5.
  state.generator.highestSlot = std::max(state.generator.highestSlot, slot + 1);
  return slot;
}

void declareName(CompileState& state, std::string_view name, NameKind kind, std::uint32_t slot,
                 std::uint32_t line) {
  if (state.generator.scopes.empty()) initScopes(state);
  auto& names = state.generator.scopes.back().names;
  auto found = names.find(std::string(name));
  // Declaring a name again with the same kind keeps the first entry. Another kind overwrites kind,
  // slot and line, so a var x after a parameter x in the same scope becomes a local.
  if (found != names.end() && found->second.kind == kind) return;
  ScopeEntry& entry = names[std::string(name)];
  entry.kind = kind;
  entry.slot = slot;
  entry.line = line;
}

const ScopeEntry* lookupName(CompileState& state, std::string_view name) {
  auto& scopes = state.generator.scopes;
  // Looks in the innermost scope first, so inner declarations hide outer ones. Each successful
  // lookup adds to the entry's useCount, including the one newLocal makes.
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    auto found = scope->names.find(std::string(name));
    if (found != scope->names.end()) {
      ++found->second.useCount;
      return &found->second;
    }
  }
  return nullptr;
}

void pushJumpTarget(CompileState& state, Instruction* breakLabel, Instruction* continueLabel,
                    std::uint32_t keptValues, std::vector<std::string_view> names) {
  JumpTarget target;
  target.breakLabel = breakLabel;
  target.continueLabel = continueLabel;
  target.keptValues = keptValues;
  target.names = std::move(names);
  // withCount, tryCount and finallyFlag stay as a fresh JumpTarget has them; tryStatement sets
  // finallyFlag afterwards.
  state.generator.targets.push_back(std::move(target));
}

void popJumpTarget(CompileState& state) {
  if (state.generator.targets.size() > 1) state.generator.targets.pop_back();
}

Instruction* findBreakLabel(const CompileState& state, std::string_view name) {
  const auto& targets = state.generator.targets;
  for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
    // An unlabelled break takes the innermost target with a break label, skipping the label-less
    // finally and catch-clause targets. A named break takes the first target bearing the name,
    // whatever its label.
    if (name.empty() ? t->breakLabel != nullptr : t->bears(name)) return t->breakLabel;
  }
  return nullptr;
}

Instruction* findContinueLabel(const CompileState& state, std::string_view name) {
  const auto& targets = state.generator.targets;
  for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
    // An unlabelled continue skips targets whose continue label is null, such as a switch's.
    if (name.empty() ? t->continueLabel != nullptr : t->bears(name)) return t->continueLabel;
  }
  return nullptr;
}

bool isLabelUnused(const CompileState& state, std::string_view name) {
  for (const JumpTarget& t : state.generator.targets) {
    // An empty name is never reported as used.
    if (!name.empty() && t.bears(name)) return false;
  }
  return true;
}

}  // namespace script::compiler
