#pragma once
// The back end of the compiler: the instruction list that the code generator appends to, the
// four peephole passes, byte offsets, and the writer of the compiled image.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "script/BlockStore.h"
#include "script/TextPool.h"
#include "script/WorkCheck.h"

namespace script {

struct ScriptStream;
struct EngineContext;

inline constexpr int kOpFunctionStart = 1000;
inline constexpr int kOpLabel = 1001;

enum OperandKind : std::uint8_t {
  kOperandNone = 0,
  kOperandInteger = 3,
  kOperandString = 4,
  kOperandDouble = 5,
  kOperandRegExp = 11,
  kOperandLabel = 255,
};

// Optimisation switches.
inline constexpr std::uint32_t kPassFoldStack = 0x20;       // A
inline constexpr std::uint32_t kPassJumpChains = 0x40;      // B
inline constexpr std::uint32_t kPassDeadCode = 0x80;        // D
inline constexpr std::uint32_t kPassDeadLocalStores = 0x100;  // C
inline constexpr std::uint32_t kAllPasses = 0x1E0;

struct Instruction {
  int opcode = 0;
  std::uint32_t line = 0;
  std::uint32_t size = 0;
  std::int32_t stackEffect = 0; // labels: the reference mark of pass D
  std::uint32_t liveLocals = 0;
  std::uint32_t offset = 0;
  std::uint8_t operandKind = kOperandNone;
  bool visited = false;
  std::int64_t integer = 0;     // integers; label numbers; regular-expression flags
  double number = 0.0;
  std::string_view text;        // strings, names, patterns (8-bit text, in the emitter's pool)
  Instruction* label = nullptr; // jump target
  Instruction* next = nullptr;
  Instruction* previous = nullptr;
};
static_assert(std::is_trivially_destructible_v<Instruction>);

struct Emitter {
  std::int64_t nextLabel = 1;
  Instruction* head = nullptr;
  Instruction* tail = nullptr;
  BlockStore<Instruction> storage;  // owns every instruction made
  TextPool texts;                   // owns the instructions' texts
  // Constants keyed by kind and exact value, so two different values never share an entry.
  std::map<std::pair<std::uint8_t, std::string>, std::uint32_t> constants;
  std::uint32_t nextConstant = 0;
  std::vector<std::uint8_t> constantBytes;  // the constants section
  // Charged for every instruction made and every instruction a pass walks: a long compile
  // reads the stop request as it goes.
  WorkCheck check;
};

void initEmitter(Emitter& emitter);
// The encoded size of an opcode: 1, 2 (B), 3 (W) or 5 (N, C, J, I); 0 for pseudo-instructions.
std::uint32_t encodedSize(int opcode);
Instruction* newInstruction(Emitter& emitter, int opcode, std::uint32_t line,
                            std::int32_t stackEffect = 0);
void appendInstruction(Emitter& emitter, Instruction* instruction);
// Short forms for the code generator and tests.
Instruction* emit(Emitter& emitter, int opcode, std::uint32_t line = 0, std::int32_t effect = 0);
Instruction* emitInteger(Emitter& emitter, int opcode, std::int64_t value, std::uint32_t line = 0,
                         std::int32_t effect = 0);
Instruction* emitText(Emitter& emitter, int opcode, std::string_view text, std::uint32_t line = 0,
                      std::int32_t effect = 0);
Instruction* emitDouble(Emitter& emitter, double value, std::uint32_t line = 0);
Instruction* emitRegExp(Emitter& emitter, std::string_view pattern, std::uint8_t flags,
                        std::uint32_t line = 0);
Instruction* newLabel(Emitter& emitter);  // a label with the next number, not yet appended
Instruction* emitJump(Emitter& emitter, int opcode, Instruction* label, std::uint32_t line = 0,
                      std::int32_t effect = 0);
void removeInstruction(Emitter& emitter, Instruction* instruction);

// Ends the top-level code: a final pop (with something before it) is removed so that the
// value of a last expression statement stays as the script's result; otherwise pushUndefined
// is appended.
void finishMainCode(Emitter& emitter);

bool isJumpInstruction(const Instruction* instruction);
Instruction* skipPseudoInstructions(Instruction* instruction);

void optimiseInstructions(Emitter& emitter, std::uint32_t switches);
void removeDeadLocalStores(Emitter& emitter);
void writeListing(Emitter& emitter, ScriptStream& stream, EngineContext& ctx);
void assignInstructionOffsets(Emitter& emitter);

// The constant's index, added (and written to the constants section) when new.
std::uint32_t internConstant(Emitter& emitter, const Instruction& instruction, bool& isNew);
std::uint32_t internNameConstant(Emitter& emitter, std::string_view name);

// The upper 24 bits of each section's type word; the writer's default seeds a generator with
// the current time once per image.
using TypeWordSource = std::function<std::uint32_t()>;
struct ImageWriteOptions {
  bool lineRecords = false;
  std::string sourceFileName;
  TypeWordSource typeWords;  // empty: the time-seeded default
};
std::vector<std::uint8_t> writeImage(Emitter& emitter, const ImageWriteOptions& options);

}  // namespace script
