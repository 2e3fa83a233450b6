// The parser's trees, its syntax errors with their lines, the semicolon rule, function names,
// the nesting limit, and how a compile's diagnostics reach the context.
#include <gtest/gtest.h>

#include <string>

#include "CompilerTestSupport.h"
#include "script/compiler/SyntaxTree.h"

namespace script::compiler {
namespace {

using testing::SourceFixture;

// Declared first because dump and dumpList call each other.
std::string dump(const AstNode* n);

// Dumps each node of a next-linked list, each preceded by a space; a null list gives an empty
// string.
std::string dumpList(const AstNode* n) {
  std::string out;
  for (; n != nullptr; n = n->next) out += " " + dump(n);
  return out;
}

// Operators below 128 print as their character, such as '+'. Others print as their token number,
// such as 173 for || and 172 for &&.
std::string opText(int op) {
  if (op < 128) return std::string(1, static_cast<char>(op));
  return std::to_string(op);
}

// A node as a compact S-expression; list members follow their owner.
std::string dump(const AstNode* n) {
  // A missing child prints as "-", which marks absent parts such as an omitted for condition or
  // else branch.
  if (n == nullptr) return "-";
  const std::string name(n->name), text(n->text), globalName(n->globalName),
      enclosingName(n->enclosingName);
  switch (n->kind) {
    case kNodeIdentifier: return name;
    case kNodeInteger: return std::to_string(n->integer);
    case kNodeString: return "'" + text + "'";
    case kNodeFloat: return "f" + std::to_string(n->number);
    case kNodeThis: return "this";
    case kNodeTrue: return "true";
    case kNodeFalse: return "false";
    case kNodeNull: return "null";
    case kNodeUndefined: return "undefined";
    case kNodeRegex: return "/" + text + "/" + std::to_string(n->regexFlags);
    case kNodeComma: return "(, " + dump(n->left) + " " + dump(n->right) + ")";
    case kNodeAssign:
      return "(" + opText(n->op) + " " + dump(n->target) + " " + dump(n->value) + ")";
    case kNodeConditional:
      return "(? " + dump(n->condition) + " " + dump(n->thenPart) + " " + dump(n->elsePart) + ")";
    case kNodeLogical:
    case kNodeBitwise:
    case kNodeEquality:
    case kNodeRelational:
    case kNodeShift:
    case kNodeMultiplicative:
    case kNodeAdditive:
      return "(" + opText(n->op) + " " + dump(n->left) + " " + dump(n->right) + ")";
    case kNodeCall:
      // call and new show the argument count followed by the arguments, which the parser stores
      // last first, so new a.b(1, 2) dumps as (new (. a b) 2 2 1).
      return "(call " + dump(n->callee) + " " + std::to_string(n->count) + dumpList(n->list) + ")";
    case kNodeNew:
      return "(new " + dump(n->callee) + " " + std::to_string(n->count) + dumpList(n->list) + ")";
    case kNodeMember: return "(. " + dump(n->object) + " " + name + ")";
    case kNodeIndex: return "([] " + dump(n->object) + " " + dump(n->index) + ")";
    case kNodePostfix: return "(post" + opText(n->op) + " " + dump(n->target) + ")";
    case kNodeUnary: return "(" + opText(n->op) + " " + dump(n->operand) + ")";
    // Array and object counts include holes, and elements are listed last first, so [1, , 2,]
    // dumps as [4 empty 2 empty 1].
    case kNodeArray: return "[" + std::to_string(n->count) + dumpList(n->list) + "]";
    case kNodeObject: return "{" + std::to_string(n->count) + dumpList(n->list) + "}";
    case kNodeBlock: return "(block" + dumpList(n->list) + ")";
    case kNodeNestedFunction:
      return "(bind " + enclosingName + " " + globalName + " " + name + ")";
    case kNodeVar:
      // The ! shows the node's flag. In the tree rows it is set on the top-level var statement but
      // not on the one inside a block.
      return std::string("(var") + (n->flag ? "!" : "") + dumpList(n->list) + ")";
    // A declarator with an initialiser prints as (name value), one without as just its name, as in
    // (var! a (b 1)).
    case kNodeVarDeclarator: return n->value ? "(" + name + " " + dump(n->value) + ")" : name;
    case kNodeExpression: return "(expr " + dump(n->value) + ")";
    case kNodeIf:
      return "(if " + dump(n->condition) + " " + dump(n->thenPart) + " " + dump(n->elsePart) + ")";
    case kNodeWhile: return "(while " + dump(n->condition) + " " + dump(n->body) + ")";
    case kNodeDoWhile: return "(do " + dump(n->body) + " " + dump(n->condition) + ")";
    // for and for-in print their var declarators first, and the init or target then prints as "-".
    // So for (var k in o) gives (forin k - o ...) while for (k in o) gives (forin k o ...).
    case kNodeFor:
      return "(for" + dumpList(n->list) + " " + dump(n->init) + " " + dump(n->condition) + " " +
             dump(n->update) + " " + dump(n->body) + ")";
    case kNodeForIn:
      return "(forin" + dumpList(n->list) + " " + dump(n->target) + " " + dump(n->object) + " " +
             dump(n->body) + ")";
    case kNodeContinue: return "(continue " + name + ")";
    case kNodeBreak: return "(break " + name + ")";
    case kNodeReturn: return "(return " + dump(n->value) + ")";
    case kNodeWith: return "(with " + dump(n->object) + " " + dump(n->body) + ")";
    case kNodeTry:
      // Catch clauses form the try node's list, printed between the body and the finally part.
      return "(try " + dump(n->body) + dumpList(n->list) + " finally " + dump(n->finallyPart) + ")";
    case kNodeThrow: return "(throw " + dump(n->value) + ")";
    case kNodeSwitch: return "(switch " + dump(n->value) + dumpList(n->list) + ")";
    case kNodeLabelled: return "(label " + name + " " + dump(n->body) + ")";
    case kNodeFunction:
      // Here the flag marks a function that uses arguments, printed as args.
      return "(function " + globalName + " " + name + (n->flag ? " args" : "") + " (" +
             dumpList(n->list) + " ) " + dump(n->body) + ")";
    // kNodeEmpty serves several roles, told apart in this order. A non-zero keyType is an object
    // property with an integer or named key, and a body makes it a catch clause with an optional
    // guard. A list or value makes it a switch case, where a null value is default; otherwise it
    // is an empty statement or array hole.
    case kNodeEmpty:
      if (n->keyType != 0) return "(" + (n->keyType == kTokenInteger ? std::to_string(n->integer) : name) + ": " + dump(n->value) + ")";
      if (n->body != nullptr) return "(catch " + name + " " + dump(n->condition) + " " + dump(n->body) + ")";
      if (n->list != nullptr || n->value != nullptr) return "(case " + dump(n->value) + dumpList(n->list) + ")";
      return "empty";
    default: return "?";
  }
}

// Prints the functions before the top-level statements, each followed by a space, then "main:" and
// the statements. A failed parse gives "!" and the messages instead.
std::string parseTree(const std::string& source) {
  SourceFixture f(source);
  if (!f.parse()) return "!" + f.messages();
  std::string out;
  for (const AstNode* fn = f.state.parser.functions.head; fn != nullptr; fn = fn->next) {
    out += dump(fn) + " ";
  }
  out += "main:" + dumpList(f.state.parser.mainStatements.head);
  return out;
}

struct TreeCase {
  const char* source;
  const char* tree;
};

TEST(Parser, BuildsTrees) {
  // Covers precedence and associativity, argument and literal order, the newline that keeps ++
  // from joining the previous line, for and for-in forms, labels, guarded catches, empty switch
  // cases and keyword literals.
  const TreeCase cases[] = {
      {"a = b = 1 + 2 * 3", "main: (expr (= a (= b (+ 1 (* 2 3)))))"},
      {"x += y ? 1 : 2, z", "main: (expr (, (179 x (? y 1 2)) z))"},
      {"a || b && c | d ^ e & f == g < h << i - j % k",
       "main: (expr (173 a (172 b (| c (^ d (& e (168 f (< g (185 h (- i (% j k)))))))))))"},
      {"new a.b(1, 2).c[3](4)", "main: (expr (call ([] (. (new (. a b) 2 2 1) c) 3) 1 4))"},
      {"new X", "main: (expr (new X 0))"},
      {"-!typeof x++", "main: (expr (- (! (144 (post174 x)))))"},
      {"i\n++j", "main: (expr i) (expr (174 j))"},
      {"++a; a.b--; a[i]++; --(a)",
       "main: (expr (174 a)) (expr (post175 (. a b))) (expr (post174 ([] a i))) (expr (175 a))"},
      {"[1, , 2,]; [,]; []", "main: (expr [4 empty 2 empty 1]) (expr [2 empty empty]) (expr [0])"},
      {"o = {a: 1, 'b': 2, 3: x}", "main: (expr (= o {3 (3: x) (b: 2) (a: 1)}))"},
      {"r = /a\\/b/g", "main: (expr (= r /a\\/b/1))"},
      {"var a, b = 1; { var c }", "main: (var! a (b 1)) (block (var c))"},
      {"if (a) b; else if (c) d", "main: (if a (expr b) (if c (expr d) -))"},
      {"for (var i = 0, j; i < 3; i++) ;", "main: (for (i 0) j - (< i 3) (post174 i) empty)"},
      {"for (;;) {}", "main: (for - - - empty)"},
      {"for (var k in o) f(k); for (k in o) ;",
       "main: (forin k - o (expr (call f 1 k))) (forin k o empty)"},
      {"do x--\nwhile (x)", "main: (do (expr (post175 x)) x)"},
      {"outer: while (1) { continue outer; break }",
       "main: (label outer (while 1 (block (continue outer) (break ))))"},
      {"try { a } catch (e if e == 1) { b } catch (e) { } finally { c }",
       "main: (try (block (expr a)) (catch e (168 e 1) (block (expr b))) (catch e - empty) "
       "finally (block (expr c)))"},
      {"switch (x) { case 1: a; case 2: default: b }",
       "main: (switch x (case 1 (expr a)) (case 2) (case - (expr b)))"},
      {"with (o) p = 1; throw e", "main: (with o (expr (= p 1))) (throw e)"},
      {"x = undefined; this.y = null; t = true != false",
       "main: (expr (= x undefined)) (expr (= (. this y) null)) (expr (= t (169 true false)))"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(parseTree(c.source), c.tree) << c.source;
}

TEST(Parser, NamesFunctions) {
  // Anonymous functions are named @F_n in the order met. A named function inside another gets such
  // a global name and a bind node in its parent, and is listed after the parent. A function
  // declared in a block is listed on its own and leaves an empty statement behind, and using
  // arguments sets the args mark.
  const TreeCase cases[] = {
      {"function f(a, b) { return a }", "(function f f ( a b ) (block (return a))) main:"},
      {"x = function (a) { return a; }",
       "(function @F_0 @F_0 ( a ) (block (return a))) main: (expr (= x @F_0))"},
      {"function outer() { function inner() {} var g; g = function () {} }\n{ function top() {} }",
       "(function outer outer ( ) (block (bind outer @F_0 inner) (var g) (expr (= g @F_1)))) "
       "(function @F_0 inner ( ) (block)) (function @F_1 @F_1 ( ) (block)) "
       "(function top top ( ) (block)) main: (block empty)"},
      {"function f() { return arguments.length } function g() { return 1 }",
       "(function f f args ( ) (block (return (. arguments length)))) "
       "(function g g ( ) (block (return 1))) main:"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(parseTree(c.source), c.tree) << c.source;
}

// Equality yields a boolean static type, && with a non-boolean operand yields none, and || of two
// booleans yields boolean. A statement's line is where it starts, even when it spans lines.
TEST(Parser, RecordsStaticTypesAndLines) {
  SourceFixture f("a ==\n b;\n x = 1 && true;\ny = true || false");
  ASSERT_TRUE(f.parse());
  const AstNode* first = f.state.parser.mainStatements.head;
  EXPECT_EQ(first->line, 1u);
  EXPECT_EQ(first->value->staticType, kStaticBoolean);
  const AstNode* second = first->next;
  EXPECT_EQ(second->line, 3u);
  EXPECT_EQ(second->value->value->staticType, kStaticNone);
  EXPECT_EQ(second->next->value->value->staticType, kStaticBoolean);
  // The 15 tokens are a == b ; x = 1 && true ; y = true || false, with no end token counted.
  EXPECT_EQ(f.state.parser.tokenCount, 15u);
}

TEST(Parser, InsertsSemicolons) {
  SourceFixture f("a = 1\nb = 2\nfunction g() { return\n 3 }\nif (a) { c }", kSwitchWarnMissingSemicolon);
  ASSERT_TRUE(f.parse());
  EXPECT_EQ(f.state.parser.insertedSemicolons, 5u);
  EXPECT_EQ(f.messages(),
            "warning: line 1: missing ;\r\nwarning: line 2: missing ;\r\n"
            "warning: line 3: missing ;\r\nwarning: line 4: missing ;\r\n"
            "warning: line 5: missing ;\r\n");
  // A return followed by a newline returns nothing, and the next line becomes its own statement.
  EXPECT_EQ(parseTree("function g() { return\n 3 }"),
            "(function g g ( ) (block (return -) (expr 3))) main:");
  EXPECT_EQ(parseTree("function g() { return }"), "(function g g ( ) (block (return -))) main:");
}

// The test appends "\r\n" and compares the result with all the messages, so the row's line must be
// the only diagnostic.
struct SyntaxErrorCase {
  const char* source;
  const char* message;  // the last diagnostic line
};

TEST(Parser, ReportsSyntaxErrorsWithTheirLines) {
  const SyntaxErrorCase cases[] = {
      {"a = 1 b = 2", "error: line 1: missing ;"},
      {"x\n\ny z", "error: line 3: missing ;"},
      {"f(function () {})", "error: line 1: syntax error: missing ) after argument list"},
      {"for (var i, j in o) ;", "error: line 1: syntax error: more than one variable declaration"},
      {"for (a.b in o) ;", "error: line 1: syntax error: illegal identifier"},
      {"try { }", "error: line 1: syntax error: missing catch or finally after try"},
      {"switch (x) { default: ; default: ; }", "error: line 1: more than one switch default"},
      {"switch (x) { a; }", "error: line 1: syntax error: missing } after switch block"},
      {"function (a b) {}", "error: line 1: syntax error: missing ) after formal parameters"},
      {"function f(1) {}", "error: line 1: syntax error: illegal identifier"},
      {"function f a", "error: line 1: syntax error: missing ( before formal parameters"},
      {"function f() x", "error: line 1: syntax error: invalid function body"},
      {"var 1", "error: line 1: syntax error: missing variable name"},
      {"var a, 2", "error: line 1: syntax error: illegal identifier"},
      {"var a = ;", "error: line 1: syntax error: invalid variable initialization"},
      {"if a", "error: line 1: syntax error: missing ( before condition"},
      {"if (", "error: line 1: syntax error: invalid condition expression"},
      {"if (a\n\n b", "error: line 3: syntax error: missing ) after condition"},
      {"do x; y", "error: line 1: syntax error: missing while after do-loop body"},
      {"for x", "error: line 1: syntax error: missing ( after for"},
      {"for (; ; i++ j", "error: line 1: syntax error: missing ) after for-loop control"},
      {"for (i = 0 j", "error: line 1: syntax error: missing ; after for-loop initializer"},
      {"with o", "error: line 1: syntax error: missing ( before with-statement object"},
      {"with (o) }", "error: line 1: syntax error: invalid with block"},
      {"try {} catch e", "error: line 1: syntax error: missing ( before catch"},
      {"try {} catch (1)", "error: line 1: syntax error: missing identifier in catch"},
      {"try {} catch (e {}", "error: line 1: syntax error: missing ) after catch"},
      {"throw ;", "error: line 1: syntax error: invalid throw"},
      {"return )", "error: line 1: syntax error: invalid return"},
      {"switch x", "error: line 1: syntax error: missing ( before switch expression"},
      {"switch (x) case", "error: line 1: syntax error: missing { before switch body"},
      {"switch (x) { case : }", "error: line 1: syntax error: invalid case expression"},
      {"switch (x) { case 1 }", "error: line 1: syntax error: missing : after case label"},
      {"a ? b", "error: line 1: syntax error: missing : in conditional expression"},
      {"a[1", "error: line 1: syntax error: missing ] in index expression"},
      {"a.if", "error: line 1: syntax error: illegal identifier"},
      {"a + ;", "error: line 1: syntax error: invalid expression"},
      {"[1 2]", "error: line 1: syntax error: missing ] after element list"},
      {"x = {1 + 2}", "error: line 1: syntax error: missing : after property id"},
      {"x = {a: 1 b: 2}", "error: line 1: syntax error: missing } after property list"},
      {"x = {if: 1}", "error: line 1: syntax error: invalid property id"},
      {"lbl:\n", "error: line 2: syntax error: invalid label"},
      {"lbl\n: while (1) ;", "error: line 2: syntax error: invalid statement"},
      {"class A {}", "error: line 1: syntax error: invalid statement"},
      {"x = /=a/", "error: line 1: syntax error: invalid expression"},
      // ++ and -- change a variable, a property or an element only.
      {"--5", "error: line 1: syntax error: invalid assignment target"},
      {"++5", "error: line 1: syntax error: invalid assignment target"},
      {"x;\n5++", "error: line 2: syntax error: invalid assignment target"},
      {"(a + b)++", "error: line 1: syntax error: invalid assignment target"},
      {"++\n-a", "error: line 1: syntax error: invalid assignment target"},
      {"++f()", "error: line 1: syntax error: invalid assignment target"},
      {"this--", "error: line 1: syntax error: invalid assignment target"},
      {"++'s'", "error: line 1: syntax error: invalid assignment target"},
      {"x = ++a++", "error: line 1: syntax error: invalid assignment target"},
      {"{ a;\n b;\n", "error: line 3: syntax error: invalid statement"},
  };
  // parse must return false, and the messages must equal the single line exactly, its line ending
  // included.
  for (const SyntaxErrorCase& c : cases) {
    SourceFixture f(c.source);
    EXPECT_FALSE(f.parse()) << c.source;
    EXPECT_EQ(f.messages(), std::string(c.message) + "\r\n") << c.source;
  }
}

// Warnings from the lexer and the parser stay in the order found, and the error that stops parsing
// comes last.
TEST(Parser, KeepsWarningsBeforeTheError) {
  SourceFixture f("a = '\\q'\nb\nc d", kSwitchWarnMissingSemicolon);
  EXPECT_FALSE(f.parse());
  EXPECT_EQ(f.messages(),
            "warning: line 1: unknown escape sequence '\\q'\r\n"
            "warning: line 1: missing ;\r\n"
            "warning: line 2: missing ;\r\n"
            "error: line 3: missing ;\r\n");
}

TEST(Parser, DeepSourceIsASyntaxError) {
  const std::string tooDeep = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')');
  const std::string blocks = std::string(5000, '{') + std::string(5000, '}');
  const std::string unary = "x = " + std::string(5000, '!') + "y";
  std::string nestedRight = "x = 1";
  for (int i = 0; i < 5000; ++i) nestedRight = "1 + (" + nestedRight + ")";
  for (const std::string& source : {tooDeep, blocks, unary, nestedRight}) {
    SourceFixture f(source);
    EXPECT_FALSE(f.parse());
    EXPECT_EQ(f.messages(), "error: line 1: syntax error: nesting too deep\r\n");
  }
  // Flat chains are no nesting.
  std::string chain = "x = 1";
  for (int i = 0; i < 5000; ++i) chain += " + 1";
  std::string branches = "if (a) b;";
  for (int i = 0; i < 5000; ++i) branches += " else if (a) b;";
  // 100 levels of parentheses stay within the limit, and the 5000-long chains of + and else-if
  // parse as well.
  const std::string fine = "x = " + std::string(100, '(') + "1" + std::string(100, ')');
  for (const std::string& source : {fine, chain, branches}) {
    SourceFixture f(source);
    EXPECT_TRUE(f.parse()) << f.messages();
  }
}

TEST(Diagnostics, FormatsLinesAndKeepsLongMessagesWhole) {
  // Errors and warnings share one format that ends in "\r\n".
  EXPECT_EQ(diagnosticLine(true, 3, "missing ;"), "error: line 3: missing ;\r\n");
  EXPECT_EQ(diagnosticLine(false, 12, "x"), "warning: line 12: x\r\n");

  std::string source;
  for (int i = 0; i < 60; ++i) source += "s = '\\q'\n";
  SourceFixture noisy(source + "a b");
  EXPECT_FALSE(noisy.parse());
  const std::string whole = noisy.messages();
  EXPECT_GT(whole.size(), 1023u);
  // messages() keeps the whole text, ending with the error, while ctx.message holds only its first
  // kMessageBufferSize - 1 bytes.
  const std::string last = "error: line 61: missing ;\r\n";
  EXPECT_EQ(whole.substr(whole.size() - last.size()), last);
  EXPECT_EQ(std::string(noisy.ctx.message), whole.substr(0, kMessageBufferSize - 1));

  // The next compile frees the long message.
  auto next = openStream(noisy.ctx, "1", kStringSource);
  // Reuses the same context and state for a new compile. A clean parse leaves compilerBuffer empty
  // and compilerMessages an empty string.
  initFrontEnd(noisy.ctx, noisy.state, *next, 0);
  EXPECT_TRUE(parseSource(noisy.ctx, noisy.state));
  EXPECT_TRUE(noisy.ctx.compilerBuffer.empty());
  EXPECT_STREQ(compilerMessages(noisy.ctx), "");
}

}  // namespace
}  // namespace script::compiler
