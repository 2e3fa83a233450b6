/*
 * Looks up the mnemonic of an opcode byte in a table of names indexed by the opcode value minus
 * kFirstOpcode, so the table's order must follow the Opcode values exactly.
 */
#include "script/Opcodes.h"

namespace script {

const char* opcodeMnemonic(unsigned op) {
  // Index is op - kFirstOpcode: kOpPushInt (89) gives 89 - 33 = 56, the entry "pushInt".
  static constexpr const char* kNames[] = {
      "callName", "loadName", "addTwo", "increment", "jumpIfTrue", "jumpIfFalse", "throw",
      "leaveTry", "enterTry", "leaveWith", "enterWith", "loadArgumentAt", "padArguments",
      "reserveLocals", "deleteElement", "deleteProperty", "construct", "typeof", "return",
      "call", "jump", "callMethod", "jumpIfTruthy", "jumpIfFalsy", "ushr", "shr", "shl",
      "bitXor", "bitOr", "not", "bitAnd", "negate", "mod", "div", "mul", "add", "sub",
      "strictNotEqual", "strictEqual", "greaterEqual", "lessEqual", "greater", "less",
      "notEqual", "equal", "enumNext", "setElement", "getElement", "setProperty",
      "getProperty", "storeLocal", "loadLocal", "storeArg", "loadArg", "storeGlobal",
      "loadGlobal", "pushInt", "push3", "push2", "push1", "push0", "pushUndefined",
      "pushFalse", "pushTrue", "pushNull", "pushConst", "rotate", "swap", "collapse", "popN",
      "pop", "dup", "nop", "end", "halt", "storeName", "deleteName", "deleteGlobal",
      "deleteLocal", "deleteArg"};
  // Fails the build when an opcode is added without a name. It checks only the count of 80 names,
  // not their order.
  static_assert(sizeof kNames / sizeof kNames[0] == kLastOpcode - kFirstOpcode + 1);
  // Bytes below 33 or above 112 would index outside the table, so they return null.
  return isOpcode(op) ? kNames[op - kFirstOpcode] : nullptr;
}

}  // namespace script
