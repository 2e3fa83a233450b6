#pragma once
// Compiled script images ("TS1b"): the two readers, the verifier that refuses a malformed
// image before anything of it is loaded, prepared function code, and the loader that puts an
// image's constants and functions into a context and runs its top-level code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "script/HostClass.h"
#include "script/ScriptValue.h"

namespace script {

inline constexpr char kImageMagic[4] = {'T', 'S', '1', 'b'};
inline constexpr std::uint32_t kImageHeaderSize = 56;
inline constexpr std::uint32_t kDirectoryEnd = 0xFFFFFFFFu;
// Readers refuse a directory longer than this (an image holds each of four kinds once).
inline constexpr std::size_t kMaxDirectoryEntries = 16;

enum SectionKind : std::uint8_t {
  kSectionCode = 0,
  kSectionConstants = 1,
  kSectionFunctions = 2,
  kSectionLines = 3,
};

enum ConstantKind : std::uint8_t {
  kConstNull = 1,
  kConstBoolean = 2,
  kConstInteger = 3,
  kConstString = 4,
  kConstDouble = 5,
  kConstName = 10,
  kConstRegExp = 11,
  kConstNaN = 13,
};

struct RunRecord;

struct LineRecord {
  std::uint32_t cell = 0;
  std::uint32_t line = 0;
};

// Prepared code: one 32-bit cell per opcode and per operand, ending with an added end; after
// the cellCount cells, as many words: where execution goes on after the fused run that begins
// at the cell as many words before (see onwardWord).
struct FunctionCode {
  Finalizer finalizer = nullptr;  // frees the owned arrays
  char* name = nullptr;
  std::uint32_t* cells = nullptr;
  std::uint32_t cellCount = 0;
  char* fileName = nullptr;  // null when the image has no line records
  std::uint32_t lineCount = 0;
  LineRecord* lines = nullptr;
  RunRecord* runs = nullptr;  // the records of the fused runs that the cells name
};

struct ImageSection {
  std::uint8_t kind = 0;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> data;  // length bytes and one spare
};

// What lets a cached image be run again without loading its constants twice. It belongs to one
// context: a record made by another (or a destroyed) context is ignored.
struct LoadRecord {
  bool loaded = false;
  std::uint64_t contextSerial = 0;
  std::uint32_t poolBase = 0;
  std::uint32_t anonymousBase = 0;
};

struct CompiledImage {
  std::vector<ImageSection> sections;
  LoadRecord load;
  // The section of a kind, or null.
  const ImageSection* section(std::uint8_t kind) const;
};

std::unique_ptr<CompiledImage> readScriptImageFile(std::FILE* file);
std::unique_ptr<CompiledImage> readScriptImageMemory(const void* data, std::size_t length);

// An entry of the function table: its name and its span of the code section.
struct FunctionEntry {
  std::string name;
  std::uint32_t offset = 0;
  std::uint32_t end = 0;
};

// One decoded constant of the constants section.
struct ConstantEntry {
  std::uint8_t kind = 0;
  std::int64_t integer = 0;  // integer, boolean; flags of a regular expression
  double number = 0.0;
  std::string name;                 // name constants
  std::size_t textOffset = 0;       // strings and patterns: offset of the UTF-16LE bytes
  std::uint32_t textUnits = 0;      // byte count / 2
};

// An image taken apart and checked: every section and count within the data, every operand
// inside its function's span, constant indexes below the image's constant count and of the
// kind the opcode needs, jump targets on instructions, frame-slot operands in range.
struct VerifiedImage {
  std::vector<ConstantEntry> constants;
  std::vector<FunctionEntry> functions;
  const ImageSection* code = nullptr;
  const ImageSection* lines = nullptr;
};

// Why an image was refused: an unknown constant or line-record kind is reported with the
// engine's "Unimplemented" text, anything else as an invalid image.
struct ImageProblem {
  bool unimplemented = false;
  std::string text;
};

// False with the problem when the image must not be run.
bool verifyScriptImage(const CompiledImage& image, VerifiedImage& out, ImageProblem& problem);

int runScriptImage(EngineContext& ctx, CompiledImage& image);

// Builds prepared code over verified bytes. lineData may be null.
FunctionCode* prepareFunctionCode(EngineContext& ctx, const std::uint8_t* bytes,
                                  std::uint32_t length, std::uint32_t poolBase,
                                  const std::uint8_t* lineData, std::uint32_t lineLength,
                                  std::uint32_t startOffset);
void freeFunctionCode(void* code) noexcept;

// The context's execute operation: with an image it binds and runs it, without one it calls a
// function value.
int executeImage(EngineContext& ctx, const void* image, const ScriptValue* self,
                 const ScriptValue* function, std::uint32_t count, ArgumentList arguments);

}  // namespace script
