#pragma once
// The trace output: the one place where diagnostic lines go (the script global trace, the
// engine's warnings, the loader's unknown-opcode line). The host installs a sink; without one
// nothing is written.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/HostClass.h"

namespace script {

// Receives complete lines in ANSI text, without the line end.
class TraceSink {
 public:
  virtual ~TraceSink() = default;
  virtual void writeLine(std::string_view line) = 0;
};

// Writes each line followed by CR LF to an open C stream, which it owns and closes; each line
// reaches the file whole as it is written (the stream's own buffer is not used).
class FileTraceSink : public TraceSink {
 public:
  explicit FileTraceSink(std::FILE* stream) : stream_(stream) {}
  ~FileTraceSink() override;
  void writeLine(std::string_view line) override;

 private:
  std::FILE* stream_;
};

// Keeps the lines in memory (tests, hosts that show them).
class MemoryTraceSink : public TraceSink {
 public:
  void writeLine(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// Replaces the process's sink (null: tracing off); the previous one is destroyed.
void setTraceSink(std::unique_ptr<TraceSink> sink);
bool traceIsOn();
// Closes the open trace file, if any, and keeps the new one (null for none).
void SetTraceFile(std::FILE* stream);
void CloseTraceFile();

// The body of the script global trace: each argument's string form in ANSI, one after another,
// as one line.
void writeTrace(EngineContext& ctx, ArgumentList arguments);
void writeTraceW(EngineContext& ctx, std::u16string_view text);
void writeTraceA(EngineContext& ctx, std::string_view text);

}  // namespace script
