/*
 * Reads, checks and runs compiled script images. The two readers take an optional '#' first line,
 * a four-byte magic and a little-endian directory of (type, offset, length) entries ending at
 * kDirectoryEnd, then copy each section with one zero byte after it. verifyScriptImage decodes the
 * constant and function sections, walks the line records and checks every function's bytecode:
 * operand kinds, jump targets, frame operands and local slots. runScriptImage verifies, appends
 * the image's constants to the context pool once per context serial (kept in the image's
 * LoadRecord), then executeImage has each function prepared by prepareFunctionCode, binds named
 * functions as globals and interprets ".main". prepareFunctionCode turns bytes into cells with
 * resolved operands, cell-relative jumps, fused runs, onward words and line records.
 */
#include "script/CompiledImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "script/Atoms.h"
#include "script/EngineContext.h"
#include "script/FusedCode.h"
#include "script/Interpreter.h"
#include "script/Opcodes.h"
#include "script/SystemHeap.h"
#include "script/Trace.h"

namespace script {

namespace {

// Used for unknown constant kinds and unknown line-record kinds; such refusals are flagged
// unimplemented, so runScriptImage traces and raises this text instead of an "Invalid compiled
// script" message.
constexpr const char* kUnimplemented = "Unimplemented Tarpo Script bytecode";

// Little-endian, used only for the directory words.
std::uint32_t readLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Big-endian, used for fields inside sections: bytes 00 00 01 02 give 258.
std::uint32_t readBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// The low byte of type is the section kind; offset counts from the first byte of the magic.
struct DirectoryEntry {
  std::uint32_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// Each known kind at most once; unknown kinds are carried and ignored.
bool kindsAreUnique(const std::vector<DirectoryEntry>& entries) {
  bool seen[4] = {};
  for (const DirectoryEntry& e : entries) {
    // Only the low byte counts, so types 0x103 and 0x003 are the same kind and together are
    // refused; kinds above kSectionLines are passed over before seen is indexed.
    const std::uint8_t kind = e.type & 0xFF;
    if (kind > kSectionLines) continue;
    if (seen[kind]) return false;
    seen[kind] = true;
  }
  return true;
}

// Reads big-endian fields from a section without ever passing its end.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}
  bool atEnd() const { return position_ >= length_; }
  std::size_t position() const { return position_; }
  // Written as a subtraction so a huge n cannot overflow; position_ never passes length_ because
  // every advance is checked first.
  bool has(std::uint64_t n) const { return n <= length_ - position_; }
  bool byte(std::uint8_t& out) {
    if (!has(1)) return false;
    out = data_[position_++];
    return true;
  }
  bool be32(std::uint32_t& out) {
    if (!has(4)) return false;
    out = readBe32(data_ + position_);
    position_ += 4;
    return true;
  }
  bool bytes(std::uint64_t n, const std::uint8_t*& out) {
    if (!has(n)) return false;
    out = data_ + position_;
    position_ += static_cast<std::size_t>(n);
    return true;
  }
  bool text(std::string& out) {
    // The search covers only the bytes left in the section, so a text needs its zero byte inside
    // the section; the zero the readers append past length is never found. At the end the search
    // length is 0 and the text is refused.
    const void* nul = std::memchr(data_ + position_, 0, length_ - position_);
    if (atEnd() || nul == nullptr) return false;
    const std::size_t n = static_cast<const std::uint8_t*>(nul) - (data_ + position_);
    out.assign(reinterpret_cast<const char*>(data_ + position_), n);
    position_ += n + 1;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t length_;
  std::size_t position_ = 0;
};

// Stores the reason and returns false, so each check can end with return refuse(...).
bool refuse(ImageProblem& problem, std::string text, bool unimplemented = false) {
  problem.text = std::move(text);
  problem.unimplemented = unimplemented;
  return false;
}

bool decodeConstants(const ImageSection* section, std::vector<ConstantEntry>& out,
                     ImageProblem& problem) {
  // An absent constant section means an image with no constants.
  if (section == nullptr) return true;
  Cursor c(section->data.data(), section->length);
  while (!c.atEnd()) {
    ConstantEntry e;
    // The byte is always there: the loop runs only while bytes remain.
    c.byte(e.kind);
    const std::uint8_t* p = nullptr;
    std::uint32_t count = 0;
    std::uint8_t flags = 0;
    switch (e.kind) {
      case kConstName:
        if (!c.text(e.name)) return refuse(problem, "name constant without its end");
        break;
      case kConstInteger: {
        if (!c.bytes(8, p)) return refuse(problem, "integer constant cut short");
        std::uint64_t v = 0;
        // Eight big-endian bytes: 00 00 00 00 00 00 01 00 give 256.
        for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
        e.integer = static_cast<std::int64_t>(v);
        break;
      }
      case kConstDouble: {
        if (!c.bytes(8, p)) return refuse(problem, "double constant cut short");
        std::uint64_t bits = 0;
        // Unlike the integer, the double's eight bytes are taken little-endian (last byte first
        // into the high end) and their bits copied into the double.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
        std::memcpy(&e.number, &bits, sizeof bits);
        break;
      }
      // A pattern has one flags byte, kept in integer, then the same length-prefixed text as a
      // string.
      case kConstRegExp:
        if (!c.byte(flags)) return refuse(problem, "pattern constant cut short");
        e.integer = flags;
        [[fallthrough]];
      case kConstString:
        if (!c.be32(count)) return refuse(problem, "string constant cut short");
        // Only the position of the text is recorded; loadConstant decodes the units later from the
        // section itself. count is in bytes: 6 bytes make 3 UTF-16 units, and an odd last byte is
        // dropped.
        e.textOffset = c.position();
        if (!c.bytes(count, p)) return refuse(problem, "string constant outside its section");
        e.textUnits = count / 2;
        break;
      case kConstBoolean:
        if (!c.byte(flags)) return refuse(problem, "boolean constant cut short");
        e.integer = flags;
        break;
      case kConstNull:
      case kConstNaN: break;
      // Unknown kinds are refused as unimplemented rather than invalid.
      default: return refuse(problem, kUnimplemented, true);
    }
    out.push_back(std::move(e));
  }
  return true;
}

// A be32 count, then for each function a zero-ended name and a be32 code offset. Offsets must lie
// within the code and never go down; each function ends where the next begins and the last at
// codeLength, so offsets 0 and 40 with 100 bytes of code give spans [0,40) and [40,100). Equal
// offsets give an empty function.
bool decodeFunctions(const ImageSection* section, std::uint32_t codeLength,
                     std::vector<FunctionEntry>& out, ImageProblem& problem) {
  if (section == nullptr || section->length == 0) return true;
  Cursor c(section->data.data(), section->length);
  std::uint32_t count = 0;
  if (!c.be32(count)) return refuse(problem, "function table cut short");
  for (std::uint32_t i = 0; i < count; ++i) {
    FunctionEntry e;
    if (!c.text(e.name) || !c.be32(e.offset)) {
      return refuse(problem, "function count exceeds the function table");
    }
    if (e.offset > codeLength || (!out.empty() && e.offset < out.back().offset)) {
      return refuse(problem, "function offset outside the code");
    }
    out.push_back(std::move(e));
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i].end = i + 1 < out.size() ? out[i + 1].offset : codeLength;
  }
  return true;
}

// Complete and Stopped both count as sound; only CutShort and UnknownKind make the section
// refused.
enum class LineWalk { Complete, Stopped, CutShort, UnknownKind };

// Walks the line-record section: kind 1 names the source file (length and text), kind 2 maps a
// code offset to a source line. onLine returns false to stop the walk early.
template <class OnFile, class OnLine>
LineWalk walkLineRecords(const std::uint8_t* data, std::size_t length, OnFile onFile, OnLine onLine) {
  Cursor c(data, length);
  while (!c.atEnd()) {
    std::uint8_t kind = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    const std::uint8_t* p = nullptr;
    c.byte(kind);
    if (kind == 1) {
      if (!c.be32(a) || !c.bytes(a, p)) return LineWalk::CutShort;
      onFile(std::string_view(reinterpret_cast<const char*>(p), a));
    } else if (kind == 2) {
      if (!c.be32(a) || !c.be32(b)) return LineWalk::CutShort;
      if (!onLine(a, b)) return LineWalk::Stopped;
    } else {
      return LineWalk::UnknownKind;
    }
  }
  return LineWalk::Complete;
}

// Walks with callbacks that do nothing, so a cut or unknown record is refused at verification,
// before any function is prepared.
bool checkLineRecords(const ImageSection* section, ImageProblem& problem) {
  if (section == nullptr) return true;
  switch (walkLineRecords(section->data.data(), section->length, [](std::string_view) {},
                          [](std::uint32_t, std::uint32_t) { return true; })) {
    case LineWalk::CutShort:
      return refuse(problem, "line record cut short");
    case LineWalk::UnknownKind:
      return refuse(problem, kUnimplemented, true);
    default:
      return true;
  }
}

// Opcodes whose operand is a local slot; each must lie below the largest kOpReserveLocals operand
// of its function.
bool isLocalOpcode(unsigned op) {
  return op == kOpStoreLocal || op == kOpLoadLocal || op == kOpDeleteLocal;
}
// Argument opcodes and the count opcodes below have byte operands read as signed; a negative one
// is refused.
bool isArgOpcode(unsigned op) {
  return op == kOpStoreArg || op == kOpLoadArg || op == kOpDeleteArg;
}
bool isCountOpcode(unsigned op) {
  return op == kOpPopN || op == kOpCollapse || op == kOpLeaveTry || op == kOpLeaveWith;
}

// A Word is a signed 16-bit big-endian value widened: bytes FF FE give 0xFFFFFFFE, which is -2 as
// int32. Every class not listed is read as a big-endian 32-bit word.
std::uint32_t operandValue(const std::uint8_t* p, OperandClass cls) {
  switch (cls) {
    case OperandClass::Byte: return p[0];
    case OperandClass::Word:
      return static_cast<std::uint32_t>(static_cast<std::int16_t>(p[0] << 8 | p[1]));
    case OperandClass::None: return 0;
    default: return readBe32(p);
  }
}

// Two passes over one function's bytes. The first marks instruction starts, checks each operand
// against its class, collects jumps and finds the largest kOpReserveLocals operand; non-opcode
// bytes are stepped over singly and are not starts, so a jump into them is refused. The second
// pass checks local slots against that limit, which needs the whole function read since a reserve
// may follow a use.
bool verifyFunction(const std::uint8_t* bytes, std::uint32_t length,
                    const std::vector<ConstantEntry>& constants, ImageProblem& problem) {
  std::int32_t localsLimit = 0;
  std::vector<bool> starts(static_cast<std::size_t>(length) + 1, false);
  // One more entry than bytes: a jump to the very end lands on the End instruction
  // prepareFunctionCode appends.
  starts[length] = true;  // the end the loader adds
  std::vector<std::pair<std::uint32_t, std::int64_t>> jumps;
  for (std::uint32_t i = 0; i < length;) {
    const unsigned op = bytes[i];
    if (!isOpcode(op)) {
      ++i;
      continue;
    }
    const OperandClass cls = operandClass(op);
    const std::uint32_t size = instructionSize(op);
    // Written against length - i, which is positive here, so size cannot overflow the sum.
    if (size > length - i) return refuse(problem, "operand outside its function");
    const std::uint32_t value = operandValue(bytes + i + 1, cls);
    starts[i] = true;
    switch (cls) {
      case OperandClass::Name:
        if (value >= constants.size() || constants[value].kind != kConstName) {
          return refuse(problem, "name operand is not a name constant");
        }
        break;
      case OperandClass::Constant:
        if (value >= constants.size() || constants[value].kind == kConstName) {
          return refuse(problem, "constant operand is not a value constant");
        }
        break;
      case OperandClass::Jump:
        // Jumps are relative to the byte after the instruction: a 5-byte jump at byte 10 with
        // operand -15 targets byte 0.
        jumps.emplace_back(i + size, static_cast<std::int32_t>(value));
        break;
      case OperandClass::Word: {
        const auto w = static_cast<std::int32_t>(value);
        if (w < 0) return refuse(problem, "negative frame operand");
        if (op == kOpReserveLocals && w > localsLimit) localsLimit = w;
        break;
      }
      case OperandClass::Byte:
        // A byte of 0x80 or more reads as negative and is refused for these opcodes.
        if ((isArgOpcode(op) || isCountOpcode(op)) && static_cast<std::int8_t>(value) < 0) {
          return refuse(problem, "negative frame operand");
        }
        break;
      default: break;
    }
    i += size;
  }
  for (const auto& [from, offset] : jumps) {
    // Computed in 64 bits so a backward jump past byte 0 shows as negative instead of wrapping.
    const std::int64_t target = static_cast<std::int64_t>(from) + offset;
    if (target < 0 || target > length || !starts[static_cast<std::size_t>(target)]) {
      return refuse(problem, "jump target is not an instruction of its function");
    }
  }
  for (std::uint32_t i = 0; i < length;) {
    const unsigned op = bytes[i];
    if (!isOpcode(op)) {
      ++i;
      continue;
    }
    // With no kOpReserveLocals in the function the limit stays 0 and every local opcode is
    // refused.
    if (isLocalOpcode(op) &&
        static_cast<std::int32_t>(operandValue(bytes + i + 1, OperandClass::Word)) >= localsLimit) {
      return refuse(problem, "local slot beyond the reserved locals");
    }
    i += instructionSize(op);
  }
  return true;
}

// The pointers are cleared after the blocks are freed, so the code block keeps no pointer to freed
// memory.
void freeCode(FunctionCode* code) {
  engineFree(code->name);
  engineFree(code->cells);
  engineFree(code->fileName);
  engineFree(code->lines);
  engineFree(code->runs);
  code->name = code->fileName = nullptr;
  code->cells = nullptr;
  code->lines = nullptr;
  code->runs = nullptr;
}

// "@F_n" becomes "@F_" and n + base; other names stay.
std::string renameAnonymous(const std::string& name, std::uint32_t base) {
  if (name.compare(0, 3, "@F_") != 0) return name;
  std::uint32_t n = 0;
  for (std::size_t i = 3; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    n = n * 10 + static_cast<std::uint32_t>(name[i] - '0');
  }
  return "@F_" + std::to_string(static_cast<std::uint32_t>(n + base));
}

// Names become interned atoms under their renamed form. String and pattern texts are read as
// little-endian UTF-16 from the section: bytes 41 00 give u'A'. A pattern needs the context's
// newRegExp operation and raises an error without it; its flags byte is passed on. kConstNaN falls
// to the default.
ScriptValue loadConstant(EngineContext& ctx, const ConstantEntry& e, const ImageSection& section,
                         std::uint32_t anonymousBase) {
  switch (e.kind) {
    case kConstName:
      return ScriptValue::fromAtom(internAtom(ctx, renameAnonymous(e.name, anonymousBase)));
    case kConstString:
    case kConstRegExp: {
      std::u16string units(e.textUnits, u'\0');
      const std::uint8_t* p = section.data.data() + e.textOffset;
      for (std::uint32_t i = 0; i < e.textUnits; ++i) {
        units[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
      }
      if (e.kind == kConstString) {
        return constantString(ctx, units.data(), static_cast<std::uint32_t>(units.size()));
      }
      if (ctx.newRegExp == nullptr) raiseError(ctx, "RegExp is not available");
      return ctx.newRegExp(ctx, units.data(), static_cast<std::uint32_t>(units.size()),
                           static_cast<std::uint32_t>(e.integer));
    }
    case kConstInteger: return ScriptValue::fromInteger(e.integer);
    case kConstDouble: return ScriptValue::fromDouble(e.number);
    case kConstBoolean: return ScriptValue::boolean(e.integer != 0);
    case kConstNull: return ScriptValue::null();
    default: return ScriptValue::nan();
  }
}

// Passed through the void* image parameter of the execute operation. poolBase is where this
// image's constants start in ctx.constantPool; anonymousBase shifts "@F_" names so they do not
// meet those of earlier loads.
struct ImageRun {
  const VerifiedImage* image = nullptr;
  std::uint32_t poolBase = 0;
  std::uint32_t anonymousBase = 0;
};

// Prepares every function from its span of the code section, binds each named one to the global
// slot of its atom, and calls ".main" with one integer argument 0. Returns 1 without calling
// anything when the image has no functions or no ".main".
int executeLoadedImage(EngineContext& ctx, const ImageRun& run) {
  const VerifiedImage& image = *run.image;
  if (image.functions.empty()) return 1;
  const std::uint8_t* lineData = image.lines != nullptr ? image.lines->data.data() : nullptr;
  const std::uint32_t lineLength = image.lines != nullptr ? image.lines->length : 0;
  FunctionCode* main = nullptr;
  for (const FunctionEntry& entry : image.functions) {
    FunctionCode* code =
        prepareFunctionCode(ctx, image.code->data.data() + entry.offset, entry.end - entry.offset,
                            run.poolBase, lineData, lineLength, entry.offset);
    if (entry.name == ".main") {
      code->name = engineStrDup(&ctx, ".main");
      main = code;
      continue;
    }
    std::string name = entry.name;
    if (name.compare(0, 3, "@F_") == 0) {
      name = renameAnonymous(name, run.anonymousBase);
      // Each anonymous function raises the context count, so the next image loaded gets a base
      // past these names.
      ++ctx.anonymousFunctionCount;
    }
    code->name = engineStrDup(&ctx, name.c_str());
    const Atom atom = internAtom(ctx, name);
    ctx.globals[static_cast<std::size_t>(atom)] = newFunctionValue(ctx, code);
  }
  if (main == nullptr) return 1;
  const ScriptValue noArguments[1] = {ScriptValue::fromInteger(0)};
  return interpret(ctx, nullptr, newFunctionValue(ctx, main), 1, noArguments);
}

}  // namespace

// The first section of the kind; the readers refuse duplicates among known kinds.
const ImageSection* CompiledImage::section(std::uint8_t kind) const {
  for (const ImageSection& s : sections) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

// Offsets count from the magic, not from the first byte, so a '#' line (such as an interpreter
// line) does not move sections. The directory is capped at kMaxDirectoryEntries; a short buffer,
// wrong magic, bad bounds or failed allocation all give null.
std::unique_ptr<CompiledImage> readScriptImageMemory(const void* data, std::size_t length) {
  if (data == nullptr || length == 0) return nullptr;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t start = 0;
  if (bytes[0] == '#') {
    const void* lf = std::memchr(bytes, '\n', length);
    if (lf == nullptr) return nullptr;
    start = static_cast<const std::uint8_t*>(lf) - bytes + 1;
  }
  const std::size_t remain = length - start;
  if (remain < 8 || std::memcmp(bytes + start, kImageMagic, 4) != 0) return nullptr;
  std::vector<DirectoryEntry> entries;
  std::size_t pos = start + 4;
  for (;;) {
    // pos never passes length, so this subtraction cannot wrap.
    if (length - pos < 4) return nullptr;
    DirectoryEntry e;
    e.type = readLe32(bytes + pos);
    pos += 4;
    if (e.type == kDirectoryEnd) break;
    if (length - pos < 8 || entries.size() == kMaxDirectoryEntries) return nullptr;
    e.offset = readLe32(bytes + pos);
    e.length = readLe32(bytes + pos + 4);
    pos += 8;
    entries.push_back(e);
  }
  if (!kindsAreUnique(entries)) return nullptr;
  try {
    auto image = std::make_unique<CompiledImage>();
    for (const DirectoryEntry& e : entries) {
      // Summed in 64 bits so offset plus length cannot wrap below remain.
      if (static_cast<std::uint64_t>(e.offset) + e.length > remain) return nullptr;
      ImageSection s;
      s.kind = e.type & 0xFF;
      s.length = e.length;
      s.data.assign(bytes + start + e.offset, bytes + start + e.offset + e.length);
      // The added zero lies past length and is not counted in it.
      s.data.push_back(0);
      image->sections.push_back(std::move(s));
    }
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Reads the same layout from a stream: the magic's position is taken with ftell and every section
// is read by seeking to that position plus its offset. The file size, found by seeking to the end,
// bounds the sections.
std::unique_ptr<CompiledImage> readScriptImageFile(std::FILE* file) {
  if (file == nullptr) return nullptr;
  int c = std::fgetc(file);
  if (c == '#') {
    do {
      c = std::fgetc(file);
    } while (c != '\n' && c != EOF);
    // A file holding only a '#' line with no newline gives null.
    if (c == EOF) return nullptr;
  } else if (c != EOF) {
    std::ungetc(c, file);
  }
  const long magicPosition = std::ftell(file);
  char magic[4];
  if (magicPosition < 0 || std::fread(magic, 1, 4, file) != 4 ||
      std::memcmp(magic, kImageMagic, 4) != 0) {
    return nullptr;
  }
  std::vector<DirectoryEntry> entries;
  for (;;) {
    std::uint8_t word[4];
    if (std::fread(word, 1, 4, file) != 4) return nullptr;
    DirectoryEntry e;
    e.type = readLe32(word);
    if (e.type == kDirectoryEnd) break;
    std::uint8_t rest[8];
    if (entries.size() == kMaxDirectoryEntries || std::fread(rest, 1, 8, file) != 8) {
      return nullptr;
    }
    e.offset = readLe32(rest);
    e.length = readLe32(rest + 4);
    entries.push_back(e);
  }
  if (!kindsAreUnique(entries) || std::fseek(file, 0, SEEK_END) != 0) return nullptr;
  const long fileSize = std::ftell(file);
  if (fileSize < magicPosition) return nullptr;
  const auto remain = static_cast<std::uint64_t>(fileSize - magicPosition);
  try {
    auto image = std::make_unique<CompiledImage>();
    for (const DirectoryEntry& e : entries) {
      if (static_cast<std::uint64_t>(e.offset) + e.length > remain) return nullptr;
      ImageSection s;
      s.kind = e.type & 0xFF;
      s.length = e.length;
      // One byte more than the section: the extra stays zero, as the memory reader's appended byte
      // does.
      s.data.resize(static_cast<std::size_t>(e.length) + 1);
      if (std::fseek(file, magicPosition + static_cast<long>(e.offset), SEEK_SET) != 0 ||
          std::fread(s.data.data(), 1, e.length, file) != e.length) {
        return nullptr;
      }
      image->sections.push_back(std::move(s));
    }
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// out is reset first so a refused image leaves nothing from an earlier one. A missing code section
// is taken as empty, so any function offset above 0 is refused. Constants are decoded before
// functions since operand checks look them up.
bool verifyScriptImage(const CompiledImage& image, VerifiedImage& out, ImageProblem& problem) {
  static const ImageSection kEmptyCode{kSectionCode, 0, {0}};
  out = VerifiedImage{};
  out.code = image.section(kSectionCode);
  if (out.code == nullptr) out.code = &kEmptyCode;
  out.lines = image.section(kSectionLines);
  if (!decodeConstants(image.section(kSectionConstants), out.constants, problem)) return false;
  if (!decodeFunctions(image.section(kSectionFunctions), out.code->length, out.functions,
                       problem)) {
    return false;
  }
  if (!checkLineRecords(out.lines, problem)) return false;
  for (const FunctionEntry& f : out.functions) {
    if (!verifyFunction(out.code->data.data() + f.offset, f.end - f.offset, out.constants,
                        problem)) {
      return false;
    }
  }
  return true;
}

// Set as the finalizer of each prepared code block by prepareFunctionCode.
void freeFunctionCode(void* block) noexcept { freeCode(static_cast<FunctionCode*>(block)); }

FunctionCode* prepareFunctionCode(EngineContext& ctx, const std::uint8_t* bytes,
                                  std::uint32_t length, std::uint32_t poolBase,
                                  const std::uint8_t* lineData, std::uint32_t lineLength,
                                  std::uint32_t startOffset) {
  // The code of a long eval is prepared with a look at the stop request now and then; a long
  // code is charged in advance for the tables made for it, so that a stop raised while the
  // image was copied and checked is read before they are made.
  WorkCheck check = stopCheck(ctx);
  check.charge(length);
  // The code block is made before the tables, with its finalizer set at once, so what is attached
  // to it below is freed with it.
  auto* code = static_cast<FunctionCode*>(heapAllocFinalized(ctx, sizeof(FunctionCode)));
  code->finalizer = freeFunctionCode;
  // Cell of each byte position (the position of the next instruction for operand bytes and
  // skipped bytes); the added end is at position length. Left unset here and written by the walk
  // below, which reads the stop: first touching the table of a long code takes a while.
  const auto cellAt = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(length) + 1);
  std::vector<std::uint32_t> cells;
  cells.reserve(static_cast<std::size_t>(length) + 1);
  std::vector<std::pair<std::size_t, std::uint32_t>> jumps;  // operand cell, target byte
  std::vector<std::uint32_t> starts;  // the opcode cells
  std::uint32_t i = 0;
  while (i < length) {
    check.charge(1);
    const unsigned op = bytes[i];
    if (!isOpcode(op)) {
      // A non-opcode byte maps to the cell the next instruction will get, cells.size() at this
      // point.
      cellAt[i++] = static_cast<std::uint32_t>(cells.size());
      continue;
    }
    const OperandClass cls = operandClass(op);
    const std::uint32_t size = instructionSize(op);
    if (size > length - i) break;  // refused by the verifier; never prepared past the span
    // Every byte of an instruction maps to its opcode cell, so a jump target byte resolves to a
    // cell.
    for (std::uint32_t k = 0; k < size; ++k) cellAt[i + k] = static_cast<std::uint32_t>(cells.size());
    starts.push_back(static_cast<std::uint32_t>(cells.size()));
    cells.push_back(plainOpcodeCell(op));
    if (cls != OperandClass::None) {
      std::uint32_t value = operandValue(bytes + i + 1, cls);
      if (cls == OperandClass::Name) {
        // The low 28 bits index this image's constants; the operand becomes the word of that
        // pooled value.
        value = ctx.constantPool[poolBase + (value & 0x0FFFFFFF)].word;
      } else if (cls == OperandClass::Constant) {
        // Constant operands become absolute pool indexes.
        value += poolBase;
      } else if (cls == OperandClass::Jump) {
        const std::int64_t target = static_cast<std::int64_t>(i + size) +
                                    static_cast<std::int32_t>(value);
        // Only the target byte is kept now: its cell is known once the whole function has been
        // walked.
        jumps.emplace_back(cells.size(), static_cast<std::uint32_t>(target));
      }
      cells.push_back(value);
    }
    i += size;
  }
  // A cut last instruction (refused by the verifier) leaves its bytes to the end.
  std::fill(cellAt.get() + i, cellAt.get() + length, static_cast<std::uint32_t>(cells.size()));
  // The end position maps to the appended kOpEnd cell, the target allowed by the verifier's extra
  // start.
  cellAt[length] = static_cast<std::uint32_t>(cells.size());
  cells.push_back(plainOpcodeCell(kOpEnd));
  std::vector<bool> isTarget(cells.size(), false);
  for (const auto& [operandCell, target] : jumps) {
    // Distances count from the cell after the operand: an operand in cell 4 aiming at cell 10
    // stores 5; a backward jump stores a negative value as two's complement.
    const std::int64_t distance = static_cast<std::int64_t>(cellAt[target]) -
                                  static_cast<std::int64_t>(operandCell + 1);
    cells[operandCell] = static_cast<std::uint32_t>(static_cast<std::int32_t>(distance));
    // Cells jumped to are passed to markFusedRuns together with the instruction starts.
    isTarget[cellAt[target]] = true;
  }
  check.now();
  const std::vector<FusedRun> runs = markFusedRuns(cells, starts, isTarget, ctx.constantPool);
  check.now();
  if (!runs.empty()) {
    // Each record starts from its default value and has its FusedRun part set from the run, then
    // is copied into a raw block.
    code->runs = static_cast<RunRecord*>(engineMalloc(&ctx, runs.size() * sizeof(RunRecord)));
    for (std::size_t n = 0; n < runs.size(); ++n) {
      RunRecord record;
      static_cast<FusedRun&>(record) = runs[n];
      std::memcpy(static_cast<void*>(code->runs + n), &record, sizeof record);
    }
  }
  // The cells, then the onward word of each.
  const std::vector<std::uint32_t> onward = onwardWords(cells, starts, runs);
  // One block of twice the cell count: the cells first, the onward words at cells + cellCount.
  code->cells =
      static_cast<std::uint32_t*>(engineMalloc(&ctx, 2 * cells.size() * sizeof(std::uint32_t)));
  std::memcpy(code->cells, cells.data(), cells.size() * sizeof(std::uint32_t));
  std::memcpy(code->cells + cells.size(), onward.data(), onward.size() * sizeof(std::uint32_t));
  code->cellCount = static_cast<std::uint32_t>(cells.size());
  // Without a line section the code has no file name and no line records.
  if (lineData == nullptr) return code;
  std::string fileName = "unknown";
  std::vector<LineRecord> lines;
  const LineWalk walk = walkLineRecords(
      lineData, lineLength, [&](std::string_view name) { fileName.assign(name); },
      [&](std::uint32_t offset, std::uint32_t line) {
        // Offsets are image-wide: a record past this function's end stops the walk, and records
        // before its start are passed over. With start 40 and length 60, offset 50 maps through
        // cellAt[10] and offset 101 stops.
        if (offset > static_cast<std::uint64_t>(startOffset) + length) return false;
        if (offset >= startOffset) lines.push_back({cellAt[offset - startOffset], line});
        return true;
      });
  // A record kind the walk does not know is traced and raised as unimplemented.
  if (walk == LineWalk::UnknownKind) {
    writeTraceA(ctx, kUnimplemented);
    raiseError(ctx, kUnimplemented);
  }
  code->fileName = engineStrDup(&ctx, fileName.c_str());
  if (!lines.empty()) {
    code->lines = static_cast<LineRecord*>(engineMalloc(&ctx, lines.size() * sizeof(LineRecord)));
    std::memcpy(code->lines, lines.data(), lines.size() * sizeof(LineRecord));
    code->lineCount = static_cast<std::uint32_t>(lines.size());
  }
  return code;
}

// The default execute operation: with an image it loads and runs it; otherwise it calls the
// function value, and a missing or non-function value sets a warning and gives 0.
int executeImage(EngineContext& ctx, const void* image, const ScriptValue* self,
                 const ScriptValue* function, std::uint32_t count, ArgumentList arguments) {
  if (image != nullptr) return executeLoadedImage(ctx, *static_cast<const ImageRun*>(image));
  if (function == nullptr || function->tag != kTagFunction) {
    setMessage(ctx, "Warning: call a undefined function");
    return 0;
  }
  return interpret(ctx, self, *function, count, arguments);
}

// Everything runs under runProtected; savedTop is restored afterwards whatever happened, and a
// failure returns 0.
int runScriptImage(EngineContext& ctx, CompiledImage& image) {
  ScriptValue* top = ctx.savedTop;
  int result = 0;
  const bool ok = runProtected(ctx, [&] {
    VerifiedImage verified;
    ImageProblem problem;
    endIfStopped(ctx);
    const bool sound = verifyScriptImage(image, verified, problem);
    endIfStopped(ctx);
    if (!sound) {
      if (problem.unimplemented) {
        writeTraceA(ctx, kUnimplemented);
        raiseError(ctx, kUnimplemented);
      }
      setMessage(ctx, "Invalid compiled script: %s", problem.text.c_str());
      raiseRuntimeError(ctx);
    }
    LoadRecord& record = image.load;
    // The constants loaded earlier are reused only on the same context (serial) and only while the
    // pool still holds all of them.
    const bool reusable = record.loaded && record.contextSerial == ctx.serial &&
                          static_cast<std::uint64_t>(record.poolBase) + verified.constants.size() <=
                              ctx.constantPool.size();
    if (!reusable) {
      // The record is cleared before loading, so a stop in mid-load leaves it unloaded and the
      // next run loads again.
      record = LoadRecord{};
      const auto poolBase = static_cast<std::uint32_t>(ctx.constantPool.size());
      const std::uint32_t anonymousBase = ctx.anonymousFunctionCount;
      const ImageSection* constants = image.section(kSectionConstants);
      // An eval of a big source loads many constants: the load reads the stop as it goes (the
      // record stays unloaded, so nothing runs on a part of them).
      WorkCheck check = stopCheck(ctx);
      for (const ConstantEntry& e : verified.constants) {
        // Each constant costs one plus its text units: a 1000-unit string charges 1001.
        check.charge(1 + e.textUnits);
        appendConstant(ctx, loadConstant(ctx, e, *constants, anonymousBase));
      }
      record = LoadRecord{true, ctx.serial, poolBase, anonymousBase};
    }
    clearMessage(ctx);
    ctx.lastResult = ScriptValue();
    const ImageRun run{&verified, record.poolBase, record.anonymousBase};
    // A context may supply its own execute operation; executeImage is the default.
    ExecuteOperation execute = ctx.execute != nullptr ? ctx.execute : executeImage;
    result = execute(ctx, &run, nullptr, nullptr, 0, nullptr);
  });
  ctx.savedTop = top;
  return ok ? result : 0;
}

}  // namespace script
