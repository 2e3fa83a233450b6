/*
 * Builds a doubly linked list of instructions, improves it with passes chosen by switch bits, and
 * writes it out as a binary image. The emit helpers create each instruction in the emitter's
 * storage and append it at the tail. Labels and function starts are pseudo-instructions of size
 * zero that only mark places. optimiseInstructions runs the selected passes, and every pass
 * charges its work to emitter.check. assignInstructionOffsets must run before writeImage, because
 * jump operands and function entries read each instruction's offset. writeImage interns constants
 * as it meets them, so the constant pool is built in order of first use.
 */
#include "script/Emitter.h"

#include <cstring>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "platform/text/Texto.h"
#include "script/Opcodes.h"
#include "script/Random.h"
#include "script/ScriptStream.h"

namespace script {

namespace {

bool isPseudo(const Instruction* i) {
  return i->opcode == kOpFunctionStart || i->opcode == kOpLabel;
}

// Writes the most significant byte first. putLe32 below does the reverse.
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Writes a big-endian byte count followed by little-endian code units, so "ab" becomes 00 00 00 04
// 61 00 62 00.
void putUtf16Le(std::vector<std::uint8_t>& out, std::string_view ansi) {
  const std::u16string units = texto::ansiToUtf16(ansi);
  putBe32(out, static_cast<std::uint32_t>(units.size() * 2));
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
}

// Integer and double keys are both eight raw bytes, but internConstant pairs each key with
// operandKind, so an integer and a double with the same bits stay apart.
std::string constantKey(const Instruction& i) {
  switch (i.operandKind) {
    case kOperandInteger: {
      std::string key(8, '\0');
      std::memcpy(key.data(), &i.integer, 8);
      return key;
    }
    case kOperandDouble: {
      std::string key(8, '\0');
      std::memcpy(key.data(), &i.number, 8);
      return key;
    }
    // Appends the flag letters after a slash. Pattern "ab" with flags 3 gives the key "ab/gi", so
    // the same pattern with other flags gets its own constant.
    case kOperandRegExp: {
      std::string key(i.text);
      key.push_back('/');
      if ((i.integer & 1) != 0) key.push_back('g');
      if ((i.integer & 2) != 0) key.push_back('i');
      if ((i.integer & 4) != 0) key.push_back('m');
      return key;
    }
    default: return std::string(i.text);
  }
}

// Each constant starts with a tag byte. Integers follow as 8 big-endian bytes, doubles as 8
// little-endian bytes, and regular expressions as one flag byte plus UTF-16 text. Every other kind
// is written as UTF-16 text.
void writeConstantBytes(std::vector<std::uint8_t>& out, const Instruction& i) {
  switch (i.operandKind) {
    case kOperandInteger: {
      out.push_back(3);
      const auto v = static_cast<std::uint64_t>(i.integer);
      for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
      break;
    }
    case kOperandDouble: {
      out.push_back(5);
      std::uint64_t bits = 0;
      std::memcpy(&bits, &i.number, 8);
      for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
      break;
    }
    case kOperandRegExp:
      out.push_back(11);
      out.push_back(static_cast<std::uint8_t>(i.integer));
      putUtf16Le(out, i.text);
      break;
    default:
      out.push_back(4);
      putUtf16Le(out, i.text);
      break;
  }
}

// Rebuilds every previous pointer from the next chain, so backward walks such as
// removeDeadLocalStores see the list as it now stands.
void linkPrevious(Emitter& emitter) {
  Instruction* previous = nullptr;
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    i->previous = previous;
    previous = i;
  }
}

// Instructions that end the Dup scan in foldAfter. The stack depth cannot be followed across them.
bool isStopperForDup(const Instruction* i) {
  switch (i->opcode) {
    case kOpThrow: case kOpLeaveTry: case kOpConstruct: case kOpReturn: case kOpCall:
    case kOpCallMethod: case kOpDup: case kOpFunctionStart: case kOpLabel: return true;
    default: return isJumpInstruction(i);
  }
}

// Pass A: folds stack shuffles that cancel out.
// One fold at the successor of i; true when the list changed there.
bool foldAfter(Emitter& emitter, Instruction* i) {
  // For a Dup, depth starts at 2 to count the duplicated value and its copy. For Dup, StoreLocal
  // (effect -1), Pop, the depth reaches 1 after the store. The Pop then drops what is left of the
  // copy, so the Dup and the Pop are both removed and the StoreLocal stays.
  Instruction* s = i->next;
  if (s == nullptr) return false;
  if (s->opcode == kOpDup) {
    std::int32_t depth = 2;
    for (Instruction* w = s->next; w != nullptr && !isStopperForDup(w); w = w->next) {
      depth += w->stackEffect;
      if (depth == 1 && w->next != nullptr && w->next->opcode == kOpPop) {
        removeInstruction(emitter, w->next);
        removeInstruction(emitter, s);
        return true;
      }
      // At depth 0 or below the copy has been consumed, so no later Pop can cancel the Dup.
      if (depth <= 0 || w->next == nullptr) break;
    }
    return false;
  }
  // A Collapse whose integer is 2, followed by a Pop, becomes PopN 3 with a stack effect of -3.
  if (s->opcode == kOpCollapse && s->next != nullptr && s->next->opcode == kOpPop) {
    s->opcode = kOpPopN;
    s->integer += 1;
    s->stackEffect = -static_cast<std::int32_t>(s->integer);
    removeInstruction(emitter, s->next);
    return true;
  }
  Instruction* j = s->next;
  if (j == nullptr) return false;
  const bool pushTrue = s->opcode == kOpPushTrue;
  const bool pushFalse = s->opcode == kOpPushFalse;
  const bool onFalse = j->opcode == kOpJumpIfFalsy || j->opcode == kOpJumpIfFalse;
  const bool onTrue = j->opcode == kOpJumpIfTruthy || j->opcode == kOpJumpIfTrue;
  // The pushed constant can never make this jump, so the push and the jump are both dropped.
  if ((pushTrue && onFalse) || (pushFalse && onTrue)) {
    removeInstruction(emitter, j);
    removeInstruction(emitter, s);
    return true;
  }
  // The jump is always taken. It becomes a plain Jump, and its stack effect is 0 because the push
  // it would have popped is gone.
  if ((pushFalse && onFalse) || (pushTrue && onTrue)) {
    j->opcode = kOpJump;
    j->stackEffect = 0;
    removeInstruction(emitter, s);
    return true;
  }
  return false;
}

// Pass A: folds stack shuffles that cancel out; a fold looks at the same place again.
void foldStack(Emitter& emitter) {
  // After a fold, i is not advanced, so the new successor is tested too, and chained folds happen
  // in one walk.
  for (Instruction* i = emitter.head; i != nullptr;) {
    emitter.check.charge(1);
    if (!foldAfter(emitter, i)) i = i->next;
  }
}

// The first instruction after each label that is neither a label nor a function start, found
// in one walk: labels that stand together (the end labels of a long else-if chain) share it.
std::unordered_map<const Instruction*, Instruction*> firstRealAfterLabels(Emitter& emitter) {
  // Labels wait in a list until a real instruction appears. Labels at the very end of the list get
  // no entry.
  std::unordered_map<const Instruction*, Instruction*> after;
  std::vector<const Instruction*> waiting;
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    if (i->opcode == kOpLabel) waiting.push_back(i);
    if (isPseudo(i)) continue;
    for (const Instruction* label : waiting) after.emplace(label, i);
    waiting.clear();
  }
  return after;
}

