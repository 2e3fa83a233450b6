/*
 * Gives gtest cases a script engine whose trace output goes to an in-memory sink they can inspect.
 * SetUp installs the sink first, then the class sets, then creates the engine. TearDown destroys
 * the engine before it releases dropped objects and clears the sink. Tests pass source to run and
 * read results back by global name, either as raw values through global or as short strings
 * through text.
 */
#pragma once
// An engine with the core classes, the compiler and the host's automation classes; scripts run
// from source and their globals are read back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "platform/text/Texto.h"
#include "script/Atoms.h"
#include "script/Engine.h"
#include "script/ScriptStrings.h"
#include "script/Trace.h"
#include "script/compiler/Compiler.h"
#include "script/core/CoreClasses.h"
#include "script/objects/CoreObjects.h"
#include "viewer/objects/ActiveXObject.h"

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto sink = std::make_unique<script::MemoryTraceSink>();
    trace = sink.get();
    script::setTraceSink(std::move(sink));
    script::core::installCoreClasses();
    script::installCoreObjects();
    script::compiler::installScriptCompiler();
    catalogo::installActiveXClasses();
    engine = script::createEngine();
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    engine.reset();
    catalogo::releaseDroppedObjects();
    script::setTraceSink(nullptr);
  }
  script::EngineContext& ctx() { return *engine->context; }

  void run(const std::string& source) {
    // A zero from evalSource counts as failure, and the failure prints the engine's message along
    // with the source.
    ASSERT_NE(script::evalSource(*engine, source.c_str()), 0) << ctx().message << "\n" << source;
  }
  script::ScriptValue& global(const char* name) {
    // internName gives the name's slot in the globals table; the returned reference lets a test
    // write a global as well as read it.
    return ctx().globals[static_cast<std::size_t>(script::internName(ctx(), name))];
  }
  // A global as short text: strings as they are, numbers, booleans, null and undefined by name.
  std::string text(const char* name) {
    const script::ScriptValue v = global(name);
    switch (v.tag) {
      case script::kTagString: return texto::utf16ToUtf8(script::stringView(v));
      case script::kTagInteger: return std::to_string(v.integer);
      case script::kTagDouble: {
        char b[40];
        // %g keeps the text short, so 2.5 prints as "2.5" and very large values print in exponent
        // form.
        std::snprintf(b, sizeof b, "%g", v.number);
        return b;
      }
      case script::kTagBoolean: return v.word ? "true" : "false";
      case script::kTagNull: return "null";
      case script::kTagUndefined: return "undefined";
      default: return "<" + std::to_string(v.tag) + ">";
    }
  }

  std::unique_ptr<script::Engine> engine;
  script::MemoryTraceSink* trace = nullptr;
};
