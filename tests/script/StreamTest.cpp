/*
 * Tests the engine's script streams: what bytes the typed encoder writes for each format letter, a
 * memory sink, a string source with pushback, and file sources and sinks made in a per-test
 * temporary folder. File tests check how a missing file is reported, and how a sink decides
 * between writing straight out and holding data until close.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "script/EngineContext.h"
#include "script/ScriptStream.h"

namespace script {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ScriptStreams, WriteTypedBytes) {
  const double one = 1.0;
  const char raw[] = {'\x01', '\x02', '\x03'};
  struct Case {
    Bytes actual;
    Bytes expected;
  };
  // Per format letter: `c` writes one byte, `l`/`L` four bytes big-endian, and `I` two bytes
  // big-endian. `A` writes decimal text, `s` the string's bytes with no terminator, and `B` a
  // count then raw bytes. `x` writes a four-byte big-endian length before its bytes. `D` writes a
  // double's bytes in little-endian order, and `F` writes six decimals. A leading `?` adds no
  // byte.
  const Case cases[] = {
      {encodeTyped("cll", {3, 0, 1}), {3, 0, 0, 0, 0, 0, 0, 0, 1}},
      {encodeTyped("I", {0x1234}), {0x12, 0x34}},
      {encodeTyped("L", {-2}), {0xFF, 0xFF, 0xFF, 0xFE}},
      {encodeTyped("A", {-42}), {'-', '4', '2'}},
      {encodeTyped("s", {"TS1b"}), {'T', 'S', '1', 'b'}},
      {encodeTyped("B", {3, static_cast<const void*>(raw)}), {1, 2, 3}},
      {encodeTyped("x", {2, static_cast<const void*>(raw)}), {0, 0, 0, 2, 1, 2}},
      {encodeTyped("D", {one}), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {encodeTyped("F", {2.5}), {'2', '.', '5', '0', '0', '0', '0', '0'}},
      {encodeTyped("?c", {'z'}), {'z'}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].actual, cases[i].expected) << i;
}

TEST(ScriptStreams, MemorySinkCollectsTypedValues) {
  EngineContext ctx;
  // A memory sink opened with an empty name reports the name "string".
  auto sink = openStream(ctx, "", kMemorySink);
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->name, "string");
  EXPECT_EQ(writeTyped(ctx, *sink, "cll", {3, 0, 1}), 1);
  EXPECT_EQ(putMemoryChar(ctx, *sink, 9), 1);
  // The nine typed bytes plus the byte from `putMemoryChar` leave the position at 10.
  EXPECT_EQ(sink->memory, (Bytes{3, 0, 0, 0, 0, 0, 0, 0, 1, 9}));
  EXPECT_EQ(sink->position, 10u);
  // On a memory sink, both rewind and flush return 0.
  EXPECT_EQ(rewindStream(ctx, *sink), 0);
  EXPECT_EQ(flushStream(ctx, *sink), 0);
}

TEST(ScriptStreams, StringSourceGivesItsNulThenZeros) {
  EngineContext ctx;
  // The source yields "a" and "b", then 0 for the string's terminating NUL, and keeps yielding 0
  // after that.
  auto source = openStream(ctx, "ab", kStringSource);
  ASSERT_TRUE(source);
  std::string read;
  for (int i = 0; i < 6; ++i) read += static_cast<char>(getStreamChar(ctx, *source));
  EXPECT_EQ(read, std::string("ab\0\0\0\0", 6));
  // Pushback is last in, first out, so x, pushed after y, is read first.
  ungetStreamChar(*source, 'y');
  ungetStreamChar(*source, 'x');
  EXPECT_EQ(getStreamChar(ctx, *source), 'x');
  EXPECT_EQ(rewindStream(ctx, *source), 1);
  EXPECT_EQ(getStreamChar(ctx, *source), 'a') << "rewinding drops pushed-back characters";
  // An unknown stream kind (7) opens nothing.
  EXPECT_EQ(openStream(ctx, "", 7), nullptr);
}

class FileStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name holds the process id and the test name, so concurrent runs and separate
    // tests never share files. `TearDown` removes the folder with everything in it.
    folder = std::filesystem::temp_directory_path() /
             ("script-streams-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string path(const char* name) { return (folder / name).string(); }
  std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  EngineContext ctx;
  std::filesystem::path folder;
};

TEST_F(FileStreams, SourceReadsEveryByteThenZeros) {
  std::string data(5000, '\0');
  // Every byte is a letter, never 0, so a 0 read can only mean the end of input.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  std::ofstream(path("in.tps"), std::ios::binary) << data;
  auto source = openStream(ctx, path("in.tps").c_str(), kFileSource);
  ASSERT_TRUE(source);
  std::string read;
  for (std::size_t i = 0; i < data.size(); ++i) read += static_cast<char>(getStreamChar(ctx, *source));
  EXPECT_EQ(read, data);
  // Past the end, each read returns 0. Rewind then returns 1 and restarts at the first byte.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(getStreamChar(ctx, *source), 0);
  EXPECT_EQ(rewindStream(ctx, *source), 1);
  EXPECT_EQ(getStreamChar(ctx, *source), 'a');
  closeStream(ctx, *source);
}

TEST_F(FileStreams, MissingSourceLeavesTheMessage) {
  // The message is cleared first, so what follows must come from this failed open alone, path and
  // newline included.
  clearMessage(ctx);
  EXPECT_EQ(openStream(ctx, path("none.tps").c_str(), kFileSource), nullptr);
  EXPECT_EQ(std::string(ctx.message), "can't open the script file: " + path("none.tps") + "\n");
  // A sink whose folder does not exist cannot be opened.
  EXPECT_EQ(openStream(ctx, path("no/such/folder/out").c_str(), kFileSink), nullptr);
}

TEST_F(FileStreams, SinkBuffersSmallWritesAndPassesLargeOnes) {
  auto sink = openStream(ctx, path("out.tpc").c_str(), kFileSink);
  ASSERT_TRUE(sink);
  const std::string big(3000, 'B');
  writeFileBytes(ctx, *sink, big.data(), big.size());
  // A single 3000-byte write is on disk before close. Two 1000-byte writes are not, so they are
  // held in the sink's buffer.
  EXPECT_EQ(contents(path("out.tpc")).size(), 3000u) << "a large write goes straight out";
  const std::string small(1000, 's');
  writeFileBytes(ctx, *sink, small.data(), small.size());
  writeFileBytes(ctx, *sink, small.data(), small.size());
  EXPECT_EQ(contents(path("out.tpc")).size(), 3000u) << "small writes wait in the buffer";
  writeFileString(ctx, *sink, "end");
  putFileChar(ctx, *sink, '!');
  EXPECT_EQ(writeTyped(ctx, *sink, "l", {1}), 1);
  closeStream(ctx, *sink);
  // Closing writes everything out in call order. The `l` value 1 ends the file as four big-endian
  // bytes.
  EXPECT_EQ(contents(path("out.tpc")), big + small + small + "end!" + std::string("\0\0\0\1", 4));
}

}  // namespace
}  // namespace script