// Pass B: a jump to a jump goes straight to the second jump's target.
void shortenJumpChains(Emitter& emitter) {
  // Moves each jump one hop per pass. A jump whose target label comes right before an
  // unconditional Jump takes over that Jump's label.
  const auto after = firstRealAfterLabels(emitter);
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    if (!isJumpInstruction(i) || i->label == nullptr) continue;
    // A label that is not in the list (or ends it) leads nowhere.
    const auto found = after.find(i->label);
    Instruction* target = found != after.end() ? found->second : nullptr;
    if (target != nullptr && target->opcode == kOpJump && target->label != nullptr) {
      i->label = target->label;
    }
  }
}

// Pass D, one repetition; true when it changed the list.
bool removeDeadCodeOnce(Emitter& emitter) {
  // The label's stackEffect is borrowed as a mark: 0 means no jump targets the label, 1 means at
  // least one does. These marks are read by the third walk.
  bool changed = false;
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    if (i->opcode == kOpLabel) i->stackEffect = 0;
  }
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    if (isJumpInstruction(i) && i->label != nullptr) i->label->stackEffect = 1;
  }
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    // An unmarked label is removed unless it is the last instruction, since the next->next test
    // keeps a final label.
    while (i->next != nullptr && i->next->opcode == kOpLabel && i->next->stackEffect == 0 &&
           i->next->next != nullptr) {
      removeInstruction(emitter, i->next);
      changed = true;
    }
  }
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    // Code after a Return or an unconditional Jump cannot be reached until the next label or
    // function start, so it is removed.
    if (i->opcode != kOpReturn && i->opcode != kOpJump) continue;
    while (i->next != nullptr && !isPseudo(i->next)) {
      removeInstruction(emitter, i->next);
      changed = true;
    }
  }
  for (Instruction* i = emitter.head; i != nullptr;) {
    emitter.check.charge(1);
    Instruction* next = i->next;
    // A Jump to the label straight after it moves nothing. next is saved first because removal
    // clears i's links.
    if (i->opcode == kOpJump && i->label != nullptr && next == i->label) {
      removeInstruction(emitter, i);
      changed = true;
    }
    i = next;
  }
  // Removing code can leave labels without jumps, so optimiseInstructions repeats this until
  // nothing changes.
  return changed;
}

