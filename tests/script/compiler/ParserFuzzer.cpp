// Feeds arbitrary bytes to the lexer and parser as script source, with every switch that
// changes what they do; the first byte chooses the switches.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/EngineContext.h"
#include "script/ScriptStream.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/FrontEnd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t switches = 0;
  if (data[0] & 1) switches |= script::compiler::kSwitchWarnMissingSemicolon;
  if (data[0] & 2) switches |= script::compiler::kSwitchWarnLineTerminators;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  script::EngineContext ctx;
  auto source = script::openStream(ctx, text.c_str(), script::kStringSource);
  script::compiler::CompileState state;
  script::compiler::initFrontEnd(ctx, state, *source, switches);
  script::compiler::parseSource(ctx, state);
  return 0;
}
