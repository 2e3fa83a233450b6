/*
 * Formats each warning or error as one line appended to the compile state's diagnostics. An error
 * then ends the compile by throwing CompileAbort. When the compile ends, the driver copies the
 * whole text into the engine context, where compilerMessages finds it.
 */
#include "script/compiler/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/EngineContext.h"
#include "script/compiler/CompileState.h"

namespace script::compiler {

namespace {

void writeLine(CompileState& state, bool error, std::uint32_t line, const char* format,
               std::va_list arguments) {
  char message[kDiagnosticMessageSize];
  // vsnprintf cuts a message at kDiagnosticMessageSize minus one characters; the prefix and line
  // ending are added afterwards, so they are never cut.
  std::vsnprintf(message, sizeof message, format, arguments);
  state.diagnostics += diagnosticLine(error, line, message);
}

}  // namespace

std::string diagnosticLine(bool error, std::uint32_t line, const char* message) {
  std::string text = error ? "error: line " : "warning: line ";
  text += std::to_string(line);
  text += ": ";
  text += message;
  text += "\r\n";
  return text;
}

void reportWarning(EngineContext&, CompileState& state, std::uint32_t line, const char* format,
                   ...) {
  std::va_list arguments;
  va_start(arguments, format);
  writeLine(state, false, line, format, arguments);
  va_end(arguments);
}

void reportError(EngineContext&, CompileState& state, std::uint32_t line, const char* format,
                 ...) {
  std::va_list arguments;
  va_start(arguments, format);
  writeLine(state, true, line, format, arguments);
  va_end(arguments);
  // Thrown only after the line is appended, so the error survives into the stored diagnostics.
  throw CompileAbort();
}

void storeCompilerMessages(EngineContext& ctx, const std::string& text) {
  // Freed first, so a short text never leaves an earlier compile's long message for
  // compilerMessages to return.
  freeLongMessage(ctx);
  const std::size_t kept = std::min(text.size(), kMessageBufferSize - 1);
  std::memcpy(ctx.message, text.data(), kept);
  ctx.message[kept] = '\0';
  // With a buffer of size N, a text of N-1 characters fits whole; at N or more, the buffer keeps
  // the first N-1 and the long message gets all of it.
  if (text.size() >= kMessageBufferSize) {
    ctx.compilerBuffer.assign(text.begin(), text.end());
    ctx.compilerBuffer.push_back('\0');
  }
}

void freeLongMessage(EngineContext& ctx) {
  ctx.compilerBuffer.clear();
  ctx.compilerBuffer.shrink_to_fit();
}

const char* compilerMessages(const EngineContext& ctx) {
  return ctx.compilerBuffer.empty() ? ctx.message : ctx.compilerBuffer.data();
}

}  // namespace script::compiler