// Only locals 0 to 31 fit the 32-bit live mask. Others give 0, which makes them untracked and
// never removed.
std::uint32_t localBit(const Instruction* i) {
  return i->integer >= 0 && i->integer < 32 ? 1u << i->integer : 0;
}

}  // namespace

void initEmitter(Emitter& emitter) { emitter = Emitter{}; }

std::uint32_t encodedSize(int opcode) {
  if (opcode == kOpFunctionStart || opcode == kOpLabel) return 0;
  return instructionSize(static_cast<unsigned>(opcode));
}

Instruction* newInstruction(Emitter& emitter, int opcode, std::uint32_t line,
                            std::int32_t stackEffect) {
  emitter.check.charge(kWorkToMake<Instruction>);
  Instruction* i = &emitter.storage.emplace_back();
  i->opcode = opcode;
  i->line = line;
  i->size = encodedSize(opcode);
  i->stackEffect = stackEffect;
  return i;
}

void appendInstruction(Emitter& emitter, Instruction* instruction) {
  instruction->next = nullptr;
  instruction->previous = emitter.tail;
  if (emitter.tail != nullptr) {
    emitter.tail->next = instruction;
  } else {
    emitter.head = instruction;
  }
  emitter.tail = instruction;
}

Instruction* emit(Emitter& emitter, int opcode, std::uint32_t line, std::int32_t effect) {
  Instruction* i = newInstruction(emitter, opcode, line, effect);
  appendInstruction(emitter, i);
  return i;
}

Instruction* emitInteger(Emitter& emitter, int opcode, std::int64_t value, std::uint32_t line,
                         std::int32_t effect) {
  Instruction* i = emit(emitter, opcode, line, effect);
  i->operandKind = kOperandInteger;
  i->integer = value;
  return i;
}

Instruction* emitText(Emitter& emitter, int opcode, std::string_view text, std::uint32_t line,
                      std::int32_t effect) {
  Instruction* i = emit(emitter, opcode, line, effect);
  i->operandKind = kOperandString;
  i->text = emitter.texts.keep(text);
  return i;
}

Instruction* emitDouble(Emitter& emitter, double value, std::uint32_t line) {
  Instruction* i = emit(emitter, kOpPushConst, line, 1);
  i->operandKind = kOperandDouble;
  i->number = value;
  return i;
}

