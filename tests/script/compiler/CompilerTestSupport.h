#pragma once
// A compile state over a source text, for the compiler's tests.
#include <memory>
#include <string>
#include <vector>

#include "script/EngineContext.h"
#include "script/ScriptStream.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/FrontEnd.h"
#include "script/compiler/Lexer.h"

namespace script::compiler::testing {

class SourceFixture {
 public:
  explicit SourceFixture(std::string text, std::uint32_t switches = 0) : text_(std::move(text)) {
    source_ = openStream(ctx, text_.c_str(), kStringSource);
    initFrontEnd(ctx, state, *source_, switches);
  }

  // Every token up to the end of input; stops at an error (its line is in the diagnostics).
  std::vector<Token> tokens() {
    std::vector<Token> out;
    try {
      for (Token t = nextToken(ctx, state); t.type != kTokenEnd; t = nextToken(ctx, state)) {
        out.push_back(t);
      }
    } catch (const CompileAbort&) {
      aborted = true;
    }
    return out;
  }

  bool parse() { return parseSource(ctx, state); }
  std::string messages() const { return compilerMessages(ctx); }

  EngineContext ctx;
  CompileState state;
  bool aborted = false;

 private:
  std::string text_;
  std::unique_ptr<ScriptStream> source_;
};

}  // namespace script::compiler::testing
