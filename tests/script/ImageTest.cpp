// Reading, verifying and loading compiled images: malformed images are refused before they
// run, load records, anonymous function numbering, the "#" first line, constant encodings.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "EngineTestSupport.h"

namespace script::testing {
namespace {

using Image = EngineTest;

// Cases with readerRefuses set must fail in the reader; the rest must be read and then refused by
// runScriptImage.
struct MalformedCase {
  const char* name;
  std::vector<std::uint8_t> (*build)();
  bool readerRefuses;
};

// Wraps the body in a lone .main function so a case emits only its offending bytes.
std::vector<std::uint8_t> withMain(void (*body)(ImageAssembler&)) {
  ImageAssembler a;
  a.function(".main");
  body(a);
  return a.image();
}

// Offsets into the built bytes follow the header layout: bytes 12-15 are the code length,
// little-endian, and byte 16 is the low byte of the second entry's kind, so setting it to 0
// repeats kind 0; resizing to 20 cuts the directory before its end marker.
const MalformedCase kMalformed[] = {
    {"bad magic", [] { auto b = withMain([](ImageAssembler&) {}); b[3] = 'c'; return b; }, true},
    {"too short", [] { return std::vector<std::uint8_t>{'T', 'S', '1', 'b', 0}; }, true},
    {"no directory end", [] { auto b = withMain([](ImageAssembler&) {}); b.resize(20); return b; }, true},
    {"section beyond the data",
     [] { auto b = withMain([](ImageAssembler& a) { a.op(kOpPush1); }); b[12] = 0xFF; return b; }, true},
    {"huge section length",
     [] { auto b = withMain([](ImageAssembler&) {}); b[12] = b[13] = b[14] = b[15] = 0xFF; return b; }, true},
    {"section kind twice",
     [] { auto b = withMain([](ImageAssembler&) {}); b[16] = 0; return b; }, true},
    {"hash line without LF", [] { return std::vector<std::uint8_t>{'#', 'x', 'y'}; }, true},
    {"function count beyond the table",
     [] {
       ImageAssembler a;
       a.function(".main");
       a.op(kOpPush1);
       auto table = a.functionTable();
       // Byte 3 is the low byte of the big-endian count, which now claims two functions while one
       // is listed.
       table[3] = 2;
       return a.build(table);
     }, false},
    {"function offset beyond the code",
     [] {
       ImageAssembler a;
       a.function(".main");
       auto table = a.functionTable();
       // The last byte is the low byte of .main's offset, now 9 while the code is empty.
       table.back() = 9;
       return a.build(table);
     }, false},
    {"operand past the function end", [] { return withMain([](ImageAssembler& a) { a.op(kOpPushInt).op(1); }); }, false},
    {"name operand out of range", [] { return withMain([](ImageAssembler& a) { a.op32(kOpLoadGlobal, 7); }); }, false},
    {"name operand on an integer",
     [] { return withMain([](ImageAssembler& a) { a.op32(kOpLoadGlobal, a.integerConstant(1)); }); }, false},
    {"constant operand on a name",
     [] { return withMain([](ImageAssembler& a) { a.pushConst(a.nameConstant("x")); }); }, false},
    {"constant operand out of range", [] { return withMain([](ImageAssembler& a) { a.pushConst(3); }); }, false},
    {"jump into an operand",
     [] {
       return withMain([](ImageAssembler& a) {
         a.op32(kOpPushInt, 0);
         // Target 1 is the byte after kOpPushInt's opcode, inside its operand.
         a.patch(a.jump(kOpJump), 1);
       });
     }, false},
    {"jump outside its function",
     [] {
       ImageAssembler a;
       a.function("f");
       a.op(kOpPush1).op(kOpReturn);
       a.function(".main");
       // Function f holds bytes 0 and 1, so .main's jump to 0 leaves .main.
       a.patch(a.jump(kOpJump), 0);
       return a.image();
     }, false},
    {"local without reserved locals",
     [] { return withMain([](ImageAssembler& a) { a.opW(kOpLoadLocal, 0); }); }, false},
    {"local beyond the reserved locals",
     [] { return withMain([](ImageAssembler& a) { a.opW(kOpReserveLocals, 2).opW(kOpStoreLocal, 2); }); }, false},
    {"negative argument slot", [] { return withMain([](ImageAssembler& a) { a.opB(kOpLoadArg, -1); }); }, false},
    {"negative pop count", [] { return withMain([](ImageAssembler& a) { a.opB(kOpPopN, -3); }); }, false},
    {"name constant without NUL",
     [] { return withMain([](ImageAssembler& a) { a.rawConstant({10, 'a', 'b'}); }); }, false},
    {"string longer than its section",
     [] { return withMain([](ImageAssembler& a) { a.rawConstant({4, 0, 0, 1, 0, 'a'}); }); }, false},
    {"line record cut short",
     [] {
       ImageAssembler a;
       a.function(".main");
       // Kind 2 followed by two bytes, short of the eight that lineRecord writes.
       a.rawLines() = {2, 0, 0};
       return a.image();
     }, false},
};

TEST_F(Image, MalformedImagesAreRefusedAndNeverRun) {
  for (const MalformedCase& c : kMalformed) {
    const std::vector<std::uint8_t> bytes = c.build();
    std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes.data(), bytes.size());
    if (c.readerRefuses) {
      EXPECT_EQ(image, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(image, nullptr) << c.name;
    // Taken before the run so any constant the refused image added would show as growth.
    const std::size_t pool = ctx().constantPool.size();
    EXPECT_EQ(runScriptImage(ctx(), *image), 0) << c.name;
    // rfind from position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(std::string(ctx().message).rfind("Runtime error: Invalid compiled script: ", 0), 0u)
        << c.name << ": " << ctx().message;
    EXPECT_EQ(ctx().constantPool.size(), pool) << c.name;
  }
}

TEST_F(Image, UnknownConstantAndLineRecordKindsAreUnimplemented) {
  for (int which = 0; which < 2; ++which) {
    trace->lines.clear();
    ImageAssembler a;
    a.function(".main");
    // Kind 77 in the constant section and kind 9 in the line section both end in the same message
    // and a single trace line.
    if (which == 0) a.rawConstant({77});
    if (which == 1) a.rawLines() = {9};
    EXPECT_EQ(run(a), 0);
    EXPECT_STREQ(ctx().message, "Runtime error: Unimplemented Tarpo Script bytecode");
    ASSERT_EQ(trace->lines.size(), 1u);
    EXPECT_EQ(trace->lines[0], "Unimplemented Tarpo Script bytecode");
  }
}

TEST_F(Image, NonOpcodeBytesAreDroppedAndJumpsCountCells) {
  ImageAssembler a;
  a.function(".main");
  // The patched distance is 4, over bytes 7, kOpPush1, 200 and kOpReturn; the expected 3 shows the
  // run lands on kOpPush3.
  const std::uint32_t over = a.jump(kOpJump);
  a.op(7).op(kOpPush1).op(200).op(kOpReturn);
  a.patch(over, a.here());
  a.op(kOpPush3);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.integer, 3);
}

TEST_F(Image, RunningTheSameImageAgainReusesItsConstants) {
  ImageAssembler a;
  a.function("f");
  a.op(kOpPush1).op(kOpReturn);
  a.function(".main");
  a.pushConst(a.stringConstant(u"hello"));
  const std::vector<std::uint8_t> bytes = a.image();
  std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes.data(), bytes.size());
  ASSERT_EQ(runScriptImage(ctx(), *image), 1);
  const std::size_t pool = ctx().constantPool.size();
  const ScriptValue first = global("f");
  // The second run of the same image object adds nothing to the pool.
  ASSERT_EQ(runScriptImage(ctx(), *image), 1);
  EXPECT_EQ(ctx().constantPool.size(), pool);
  EXPECT_EQ(text_of(ctx().lastResult), "hello");
  EXPECT_EQ(global("f").tag, kTagFunction);
  EXPECT_NE(global("f").function, first.function);  // rebound to freshly prepared code