Instruction* emitRegExp(Emitter& emitter, std::string_view pattern, std::uint8_t flags,
                        std::uint32_t line) {
  Instruction* i = emit(emitter, kOpPushConst, line, 1);
  i->operandKind = kOperandRegExp;
  i->text = emitter.texts.keep(pattern);
  i->integer = flags;
  return i;
}

// The label is created but not appended. The caller places it with appendInstruction. Label
// numbers increase from nextLabel.
Instruction* newLabel(Emitter& emitter) {
  Instruction* label = newInstruction(emitter, kOpLabel, 0);
  label->operandKind = kOperandInteger;
  label->integer = emitter.nextLabel++;
  return label;
}

Instruction* emitJump(Emitter& emitter, int opcode, Instruction* label, std::uint32_t line,
                      std::int32_t effect) {
  Instruction* i = emit(emitter, opcode, line, effect);
  i->operandKind = kOperandLabel;
  i->label = label;
  return i;
}

// Clears the removed instruction's links, so any walk that removes i must keep i->next beforehand.
void removeInstruction(Emitter& emitter, Instruction* i) {
  if (i->previous != nullptr) {
    i->previous->next = i->next;
  } else {
    emitter.head = i->next;
  }
  if (i->next != nullptr) {
    i->next->previous = i->previous;
  } else {
    emitter.tail = i->previous;
  }
  i->next = i->previous = nullptr;
}

// If the list ends with a Pop that is not its only instruction, the Pop is removed, so the value
// it would drop stays on the stack. Otherwise undefined is pushed, so the code always ends with
// one more value.
void finishMainCode(Emitter& emitter) {
  Instruction* last = emitter.tail;
  if (last != nullptr && last->opcode == kOpPop && last->previous != nullptr) {
    removeInstruction(emitter, last);
  } else {
    emit(emitter, kOpPushUndefined, last != nullptr ? last->line : 0, 1);
  }
}

// Opcodes of 256 and above are never treated as jumps.
bool isJumpInstruction(const Instruction* i) {
  return i != nullptr && i->opcode < 256 && isJumpOpcode(static_cast<unsigned>(i->opcode));
}

Instruction* skipPseudoInstructions(Instruction* i) {
  while (i != nullptr && isPseudo(i)) i = i->next;
  return i;
}

// Computes, for each instruction, which locals may still be read later. A load adds its bit, a
// store clears it, and a jump adds the live set of its target label.
void removeDeadLocalStores(Emitter& emitter) {
  linkPrevious(emitter);
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    i->liveLocals = 0;
    i->visited = false;
  }
  // Functions from the last to the first; each walked backward until its jump targets settle.
  Instruction* end = nullptr;
  Instruction* start = emitter.tail;
  while (start != nullptr) {
    while (start != nullptr && start->opcode != kOpFunctionStart) start = start->previous;
    Instruction* last = end != nullptr ? end->previous : emitter.tail;
    // end is the start of the function processed before, so liveness never flows from one function
    // into the next. The code before the first function start is handled last, when start becomes
    // null.
    for (int round = 0; round < 1000; ++round) {
      bool changed = false;
      for (Instruction* i = last; i != nullptr; i = i->previous) {
        emitter.check.charge(1);
        const std::uint32_t before = i->liveLocals;
        std::uint32_t mask = i->next != nullptr && i->next != end ? i->next->liveLocals : 0;
        if (i->opcode == kOpLoadLocal) mask |= localBit(i);
        if (i->opcode == kOpStoreLocal) mask &= ~localBit(i);
        if (isJumpInstruction(i) && i->label != nullptr) {
          mask |= i->label->liveLocals;
          // Only jump-target labels are marked visited. A change at such a label means a backward
          // jump may see new live locals, so another round runs, up to 1000 rounds.
          i->label->visited = true;
        }
        i->liveLocals = mask;
        if (i->visited && mask != before) changed = true;
        if (i == start) break;
      }
      if (!changed) break;
    }
    if (start == nullptr) break;
    end = start;
    start = start->previous;
  }
  // For StoreLocal k followed by LoadLocal k, the store pops a value and the load pushes it back.
  // If bit k is not live after the load, both are removed and the stack ends the same.
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    Instruction* store = i->next;
    Instruction* load = store != nullptr ? store->next : nullptr;
    if (load == nullptr || load->next == nullptr) continue;
    if (store->opcode != kOpStoreLocal || load->opcode != kOpLoadLocal ||
        store->integer != load->integer || localBit(store) == 0) {
      continue;
    }
    if ((load->next->liveLocals & localBit(store)) == 0) {
      removeInstruction(emitter, load);
      removeInstruction(emitter, store);
    }
  }
}

