#pragma once
// Script streams: sources read characters from a string or a file, sinks collect bytes in
// memory or write them to a file; sinks also write typed values by a format string.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace script {

struct EngineContext;

enum StreamKind : int { kStringSource = 0, kMemorySink = 1, kFileSource = 2, kFileSink = 3 };

inline constexpr std::size_t kStreamFileBuffer = 4096;

struct ScriptStream {
  StreamKind kind = kStringSource;
  const char* text = nullptr;           // string source: not copied
  std::vector<std::uint8_t> memory;     // memory sink: the bytes written
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
  std::size_t size = 0;      // string: length + 1; file source: bytes buffered; sink: capacity
  std::size_t position = 0;  // sources: next byte; sinks: bytes used
  std::vector<int> pushedBack;  // read last pushed first
  std::string name;
  std::uint32_t line = 0;
  std::vector<std::uint8_t> fileBuffer;
};

// One value of writeTyped's list; B and X take a count and then a pointer.
struct TypedArg {
  TypedArg(int v) : integer(v) {}
  TypedArg(unsigned v) : integer(v) {}
  TypedArg(long v) : integer(v) {}
  TypedArg(long long v) : integer(v) {}
  TypedArg(unsigned long v) : integer(static_cast<long long>(v)) {}
  TypedArg(char v) : integer(static_cast<unsigned char>(v)) {}
  TypedArg(double v) : number(v) {}
  TypedArg(const char* v) : pointer(v) {}
  TypedArg(const void* v) : pointer(v) {}
  long long integer = 0;
  double number = 0.0;
  const void* pointer = nullptr;
};

// A new stream over a name (file kinds) or NUL-terminated text (string source); null when a
// file cannot be opened or the kind is unknown.
std::unique_ptr<ScriptStream> openStream(EngineContext& ctx, const char* nameOrText, int kind);
void closeStream(EngineContext& ctx, ScriptStream& stream);
int rewindStream(EngineContext& ctx, ScriptStream& stream);
int getStreamChar(EngineContext& ctx, ScriptStream& stream);
void ungetStreamChar(ScriptStream& stream, int c);
int putMemoryChar(EngineContext& ctx, ScriptStream& stream, std::uint8_t byte);
void putFileChar(EngineContext& ctx, ScriptStream& stream, std::uint8_t byte);
void writeFileBytes(EngineContext& ctx, ScriptStream& stream, const void* bytes, std::size_t n);
void writeFileString(EngineContext& ctx, ScriptStream& stream, const char* text);
// Writes values by format letters (A B C D F I L S X, either case); 1, or 0 when a sink
// cannot take the bytes.
int writeTyped(EngineContext& ctx, ScriptStream& stream, const char* format,
               std::initializer_list<TypedArg> values);
int flushStream(EngineContext& ctx, ScriptStream& stream);

// Pure encoding of writeTyped's letters, the bytes a sink receives.
std::vector<std::uint8_t> encodeTyped(const char* format, std::initializer_list<TypedArg> values);

}  // namespace script
