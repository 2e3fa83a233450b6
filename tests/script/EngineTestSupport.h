#pragma once
// A fixture with one engine and a trace sink that keeps its lines, and helpers that run
// assembled images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageAssembler.h"
#include "ScriptTestSupport.h"
#include "script/Atoms.h"
#include "script/CompiledImage.h"
#include "script/Engine.h"
#include "script/Opcodes.h"
#include "script/Interpreter.h"
#include "script/Trace.h"

namespace script::testing {

inline std::string text_of(const ScriptValue& value) { return text(value); }

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sink = std::make_unique<MemoryTraceSink>();
    trace = sink.get();
    setTraceSink(std::move(sink));
    engine = createEngine();
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    engine.reset();
    setTraceSink(nullptr);
  }
  EngineContext& ctx() { return *engine->context; }

  // Reads and runs image bytes; -1 when the reader refuses them.
  int runBytes(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes.data(), bytes.size());
    if (image == nullptr) return -1;
    return runScriptImage(ctx(), *image);
  }
  int run(const ImageAssembler& a) { return runBytes(a.image()); }
  ScriptValue global(const char* name) {
    return ctx().globals[static_cast<std::size_t>(internName(ctx(), name))];
  }

  std::unique_ptr<Engine> engine;
  MemoryTraceSink* trace = nullptr;
};

}  // namespace script::testing
