#include "script/Trace.h"

#include <string>

#include "platform/text/Texto.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/ScriptStrings.h"

namespace script {

namespace {

std::unique_ptr<TraceSink>& currentSink() {
  static std::unique_ptr<TraceSink> sink;
  return sink;
}

}  // namespace

FileTraceSink::~FileTraceSink() {
  if (stream_ != nullptr) std::fclose(stream_);
}

void FileTraceSink::writeLine(std::string_view line) {
  if (stream_ == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fputs("\r\n", stream_);
}

void setTraceSink(std::unique_ptr<TraceSink> sink) { currentSink() = std::move(sink); }

bool traceIsOn() { return currentSink() != nullptr; }

void SetTraceFile(std::FILE* stream) {
  if (stream == nullptr) {
    setTraceSink(nullptr);
  } else {
    setTraceSink(std::make_unique<FileTraceSink>(stream));
  }
}

void CloseTraceFile() { setTraceSink(nullptr); }

void writeTrace(EngineContext& ctx, ArgumentList arguments) {
  TraceSink* sink = currentSink().get();
  if (sink == nullptr) return;
  std::string line;
  const std::int64_t count = arguments != nullptr ? arguments[0].integer : 0;
  for (std::int64_t i = 1; i <= count; ++i) {
    line += stringValueToAnsi(toStringValue(ctx, arguments[i]));
  }
  sink->writeLine(line);
}

void writeTraceW(EngineContext&, std::u16string_view text) {
  if (TraceSink* sink = currentSink().get()) sink->writeLine(texto::utf16ToAnsi(text));
}

void writeTraceA(EngineContext&, std::string_view text) {
  if (TraceSink* sink = currentSink().get()) sink->writeLine(text);
}

}  // namespace script