  // The record belongs to this engine: a new engine loads the image afresh.
  engine = createEngine();
  ASSERT_NE(engine, nullptr);
  const std::size_t freshPool = ctx().constantPool.size();
  ASSERT_EQ(runScriptImage(ctx(), *image), 1) << ctx().message;
  // The one added entry is the image's only constant, the "hello" string.
  EXPECT_EQ(ctx().constantPool.size(), freshPool + 1);
  EXPECT_EQ(text_of(ctx().lastResult), "hello");
}

TEST_F(Image, AnonymousFunctionsAreNumberedAfterThoseAlreadyLoaded) {
  ImageAssembler first;
  for (const char* name : {"@F_0", "@F_1", "@F_2"}) {
    first.function(name);
    first.op(kOpPush0).op(kOpReturn);
  }
  ASSERT_EQ(run(first), 1);
  ImageAssembler second;
  second.function("named");
  second.op(kOpPush1).op(kOpReturn);
  second.function("@F_0");
  second.op(kOpPush2).op(kOpReturn);
  second.function(".main");
  // Loading the name @F_0 yields the function the second image brought under that name, bound as
  // @F_3 after the three already loaded.
  second.opN(kOpLoadGlobal, "@F_0");
  ASSERT_EQ(run(second), 1) << ctx().message;
  ASSERT_EQ(global("@F_3").tag, kTagFunction);
  EXPECT_EQ(ctx().lastResult.function, global("@F_3").function);
  EXPECT_EQ(ctx().anonymousFunctionCount, 4u);
}

TEST_F(Image, HashLineImageReadsAlikeFromFileAndMemory) {
  ImageAssembler a;
  a.function(".main");
  // The product of 0.25 and -2 stays below "xy", which the run leaves on top as its result.
  a.pushConst(a.doubleConstant(0.25)).pushConst(a.integerConstant(-2)).op(kOpMul);
  a.pushConst(a.stringConstant(u"xy"));
  // A first line starting with # and ending in LF comes before the magic; the case without LF is
  // refused by the reader.
  std::vector<std::uint8_t> bytes = {'#', '!', 'r', 'u', 'n', '\n'};
  const std::vector<std::uint8_t> body = a.image();
  bytes.insert(bytes.end(), body.begin(), body.end());
  // The process id keeps concurrent runs from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("script_image_" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::unique_ptr<CompiledImage> fromFile = readScriptImageFile(file);
  std::fclose(file);
  std::unique_ptr<CompiledImage> fromMemory = readScriptImageMemory(bytes.data(), bytes.size());
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromMemory, nullptr);
  ASSERT_EQ(fromFile->sections.size(), fromMemory->sections.size());
  for (std::size_t i = 0; i < fromFile->sections.size(); ++i) {
    EXPECT_EQ(fromFile->sections[i].data, fromMemory->sections[i].data);
  }
  ASSERT_EQ(runScriptImage(ctx(), *fromFile), 1) << ctx().message;
  EXPECT_EQ(text_of(ctx().lastResult), "xy");

