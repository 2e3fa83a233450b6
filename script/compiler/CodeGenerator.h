#pragma once
// The code generator: walks the syntax tree and appends instructions for the stack machine to
// the compile's instruction list. Names resolve to parameter slots, local slots, or global and
// with-scope accesses through a chain of compile-time scopes; a stack of jump targets lets
// break and continue find their loop, switch or label and undo what they leave.
#include <cstdint>
#include <string>
#include <vector>

namespace script {
struct EngineContext;
struct Instruction;
}  // namespace script

namespace script::compiler {

struct AstNode;
struct CompileState;
struct ScopeEntry;
enum class NameKind : std::uint8_t;

// Local and parameter slots are addressed by one-byte and two-byte operands.
inline constexpr std::uint32_t kMaxParameters = 125;
inline constexpr std::uint32_t kMaxLocals = 32767;
// The largest count a one-byte operand (collapse, popN, leaveTry, leaveWith) carries; longer
// counts are split over several instructions.
inline constexpr std::uint32_t kMaxByteCount = 126;

// Readies the jump targets (one bottom entry) and the label counter, and the root scope.
void initJumpTargets(CompileState& state);
void initScopes(CompileState& state);

// Generates every function of the source, then the top-level code ".main".
void generateProgram(EngineContext& ctx, CompileState& state);
// Emits one node (nothing for none or a kind above 50).
void genNode(EngineContext& ctx, CompileState& state, const AstNode* node);

// Scopes.
void pushScope(CompileState& state);
void popScope(CompileState& state);
std::uint32_t nextLocalSlot(CompileState& state);
void declareName(CompileState& state, std::string_view name, NameKind kind, std::uint32_t slot,
                 std::uint32_t line);
// The entry of the innermost scope that declares the name (its use count raised), or null.
const ScopeEntry* lookupName(CompileState& state, std::string_view name);

// Jump targets.
// names: the labels of the construct (a loop may bear several, one after the other before it).
void pushJumpTarget(CompileState& state, Instruction* breakLabel, Instruction* continueLabel,
                    std::uint32_t keptValues, std::vector<std::string_view> names);
void popJumpTarget(CompileState& state);
// With a name: the label of the target of that name (null when it has none); without: that of
// the innermost target that has one.
Instruction* findBreakLabel(const CompileState& state, std::string_view name);
Instruction* findContinueLabel(const CompileState& state, std::string_view name);
bool isLabelUnused(const CompileState& state, std::string_view name);

// The net change of the stack depth an instruction makes (operand: its integer operand).
std::int32_t stackEffect(int opcode, std::int64_t operand);

}  // namespace script::compiler
