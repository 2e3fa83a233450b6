/*
 * Builds image bytes in four buffers. The op methods append opcodes with big-endian operands to
 * the code, and the constant methods append encoded entries and return their index. function,
 * fileRecord and lineRecord add the function table and line data. One counter numbers constants of
 * every kind in the order they are added, and only names are looked up again, so a repeated name
 * reuses its index while every other call adds an entry. A branch is emitted with jump, and patch
 * fills in its target later, forward or backward. image or build may be called at any point and
 * places the buffers after a fixed 56-byte directory.
 */
#pragma once
// A small assembler for the tests, written from the opcode table and the image layout (and
// not from the image writer): code, constants, the function table and line records, put
// together into "TS1b" bytes.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace script::testing {

class ImageAssembler {
 public:
  // Starts a function at the current code position.
  void function(const std::string& name) { functions_.emplace_back(name, here()); }
  // Offset of the next code byte, relative to the code section; function starts, jump targets and
  // line records all use it.
  std::uint32_t here() const { return static_cast<std::uint32_t>(code_.size()); }

  ImageAssembler& op(std::uint8_t opcode) {
    code_.push_back(opcode);
    return *this;
  }
  ImageAssembler& opB(std::uint8_t opcode, std::int8_t value) {
    code_.push_back(opcode);
    code_.push_back(static_cast<std::uint8_t>(value));
    return *this;
  }
  // Sixteen-bit operand, high byte first, so -1 becomes FF FF and 2 becomes 00 02.
  ImageAssembler& opW(std::uint8_t opcode, std::int16_t value) {
    code_.push_back(opcode);
    code_.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
    code_.push_back(static_cast<std::uint8_t>(value));
    return *this;
  }
  ImageAssembler& op32(std::uint8_t opcode, std::uint32_t value) {
    code_.push_back(opcode);
    putBe32(code_, value);
    return *this;
  }
  ImageAssembler& opN(std::uint8_t opcode, const std::string& name) {
    return op32(opcode, nameConstant(name));
  }
  // A jump whose target is set later with patch; returns the position of its operand.
  std::uint32_t jump(std::uint8_t opcode) {
    code_.push_back(opcode);
    const std::uint32_t at = here();
    putBe32(code_, 0);
    return at;
  }
  // The stored distance counts from the end of the four operand bytes, and unsigned wrap makes a
  // backward target negative: an operand at 1 with target 0 stores 0 - 5 = 0xFFFFFFFB.
  void patch(std::uint32_t operandAt, std::uint32_t target) {
    const std::uint32_t distance = target - (operandAt + 4);
    for (int k = 0; k < 4; ++k) code_[operandAt + k] = static_cast<std::uint8_t>(distance >> (24 - 8 * k));
  }

  // A name entry is kind byte 10, the name's bytes and a NUL.
  std::uint32_t nameConstant(const std::string& name) {
    auto found = names_.find(name);
    if (found != names_.end()) return found->second;
    constants_.push_back(10);
    constants_.insert(constants_.end(), name.begin(), name.end());
    constants_.push_back(0);
    names_[name] = count_;
    return count_++;
  }
  // Kind byte 3, then eight bytes most significant first; -2 passes through uint64 and is written
  // FF FF FF FF FF FF FF FE.
  std::uint32_t integerConstant(std::int64_t value) {
    constants_.push_back(3);
    for (int shift = 56; shift >= 0; shift -= 8) {
      constants_.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift));
    }
    return count_++;
  }
  // Unlike integers, the bit pattern goes least significant byte first.
  std::uint32_t doubleConstant(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    constants_.push_back(5);
    for (int shift = 0; shift < 64; shift += 8) constants_.push_back(static_cast<std::uint8_t>(bits >> shift));
    return count_++;
  }
  // The big-endian length counts bytes, two per UTF-16 unit, and each unit follows low byte first.
  std::uint32_t stringConstant(const std::u16string& text) {
    constants_.push_back(4);
    putBe32(constants_, static_cast<std::uint32_t>(text.size() * 2));
    for (char16_t u : text) {
      constants_.push_back(static_cast<std::uint8_t>(u & 0xFF));
      constants_.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return count_++;
  }
  // Raw constant bytes (kind byte included), for malformed images.
  std::uint32_t rawConstant(const std::vector<std::uint8_t>& bytes) {
    // The bytes are not checked, yet they still take the next index, shifting every later index by
    // one.
    constants_.insert(constants_.end(), bytes.begin(), bytes.end());
    return count_++;
  }
  ImageAssembler& pushConst(std::uint32_t index) { return op32(98, index); }

  void fileRecord(const std::string& name) {
    lines_.push_back(1);
    putBe32(lines_, static_cast<std::uint32_t>(name.size()));
    lines_.insert(lines_.end(), name.begin(), name.end());
  }
  void lineRecord(std::uint32_t offset, std::uint32_t line) {
    lines_.push_back(2);
    putBe32(lines_, offset);
    putBe32(lines_, line);
  }
  // Mutable access lets tests write any bytes, bypassing the record and opcode encoders.
  std::vector<std::uint8_t>& rawLines() { return lines_; }
  std::vector<std::uint8_t>& rawCode() { return code_; }

  // A big-endian count, then per function its NUL-terminated name and big-endian code offset;
  // build takes the table as an argument so a test can alter it first.
  std::vector<std::uint8_t> functionTable() const {
    std::vector<std::uint8_t> table;
    putBe32(table, static_cast<std::uint32_t>(functions_.size()));
    for (const auto& [name, offset] : functions_) {
      table.insert(table.end(), name.begin(), name.end());
      table.push_back(0);
      putBe32(table, offset);
    }
    return table;
  }

  // The whole image; the type words carry the kind only.
  std::vector<std::uint8_t> image() const { return build(functionTable()); }
  // The header is the magic, four 12-byte entries and a 4-byte end marker, 4 + 48 + 4 = 56 bytes,
  // so code starts at 56 and each later section follows the lengths before it; with 1 code byte
  // and 9 constant bytes the table starts at 66.
  std::vector<std::uint8_t> build(const std::vector<std::uint8_t>& table) const {
    std::vector<std::uint8_t> out = {'T', 'S', '1', 'b'};
    const auto c = static_cast<std::uint32_t>(code_.size());
    const auto k = static_cast<std::uint32_t>(constants_.size());
    const auto f = static_cast<std::uint32_t>(table.size());
    const auto l = static_cast<std::uint32_t>(lines_.size());
    const std::uint32_t entries[4][2] = {{56, c}, {56 + c, k}, {56 + c + k, f}, {56 + c + k + f, l}};
    for (std::uint32_t kind = 0; kind < 4; ++kind) {
      // Directory words are little-endian, unlike the operands and section contents.
      putLe32(out, kind);
      putLe32(out, entries[kind][0]);
      putLe32(out, entries[kind][1]);
    }
    putLe32(out, 0xFFFFFFFFu);
    out.insert(out.end(), code_.begin(), code_.end());
    out.insert(out.end(), constants_.begin(), constants_.end());
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), lines_.begin(), lines_.end());
    return out;
  }

  static void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  static void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  }

 private:
  std::vector<std::uint8_t> code_;
  std::vector<std::uint8_t> constants_;
  std::vector<std::uint8_t> lines_;
  // Index the next constant receives, whatever its kind.
  std::uint32_t count_ = 0;
  std::map<std::string, std::uint32_t> names_;
  std::vector<std::pair<std::string, std::uint32_t>> functions_;
};

}  // namespace script::testing
