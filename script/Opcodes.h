/*
 * Maps each opcode to the size of its instruction in three steps: operandClass gives the opcode's
 * operand class, operandBytes gives that class's width, and instructionSize adds the opcode byte.
 * A reader of the image can use this to step from one instruction to the next.
 */
#pragma once
// The instruction set of the stack machine: one-byte opcodes 33 to 112, each with at most one
// operand of a fixed class. Shared by the loader, the interpreter and the image writer.
#include <cstdint>

namespace script {

// Values run without gaps from 33 to 112, which the mnemonic table's indexing depends on.
enum Opcode : std::uint8_t {
  kOpCallName = 33, kOpLoadName = 34, kOpAddTwo = 35, kOpIncrement = 36, kOpJumpIfTrue = 37,
  kOpJumpIfFalse = 38, kOpThrow = 39, kOpLeaveTry = 40, kOpEnterTry = 41, kOpLeaveWith = 42,
  kOpEnterWith = 43, kOpLoadArgumentAt = 44, kOpPadArguments = 45, kOpReserveLocals = 46,
  kOpDeleteElement = 47, kOpDeleteProperty = 48, kOpConstruct = 49, kOpTypeof = 50,
  kOpReturn = 51, kOpCall = 52, kOpJump = 53, kOpCallMethod = 54, kOpJumpIfTruthy = 55,
  kOpJumpIfFalsy = 56, kOpUshr = 57, kOpShr = 58, kOpShl = 59, kOpBitXor = 60, kOpBitOr = 61,
  kOpNot = 62, kOpBitAnd = 63, kOpNegate = 64, kOpMod = 65, kOpDiv = 66, kOpMul = 67,
  kOpAdd = 68, kOpSub = 69, kOpStrictNotEqual = 70, kOpStrictEqual = 71, kOpGreaterEqual = 72,
  kOpLessEqual = 73, kOpGreater = 74, kOpLess = 75, kOpNotEqual = 76, kOpEqual = 77,
  kOpEnumNext = 78, kOpSetElement = 79, kOpGetElement = 80, kOpSetProperty = 81,
  kOpGetProperty = 82, kOpStoreLocal = 83, kOpLoadLocal = 84, kOpStoreArg = 85, kOpLoadArg = 86,
  kOpStoreGlobal = 87, kOpLoadGlobal = 88, kOpPushInt = 89, kOpPush3 = 90, kOpPush2 = 91,
  kOpPush1 = 92, kOpPush0 = 93, kOpPushUndefined = 94, kOpPushFalse = 95, kOpPushTrue = 96,
  kOpPushNull = 97, kOpPushConst = 98, kOpRotate = 99, kOpSwap = 100, kOpCollapse = 101,
  kOpPopN = 102, kOpPop = 103, kOpDup = 104, kOpNop = 105, kOpEnd = 106, kOpHalt = 107,
  kOpStoreName = 108, kOpDeleteName = 109, kOpDeleteGlobal = 110, kOpDeleteLocal = 111,
  kOpDeleteArg = 112,
};

// These bounds must stay equal to the lowest and highest enumerators, since isOpcode and the
// mnemonic table's size check use them.
inline constexpr std::uint8_t kFirstOpcode = 33;
inline constexpr std::uint8_t kLastOpcode = 112;

enum class OperandClass : std::uint8_t { None, Name, Constant, Jump, Integer, Word, Byte };

constexpr bool isOpcode(unsigned byte) { return byte >= kFirstOpcode && byte <= kLastOpcode; }

// Cases use raw numbers rather than enumerators, so renumbering Opcode means editing them too. Any
// unlisted byte, including one that is no opcode, gets None.
constexpr OperandClass operandClass(unsigned op) {
  switch (op) {
    case 33: case 34: case 48: case 54: case 81: case 82: case 87: case 88: case 108: case 109:
    case 110: return OperandClass::Name;
    case 98: return OperandClass::Constant;
    case 37: case 38: case 41: case 53: case 55: case 56: return OperandClass::Jump;
    case 89: return OperandClass::Integer;
    case 46: case 83: case 84: case 111: return OperandClass::Word;
    case 40: case 42: case 45: case 85: case 86: case 99: case 101: case 102: case 112:
      return OperandClass::Byte;
    default: return OperandClass::None;
  }
}

// Bytes of the operand in the image.
constexpr unsigned operandBytes(OperandClass c) {
  // Name, Constant, Jump and Integer operands all reach the default case and take 4 bytes.
  switch (c) {
    case OperandClass::None: return 0;
    case OperandClass::Byte: return 1;
    case OperandClass::Word: return 2;
    default: return 4;
  }
}

// kOpPushConst (98) is Constant, giving 1 + 4 = 5 bytes. kOpPop (103) is None, giving 1 byte.
constexpr unsigned instructionSize(unsigned op) { return 1 + operandBytes(operandClass(op)); }

// Counts enterTry (41) as a jump along with the five conditional and unconditional jumps, since it
// also carries a Jump operand.
constexpr bool isJumpOpcode(unsigned op) { return operandClass(op) == OperandClass::Jump; }

// The mnemonic of an opcode, or null for a byte that is no opcode.
const char* opcodeMnemonic(unsigned op);

}  // namespace script
