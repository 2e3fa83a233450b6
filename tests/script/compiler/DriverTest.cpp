// The compiler driver: images, diagnostics in the context, listing and output files, and the
// front door's source entry points.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "GeneratorSupport.h"
#include "script/CompiledImage.h"

namespace script::compiler::testing {
namespace {

std::string tempPath(const std::string& name) { return ::testing::TempDir() + name; }

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The code section of an image that the loader's verifier accepts; "invalid" otherwise.
std::vector<std::uint8_t> verifiedCode(const ImageBytes& bytes) {
  // An image that fails to parse or fails verification yields an empty vector. Otherwise only the
  // first `length` bytes of the code section's data count as code.
  std::unique_ptr<CompiledImage> image = readScriptImageMemory(bytes.data(), bytes.size());
  if (image == nullptr) return {};
  VerifiedImage verified;
  ImageProblem problem;
  if (!verifyScriptImage(*image, verified, problem)) return {};
  const auto& data = verified.code->data;
  return std::vector<std::uint8_t>(data.begin(), data.begin() + verified.code->length);
}

// Empty source compiles to a single push-undefined instruction and leaves no message.
TEST(Driver, EmptyTextGivesOnlyPushUndefinedAndAnEmptyMessage) {
  EngineContext ctx;
  std::optional<ImageBytes> image = compileString(ctx, "", 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(verifiedCode(*image), std::vector<std::uint8_t>{kOpPushUndefined});
  EXPECT_STREQ(ctx.message, "");
}

// Each warning reads "warning: line N: …" and ends in "\r\n". Each compile replaces the previous
// message. The missing-semicolon warning appears only with `kSwitchWarnMissingSemicolon`, once per
// line that lacks one.
TEST(Driver, WarningsStayInTheMessageOfAGoodCompile) {
  EngineContext ctx;
  ASSERT_TRUE(compileString(ctx, "var a = 1;\nvar s = '\\q';", 0));
  EXPECT_STREQ(ctx.message, "warning: line 2: unknown escape sequence '\\q'\r\n");
  ASSERT_TRUE(compileString(ctx, "x = 1\ny = 2", kSwitchWarnMissingSemicolon));
  EXPECT_STREQ(ctx.message, "warning: line 1: missing ;\r\nwarning: line 2: missing ;\r\n");
}

TEST(Driver, AnErrorGivesNoImageAndEndsTheMessage) {
  EngineContext ctx;
  // Warnings met before the error stay in the message, the error line comes last, and no image is
  // returned.
  EXPECT_FALSE(compileString(ctx, "var s = '\\q';\n\nvar = 3;", 0));
  EXPECT_STREQ(ctx.message,
               "warning: line 1: unknown escape sequence '\\q'\r\n"
               "error: line 3: syntax error: missing variable name\r\n");
}

// Forty warnings run past 1023 characters. `ctx.message` keeps only the first 1023, while
// `compilerMessages` keeps the whole text. The next compile clears both, and empties
// `compilerBuffer` as well.
TEST(Driver, ALongDiagnosticTextStaysWholeUntilTheNextCompile) {
  EngineContext ctx;
  std::string source;
  for (int i = 0; i < 40; ++i) source += "s = '\\q';\n";
  ASSERT_TRUE(compileString(ctx, source.c_str(), 0));
  const std::string whole = compilerMessages(ctx);
  EXPECT_GT(whole.size(), 1023u);
  const std::string last = "warning: line 40: unknown escape sequence '\\q'\r\n";
  EXPECT_EQ(whole.substr(whole.size() - last.size()), last);
  EXPECT_EQ(std::string(ctx.message), whole.substr(0, 1023));
  ASSERT_TRUE(compileString(ctx, "1", 0));
  EXPECT_STREQ(compilerMessages(ctx), "");
  EXPECT_TRUE(ctx.compilerBuffer.empty());
}

// The output file holds exactly the returned image bytes. For this source, the listing file holds
// only its header line.
TEST(Driver, OutputAndListingFiles) {
  EngineContext ctx;
  const std::string output = tempPath("driver_out.tpc");
  const std::string listingFile = tempPath("driver_out.lst");
  std::optional<ImageBytes> image =
      compileString(ctx, "var x = 2; x * 3", 0, listingFile.c_str(), output.c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(readFile(output), std::string(image->begin(), image->end()));
  EXPECT_EQ(readFile(listingFile), "; -*- asm -*-\r\n");
  std::remove(output.c_str());
  std::remove(listingFile.c_str());
}

TEST(Driver, SourceFiles) {
  EngineContext ctx;
  const std::string path = tempPath("driver_source.tps");
  writeFile(path, "function f() { return 1; }\nf()");
  EXPECT_TRUE(compileFile(ctx, path.c_str(), kSwitchLineRecords));
  std::remove(path.c_str());
  // Once the file is removed, `compileFile` fails with the same "can't open" message that opening
  // a stream leaves.
  EXPECT_FALSE(compileFile(ctx, path.c_str(), 0));
  EXPECT_EQ(std::string(ctx.message), "can't open the script file: " + path + "\n");
}

// `kSwitchLineRecords` adds a lines section longer than 10 bytes, so the image grows past the
// plain compile of the same text.
TEST(Driver, LineRecordsNameTheSourceAndItsLines) {
  EngineContext ctx;
  std::optional<ImageBytes> plain = compileString(ctx, "a = 1;\nb = 2;", 0);
  std::optional<ImageBytes> lines = compileString(ctx, "a = 1;\nb = 2;", kSwitchLineRecords);
  ASSERT_TRUE(plain && lines);
  std::unique_ptr<CompiledImage> image = readScriptImageMemory(lines->data(), lines->size());
  ASSERT_NE(image, nullptr);
  const ImageSection* section = image->section(kSectionLines);
  ASSERT_NE(section, nullptr);
  EXPECT_GT(section->length, 10u);
  EXPECT_GT(lines->size(), plain->size());
}

using FrontDoorSource = ScriptRun;

TEST_F(FrontDoorSource, EvalTextTakesItsLength) {
  // Length 5 limits the source to "1 + 2", so "xyz" is never compiled and the result is 3.
  EXPECT_EQ(evalText(*engine, "1 + 2xyz", 5), 1);
  EXPECT_EQ(ctx().lastResult.integer, 3);
}

// `runScriptFile` treats ".tps" as source and ".TPC" as a compiled image, so the uppercase suffix
// is accepted. A file without a suffix is judged by its content: image bytes after a "#!" line run
// as an image, and plain text runs as source. `runSourceFile` returns -1 on a compile error and
// leaves the error line in the message.
TEST_F(FrontDoorSource, ScriptFilesBySuffixAndByContent) {
  const std::string source = tempPath("front_door.tps");
  const std::string compiled = tempPath("front_door.TPC");
  const std::string sniffedImage = tempPath("front_door_image");
  const std::string sniffedSource = tempPath("front_door_source");
  writeFile(source, "var fromSource = 6; fromSource * 7");
  EXPECT_EQ(runScriptFile(*engine, source.c_str()), 1);
  EXPECT_EQ(ctx().lastResult.integer, 42);

  std::optional<ImageBytes> image =
      compileString(ctx(), "'compiled'", 0, nullptr, compiled.c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(runScriptFile(*engine, compiled.c_str()), 1);
  EXPECT_EQ(textOf(ctx(), ctx().lastResult), "compiled");

  writeFile(sniffedImage, "#!/usr/bin/runner\n" + std::string(image->begin(), image->end()));
  EXPECT_EQ(runScriptFile(*engine, sniffedImage.c_str()), 1);
  EXPECT_EQ(textOf(ctx(), ctx().lastResult), "compiled");

  writeFile(sniffedSource, "'plain ' + 'source'");
  EXPECT_EQ(runScriptFile(*engine, sniffedSource.c_str()), 1);
  EXPECT_EQ(textOf(ctx(), ctx().lastResult), "plain source");

  writeFile(source, "\n\nvar = 1;");
  EXPECT_EQ(runSourceFile(*engine, source.c_str()), -1);
  EXPECT_STREQ(ctx().message, "error: line 3: syntax error: missing variable name\r\n");
  for (const std::string& p : {source, compiled, sniffedImage, sniffedSource}) std::remove(p.c_str());
}

}  // namespace
}  // namespace script::compiler::testing
