#pragma once
// Warnings and errors of a compile. Each becomes one line of the compile's diagnostics; an
// error then ends the compile at once by throwing CompileAbort, which only the driver catches.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace script {
struct EngineContext;
}

namespace script::compiler {

struct CompileState;

inline constexpr std::uint32_t kCompileAbortCode = 0xE0000001;
inline constexpr std::size_t kDiagnosticMessageSize = 256;

// The private exception that ends a compile at its first error.
class CompileAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "compile aborted"; }
  std::uint32_t code() const { return kCompileAbortCode; }
};

// "warning: line N: message" or "error: line N: message", ending in CR LF.
std::string diagnosticLine(bool error, std::uint32_t line, const char* message);

void reportWarning(EngineContext& ctx, CompileState& state, std::uint32_t line,
                   const char* format, ...) __attribute__((format(printf, 4, 5)));
[[noreturn]] void reportError(EngineContext& ctx, CompileState& state, std::uint32_t line,
                              const char* format, ...) __attribute__((format(printf, 4, 5)));

// Puts a compile's diagnostics into the context: a text shorter than the message buffer goes
// there whole; a longer one goes whole into the long message (the compiler buffer), and the
// message buffer keeps as much of its start as fits.
void storeCompilerMessages(EngineContext& ctx, const std::string& text);
// Frees the long message an earlier compile left.
void freeLongMessage(EngineContext& ctx);
// The last compile's whole diagnostics: the long message when there is one, else the buffer.
const char* compilerMessages(const EngineContext& ctx);

}  // namespace script::compiler
