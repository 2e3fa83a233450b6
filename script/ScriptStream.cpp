/*
 * Implements four stream kinds over one record: string sources read the caller's NUL-terminated
 * text in place, file sources read through a private buffer refilled by fread, memory sinks grow a
 * vector, and file sinks gather bytes in a fixed buffer written out when full or on flush. Reads
 * take pushed-back characters first and yield 0 at the end. Typed writes first encode their values
 * into bytes with encodeTyped and then hand the bytes to the sink. The C library buffers no file
 * here, so a file sink's last bytes reach the file only through flushStream or closeStream.
 */
#include "script/ScriptStream.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "script/EngineContext.h"

namespace script {

namespace {

// Writes the low `bytes` bytes of value, most significant first: value 0x0102 with bytes 2 gives
// 01 02.
void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  if (n > 0) out.insert(out.end(), p, p + n);
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

void writeOut(ScriptStream& stream, const void* bytes, std::size_t n) {
  if (n > 0) std::fwrite(bytes, 1, n, stream.file.get());
}

// Writes the position bytes buffered so far, then starts the buffer over.
void writeBufferOut(ScriptStream& stream) {
  writeOut(stream, stream.fileBuffer.data(), stream.position);
  stream.position = 0;
}

// A short read (end of file or an error) puts a 0 byte after the data, so a file source ends in a
// 0 as a string source ends in its NUL; at the end each refill reads nothing and yields that 0
// again, so reads keep returning 0.
int fillFileBuffer(ScriptStream& stream) {
  const std::size_t got =
      std::fread(stream.fileBuffer.data(), 1, kStreamFileBuffer, stream.file.get());
  stream.size = got;
  if (got < kStreamFileBuffer) stream.fileBuffer[stream.size++] = 0;
  stream.position = 0;
  return 0;
}

}  // namespace

std::unique_ptr<ScriptStream> openStream(EngineContext& ctx, const char* nameOrText, int kind) {
  auto stream = std::make_unique<ScriptStream>();
  switch (kind) {
    case kStringSource:
      stream->text = nameOrText;
      // The count includes the terminator, so the NUL is read as the last character before the
      // end.
      stream->size = std::strlen(nameOrText) + 1;
      stream->name = "string";
      break;
    case kMemorySink: stream->name = "string"; break;
    case kFileSource:
      stream->file.reset(std::fopen(nameOrText, "rb"));
      if (!stream->file) {
        appendMessage(ctx, "can't open the script file: ");
        appendMessage(ctx, nameOrText);
        appendMessage(ctx, "\n");
        return nullptr;
      }
      std::setvbuf(stream->file.get(), nullptr, _IONBF, 0);  // the stream buffers itself
      stream->name = nameOrText;
      stream->fileBuffer.resize(kStreamFileBuffer + 1);
      break;
    case kFileSink:
      stream->file.reset(std::fopen(nameOrText, "wb"));
      if (!stream->file) return nullptr;
      std::setvbuf(stream->file.get(), nullptr, _IONBF, 0);
      stream->name = nameOrText;
      stream->fileBuffer.resize(kStreamFileBuffer);
      // For a sink, size is the buffer's capacity, not a count of bytes held.
      stream->size = kStreamFileBuffer;
      break;
    default: return nullptr;
  }
  // The kind is set only once the stream is ready; every failure above returns null.
  stream->kind = static_cast<StreamKind>(kind);
  return stream;
}

void closeStream(EngineContext& ctx, ScriptStream& stream) {
  // String and memory streams hold no file and are left as they are.
  if (stream.kind != kFileSource && stream.kind != kFileSink) return;
  stream.pushedBack.clear();
  // Buffered bytes are written before the file is closed, or they would be lost.
  if (stream.kind == kFileSink) flushStream(ctx, stream);
  stream.file.reset();
}

int rewindStream(EngineContext&, ScriptStream& stream) {
  if (stream.kind == kStringSource && stream.text != nullptr) {
    stream.position = 0;
    stream.pushedBack.clear();
    return 1;
  }
  if (stream.kind == kFileSource && stream.file) {
    std::rewind(stream.file.get());
    // A size of 0 makes the next read refill the buffer from the file's start.
    stream.size = 0;
    stream.position = 0;
    stream.pushedBack.clear();
    return 1;
  }
  return 0;
}

// Pushed-back characters come first, last pushed first; then the source yields bytes 0 to 255, and
// 0 at its end or for a sink.
int getStreamChar(EngineContext&, ScriptStream& stream) {
  if (!stream.pushedBack.empty()) {
    const int c = stream.pushedBack.back();
    stream.pushedBack.pop_back();
    return c;
  }
  if (stream.kind == kStringSource) {
    if (stream.position >= stream.size) return 0;
    return static_cast<unsigned char>(stream.text[stream.position++]);
  }
  if (stream.kind == kFileSource && stream.file) {
    if (stream.position >= stream.size) fillFileBuffer(stream);
    if (stream.position >= stream.size) return 0;
    return stream.fileBuffer[stream.position++];
  }
  return 0;
}

void ungetStreamChar(ScriptStream& stream, int c) { stream.pushedBack.push_back(c); }

int putMemoryChar(EngineContext& ctx, ScriptStream& stream, std::uint8_t byte) {
  if (stream.kind != kMemorySink) return 0;
  try {
    stream.memory.push_back(byte);
  } catch (const std::bad_alloc&) {
    raiseOutOfMemory(ctx);
  }
  // position counts the bytes held and size mirrors the vector's capacity.
  stream.position = stream.memory.size();
  stream.size = stream.memory.capacity();
  return 1;
}

// Assumes a file sink, whose buffer holds kStreamFileBuffer bytes; a full buffer is written out
// before the byte is stored.
void putFileChar(EngineContext&, ScriptStream& stream, std::uint8_t byte) {
  if (stream.position >= kStreamFileBuffer) writeBufferOut(stream);
  stream.fileBuffer[stream.position++] = byte;
}

void writeFileBytes(EngineContext&, ScriptStream& stream, const void* bytes, std::size_t n) {
  // Runs of at least half a buffer go straight to the file after the buffered bytes, keeping their
  // order; smaller runs are copied in, first emptying the buffer if they do not fit. With position
  // 3000 and n 1500, the 3000 bytes are written and the 1500 start the buffer.
  if (n >= kStreamFileBuffer / 2) {
    writeBufferOut(stream);
    writeOut(stream, bytes, n);
  } else if (stream.position + n <= kStreamFileBuffer) {
    std::memcpy(stream.fileBuffer.data() + stream.position, bytes, n);
    stream.position += n;
  } else {
    writeBufferOut(stream);
    std::memcpy(stream.fileBuffer.data(), bytes, n);
    stream.position = n;
  }
}

void writeFileString(EngineContext& ctx, ScriptStream& stream, const char* text) {
  writeFileBytes(ctx, stream, text, std::strlen(text));
}

// Each letter, in either case, takes values from the list in order; unknown letters are skipped
// and take none, too few values throw invalid_argument, and extra values are ignored.
std::vector<std::uint8_t> encodeTyped(const char* format, std::initializer_list<TypedArg> values) {
  std::vector<std::uint8_t> out;
  const TypedArg* next = values.begin();
  auto take = [&]() -> const TypedArg& {
    if (next == values.end()) throw std::invalid_argument("writeTyped: too few values");
    return *next++;
  };
  for (const char* f = format; *f != '\0'; ++f) {
    switch (std::toupper(static_cast<unsigned char>(*f))) {
      // The value is cut to 32 bits first, so 2^32 + 5 is written as "5".
      case 'A': putText(out, std::to_string(static_cast<std::int32_t>(take().integer))); break;
      case 'B': {
        // The count is taken before the pointer, in the order the list gives them.
        const auto n = static_cast<std::size_t>(take().integer);
        putBytes(out, take().pointer, n);
        break;
      }
      case 'C': out.push_back(static_cast<std::uint8_t>(take().integer)); break;
      case 'D': {
        std::uint64_t bits;
        const double d = take().number;
        std::memcpy(&bits, &d, sizeof bits);
        // Low byte first whatever the host's order: 1.0 gives 00 00 00 00 00 00 F0 3F.
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        break;
      }
      case 'F': {
        // As "%f" writes it, whatever the process locale.
        char text[512];
        // The largest finite double needs about 317 characters in this form, which fits the 512.
        const auto r = std::to_chars(text, text + sizeof text, take().number,
                                     std::chars_format::fixed, 6);
        out.insert(out.end(), text, r.ptr);
        break;
      }
      case 'I': putBigEndian(out, static_cast<std::uint16_t>(take().integer), 2); break;
      case 'L': putBigEndian(out, static_cast<std::uint32_t>(take().integer), 4); break;
      case 'S': putText(out, static_cast<const char*>(take().pointer)); break;
      case 'X': {
        // The count goes out as a 4-byte big-endian length before the bytes it counts.
        const auto n = static_cast<std::uint32_t>(take().integer);
        putBigEndian(out, n, 4);
        putBytes(out, take().pointer, n);
        break;
      }
      default: break;
    }
  }
  return out;
}

int writeTyped(EngineContext& ctx, ScriptStream& stream, const char* format,
               std::initializer_list<TypedArg> values) {
  // Encoding comes first, so a throw for too few values happens before any byte reaches the sink.
  const std::vector<std::uint8_t> bytes = encodeTyped(format, values);
  if (stream.kind == kMemorySink) {
    try {
      stream.memory.insert(stream.memory.end(), bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
      raiseOutOfMemory(ctx);
    }
    stream.position = stream.memory.size();
    stream.size = stream.memory.capacity();
    return 1;
  }
  if (stream.kind == kFileSink && stream.file) {
    writeFileBytes(ctx, stream, bytes.data(), bytes.size());
    return 1;
  }
  return 0;
}

int flushStream(EngineContext&, ScriptStream& stream) {
  // Only an open file sink has anything to flush; its buffered bytes go to the file before fflush.
  if (stream.kind != kFileSink || !stream.file) return 0;
  writeBufferOut(stream);
  std::fflush(stream.file.get());
  return 1;
}

}  // namespace script
