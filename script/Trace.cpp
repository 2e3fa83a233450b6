#include "script/Trace.h"

#include <unistd.h>

#include <cerrno>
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

// Each line goes to the file at once, whole, in one write: nothing waits in a buffer, so that
// whatever ends the process (a forced end, a kill) the file holds every line traced, none cut.
void FileTraceSink::writeLine(std::string_view line) {
  if (stream_ == nullptr) return;
  std::string whole;
  whole.reserve(line.size() + 2);
  whole.append(line).append("\r\n");
  const int fd = fileno(stream_);
  for (std::size_t done = 0; done < whole.size();) {
    const ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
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
