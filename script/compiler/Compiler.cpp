/*
 * Drives one compile from a source stream to image bytes. compileString and compileFile open a
 * stream and pass it to compileSource, which builds a fresh CompileState and runs initCompiler and
 * then compileParsed: parse, generate, optimise, optional listing, offsets, image. An error
 * reported during those steps arrives as CompileAbort and leaves no image. The diagnostics are
 * stored in the context whether or not the compile succeeded, the output file is written only for
 * an image, and the source stream is closed last.
 */
#include "script/compiler/Compiler.h"

#include <memory>
#include <string>

#include "script/Emitter.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/ScriptStream.h"
#include "script/compiler/CodeGenerator.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/FrontEnd.h"
#include "script/compiler/Parser.h"

namespace script::compiler {

namespace {

void writeListingFile(EngineContext& ctx, CompileState& state, const char* listingFile) {
  std::unique_ptr<ScriptStream> listing = openStream(ctx, listingFile, kFileSink);
  // When the listing file cannot be opened, nothing is written and the compile carries on.
  if (listing == nullptr) return;
  if (state.hasSwitch(kSwitchRewindForListing)) rewindStream(ctx, *state.source);
  writeListing(state.emitter, *listing, ctx);
  closeStream(ctx, *listing);
}

void writeOutputFile(EngineContext& ctx, const char* outputFile, const ImageBytes& image) {
  std::unique_ptr<ScriptStream> output = openStream(ctx, outputFile, kFileSink);
  // An output file that cannot be opened is skipped; the returned image is unaffected.
  if (output == nullptr) return;
  writeFileBytes(ctx, *output, image.data(), image.size());
  closeStream(ctx, *output);
}

ImageBytes compileParsed(EngineContext& ctx, CompileState& state, const char* listingFile) {
  // The order is fixed: the listing comes after optimisation but before offsets are assigned, and
  // offsets come before the image is written.
  parseProgram(ctx, state);
  generateProgram(ctx, state);
  // OR-ing kSwitchAllPasses always requests every pass, so the caller's pass bits (0x20 to 0x100)
  // change nothing here.
  optimiseInstructions(state.emitter, state.switches | kSwitchAllPasses);
  if (listingFile != nullptr) writeListingFile(ctx, state, listingFile);
  assignInstructionOffsets(state.emitter);
  ImageWriteOptions options;
  options.lineRecords = state.hasSwitch(kSwitchLineRecords);
  options.sourceFileName = state.source->name;
  // Writing, copying and checking the image of a big compile are steps of tens of milliseconds
  // that do not read the stop: it is read between them.
  state.check.now();
  return writeImage(state.emitter, options);
}

class FrontDoorCompiler : public ScriptCompiler {
 public:
  std::optional<std::vector<std::uint8_t>> compileString(EngineContext& ctx,
                                                          std::string_view text,
                                                          std::uint32_t switches) override {
    // The view need not be NUL-terminated; the copy supplies the terminator the C-string overload
    // needs.
    const std::string copy(text);
    return compiler::compileString(ctx, copy.c_str(), switches);
  }
  std::optional<std::vector<std::uint8_t>> compileFile(EngineContext& ctx,
                                                        const std::string& fileName,
                                                        std::uint32_t switches) override {
    return compiler::compileFile(ctx, fileName.c_str(), switches);
  }
};

}  // namespace

void initCompiler(EngineContext& ctx, CompileState& state) {
  initFrontEnd(ctx, state, *state.source, state.switches);
  initJumpTargets(state);
  initEmitter(state.emitter);
  initScopes(state);
  // A long compile (an eval of a large text) ends at the stop request as a run does.
  state.check = stopCheck(ctx);
  // Set after initEmitter has run, the emitter's own check reads the same stop request.
  state.emitter.check = state.check;
}

std::optional<ImageBytes> compileSource(EngineContext& ctx, ScriptStream& source,
                                        std::uint32_t switches, const char* listingFile,
                                        const char* outputFile) {
  CompileState state;
  state.source = &source;
  state.switches = switches;
  std::optional<ImageBytes> image;
  // Only CompileAbort is caught here; any other exception skips storing the diagnostics and
  // closing the source.
  try {
    initCompiler(ctx, state);
    image = compileParsed(ctx, state, listingFile);
  } catch (const CompileAbort&) {
    image.reset();
  }
  // Stored after an abort too, so the error line explains the missing image.
  storeCompilerMessages(ctx, state.diagnostics);
  if (image && outputFile != nullptr) writeOutputFile(ctx, outputFile, *image);
  closeStream(ctx, source);
  return image;
}

std::optional<ImageBytes> compileString(EngineContext& ctx, const char* text,
                                        std::uint32_t switches, const char* listingFile,
                                        const char* outputFile) {
  // A null text compiles as an empty source.
  std::unique_ptr<ScriptStream> source = openStream(ctx, text != nullptr ? text : "", kStringSource);
  // Without a stream there is no compile state, so nothing is compiled or stored here.
  if (source == nullptr) return std::nullopt;
  return compileSource(ctx, *source, switches, listingFile, outputFile);
}

std::optional<ImageBytes> compileFile(EngineContext& ctx, const char* fileName,
                                      std::uint32_t switches, const char* listingFile,
                                      const char* outputFile) {
  std::unique_ptr<ScriptStream> source = openStream(ctx, fileName, kFileSource);
  if (source == nullptr) return std::nullopt;
  return compileSource(ctx, *source, switches, listingFile, outputFile);
}

void installScriptCompiler() { setScriptCompiler(std::make_shared<FrontDoorCompiler>()); }

}  // namespace script::compiler
