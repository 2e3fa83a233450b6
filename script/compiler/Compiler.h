#pragma once
// The compiler driver: script source (a text in memory or a source file) into a compiled image
// in memory. One compile state per compile; the first error ends the compile, and the
// warnings and errors of every compile are left in the context (message buffer, or the long
// message when they do not fit). The listing and the image can also be written to files.
#include <cstdint>
#include <optional>
#include <vector>

namespace script {
struct EngineContext;
struct ScriptStream;
}  // namespace script

namespace script::compiler {

struct CompileState;

using ImageBytes = std::vector<std::uint8_t>;

// Enters the keywords, resets the parser, the jump targets, the emitter and the scopes, and
// frees a long message an earlier compile left.
void initCompiler(EngineContext& ctx, CompileState& state);

// The image, or nothing after an error. listingFile and outputFile may be null. The source
// stream is closed in every case.
std::optional<ImageBytes> compileSource(EngineContext& ctx, ScriptStream& source,
                                        std::uint32_t switches, const char* listingFile,
                                        const char* outputFile);
// Over a NUL-terminated 8-bit text.
std::optional<ImageBytes> compileString(EngineContext& ctx, const char* text,
                                        std::uint32_t switches, const char* listingFile = nullptr,
                                        const char* outputFile = nullptr);
// Over a source file; nothing when it cannot be opened (the message buffer then says so).
std::optional<ImageBytes> compileFile(EngineContext& ctx, const char* fileName,
                                      std::uint32_t switches, const char* listingFile = nullptr,
                                      const char* outputFile = nullptr);

// Makes the engine front door compile source text with this compiler.
void installScriptCompiler();

}  // namespace script::compiler