  // The front door picks the runner by extension, or by the magic after the "#" line.
  EXPECT_EQ(scriptFileKind(path.c_str()), ScriptFileKind::Compiled);
  EXPECT_EQ(runScriptFile(*engine, path.c_str()), 1) << ctx().message;
  // The upper-case extension is still recognised as compiled.
  const std::filesystem::path upper = path.string() + ".TPC";
  std::filesystem::copy_file(path, upper);
  EXPECT_EQ(scriptFileKind(upper.c_str()), ScriptFileKind::Compiled);
  // A file that does not exist still gets a kind, here Source.
  EXPECT_EQ(scriptFileKind("missing.tps"), ScriptFileKind::Source);
  std::filesystem::remove(path);
  std::filesystem::remove(upper);
}

TEST_F(Image, OddByteStringKeepsWholeUnits) {
  ImageAssembler a;
  a.function(".main");
  // A length of 3 bytes: 'a' and 0 form one unit, low byte first, and the lone 'b' is dropped,
  // leaving "a".
  a.pushConst(a.rawConstant({4, 0, 0, 0, 3, 'a', 0, 'b'}));
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(text_of(ctx().lastResult), "a");
}

TEST_F(Image, LineRecordsNameTheSourceLineOfAnError) {
  ImageAssembler a;
  a.fileRecord("demo.tps");
  a.function(".main");
  a.op(kOpPush1);
  a.lineRecord(a.here(), 4);
  a.op(kOpPop);
  a.lineRecord(a.here(), 7);
  a.op(kOpPop);  // underflow on line 7
  EXPECT_EQ(run(a), 0);
  std::uint32_t line = 0;
  const char* file = sourceLineAt(ctx(), &line);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file, "demo.tps");
  EXPECT_EQ(line, 7u);
  // savedPosition is where the run stopped, which lies inside .main.
  EXPECT_STREQ(functionNameAt(ctx(), ctx().savedPosition), ".main");
}

}  // namespace
}  // namespace script::testing