// The passes run in a fixed order. Dead-code removal repeats until stable, and the previous links
// are rebuilt at the end for later backward walks.
void optimiseInstructions(Emitter& emitter, std::uint32_t switches) {
  if ((switches & kPassFoldStack) != 0) foldStack(emitter);
  if ((switches & kPassJumpChains) != 0) shortenJumpChains(emitter);
  if ((switches & kPassDeadLocalStores) != 0) removeDeadLocalStores(emitter);
  if ((switches & kPassDeadCode) != 0) {
    while (removeDeadCodeOnce(emitter)) {
    }
  }
  linkPrevious(emitter);
}

void writeListing(Emitter& emitter, ScriptStream& stream, EngineContext& ctx) {
  writeFileString(ctx, stream, "; -*- asm -*-\r\n");
  linkPrevious(emitter);
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    // Each label takes the line of the instruction after it.
    if (i->opcode == kOpLabel && i->next != nullptr) i->line = i->next->line;
  }
}

// Pseudo-instructions have size 0, so a label shares its offset with the next real instruction.
void assignInstructionOffsets(Emitter& emitter) {
  std::uint32_t offset = 0;
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    i->offset = offset;
    offset += i->size;
  }
}

// A constant's bytes are appended only the first time its key is seen. Repeats return the first
// index and set isNew to false.
std::uint32_t internConstant(Emitter& emitter, const Instruction& instruction, bool& isNew) {
  const auto key = std::make_pair(instruction.operandKind, constantKey(instruction));
  auto found = emitter.constants.find(key);
  isNew = found == emitter.constants.end();
  if (!isNew) return found->second;
  const std::uint32_t index = emitter.nextConstant++;
  emitter.constants.emplace(key, index);
  writeConstantBytes(emitter.constantBytes, instruction);
  return index;
}

// Names are keyed under kind 10. They are written as tag 10, then the raw name bytes and a zero
// terminator, not as UTF-16.
std::uint32_t internNameConstant(Emitter& emitter, std::string_view name) {
  const auto key = std::make_pair(std::uint8_t{10}, std::string(name));
  auto found = emitter.constants.find(key);
  if (found != emitter.constants.end()) return found->second;
  const std::uint32_t index = emitter.nextConstant++;
  emitter.constants.emplace(key, index);
  emitter.constantBytes.push_back(10);
  emitter.constantBytes.insert(emitter.constantBytes.end(), name.begin(), name.end());
  emitter.constantBytes.push_back(0);
  return index;
}

namespace {

void emitOperand(Emitter& emitter, const Instruction& i, std::vector<std::uint8_t>& code) {
  bool isNew = false;
  switch (operandClass(static_cast<unsigned>(i.opcode))) {
    case OperandClass::Name: putBe32(code, internNameConstant(emitter, i.text)); break;
    case OperandClass::Constant: putBe32(code, internConstant(emitter, i, isNew)); break;
    case OperandClass::Jump: {
      const std::uint32_t target = i.label != nullptr ? i.label->offset : 0;
      // The offset is relative to the end of the jump. A jump at offset 10 with size 5 to a label
      // at 30 stores 15, and a backward jump wraps to a large unsigned value.
      putBe32(code, target - (i.offset + i.size));
      break;
    }
    case OperandClass::Integer: putBe32(code, static_cast<std::uint32_t>(i.integer)); break;
    // Two bytes, high byte first.
    case OperandClass::Word:
      code.push_back(static_cast<std::uint8_t>(i.integer >> 8));
      code.push_back(static_cast<std::uint8_t>(i.integer));
      break;
    case OperandClass::Byte: code.push_back(static_cast<std::uint8_t>(i.integer)); break;
    case OperandClass::None: break;
  }
}

// Scales a random double to the 24 bits that are used.
std::uint32_t timeSeededTypeWord(RandomState& state) {
  return static_cast<std::uint32_t>(randomDoubleFrom(state) * 16777216.0) & 0xFFFFFF;
}

}  // namespace

std::vector<std::uint8_t> writeImage(Emitter& emitter, const ImageWriteOptions& options) {
  std::vector<std::uint8_t> functions;
  std::vector<std::uint8_t> code;
  std::vector<std::uint8_t> lines;
  std::uint32_t functionCount = 0;
  // Four placeholder bytes, filled in with the function count once all entries are known.
  putBe32(functions, 0);
  if (options.lineRecords) {
    lines.push_back(1);
    putBe32(lines, static_cast<std::uint32_t>(options.sourceFileName.size()));
    lines.insert(lines.end(), options.sourceFileName.begin(), options.sourceFileName.end());
  }
  bool haveLine = false;
  std::uint32_t previousLine = 0;
  for (Instruction* i = emitter.head; i != nullptr; i = i->next) {
    emitter.check.charge(1);
    if (i->opcode == kOpFunctionStart) {
      functions.insert(functions.end(), i->text.begin(), i->text.end());
      functions.push_back(0);
      putBe32(functions, i->offset);
      ++functionCount;
      continue;
    }
    if (i->opcode == kOpLabel) continue;
    // A line record holds the end offset of the instruction and its line. A record is written for
    // the first real instruction and then whenever the line changes.
    if (options.lineRecords && (!haveLine || i->line != previousLine)) {
      lines.push_back(2);
      putBe32(lines, i->offset + i->size);
      putBe32(lines, i->line);
    }
    haveLine = true;
    previousLine = i->line;
    code.push_back(static_cast<std::uint8_t>(i->opcode));
    // Instructions of size 1 are the opcode byte alone. All others carry an operand written by
    // emitOperand.
    if (i->size != 1) emitOperand(emitter, *i, code);
  }
  // Stores the count big-endian in the placeholder bytes.
  for (int k = 0; k < 4; ++k) functions[k] = static_cast<std::uint8_t>(functionCount >> (24 - 8 * k));

  RandomState state;
  seedRandomState(state, static_cast<std::uint32_t>(std::time(nullptr)));
  auto typeWord = [&](std::uint8_t kind) {
    const std::uint32_t upper = options.typeWords ? options.typeWords() : timeSeededTypeWord(state);
    // The upper 24 bits come from options.typeWords when it is set, otherwise from a time-seeded
    // random value. The low byte is the section kind, 0 to 3.
    return (upper & 0xFFFFFF) << 8 | kind;
  };
  const std::vector<std::uint8_t>& constants = emitter.constantBytes;
  const auto codeLength = static_cast<std::uint32_t>(code.size());
  const auto constLength = static_cast<std::uint32_t>(constants.size());
  const auto tableLength = static_cast<std::uint32_t>(functions.size());
  const auto lineLength = static_cast<std::uint32_t>(lines.size());
  std::vector<std::uint8_t> image = {'T', 'S', '1', 'b'};
  // The header is 4 magic bytes, four 12-byte entries and a 4-byte end mark, 56 bytes in all, so
  // the code section starts at offset 56. With 100 code bytes and 20 constant bytes, the constants
  // start at 156 and the function table at 176.
  const std::uint32_t entries[4][2] = {{56, codeLength},
                                       {56 + codeLength, constLength},
                                       {56 + codeLength + constLength, tableLength},
                                       {56 + codeLength + constLength + tableLength, lineLength}};
  for (std::uint8_t kind = 0; kind < 4; ++kind) {
    putLe32(image, typeWord(kind));
    putLe32(image, entries[kind][0]);
    putLe32(image, entries[kind][1]);
  }
  putLe32(image, 0xFFFFFFFFu);
  image.insert(image.end(), code.begin(), code.end());
  image.insert(image.end(), constants.begin(), constants.end());
  image.insert(image.end(), functions.begin(), functions.end());
  image.insert(image.end(), lines.begin(), lines.end());
  return image;
}

}  // namespace script
