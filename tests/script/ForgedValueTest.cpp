// Images that pass the verifier yet try to make the interpreter read a value that no
// instruction made: an offset string or other pointer, a frame moved over its caller, values
// popped past a try block and resurrected by its catch, a callee's frame markers shown by it.
// And the fuzzer's finds of such images, kept as they were found.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EngineTestSupport.h"
#include "FuzzImageInput.h"

namespace script::testing {
namespace {

using ForgedValues = EngineTest;

TEST_F(ForgedValues, IncrementOfAStringConvertsInsteadOfOffsettingItsPointer) {
  ImageAssembler a;
  a.function(".main");
  a.pushConst(a.stringConstant(u"41")).op(kOpIncrement);
  a.pushConst(a.stringConstant(u"x")).op(kOpAddTwo).opN(kOpStoreGlobal, "t");
  ASSERT_EQ(run(a), 1) << ctx().message;
  ASSERT_EQ(ctx().lastResult.tag, kTagInteger);
  EXPECT_EQ(ctx().lastResult.integer, 42);
  EXPECT_EQ(global("t").tag, kTagInteger) << "a string that is no number counts as 0";
  EXPECT_EQ(global("t").integer, 2);
}

// Adding to a value in place is for the kinds whose payload is plain data; a function or an
// object is converted to a number, as a string is, and never has its pointer moved.
TEST_F(ForgedValues, IncrementOfAnyPointerKindConvertsIt) {
  struct Case {
    const char* kind;
    void (*push)(ImageAssembler&);
  };
  const Case cases[] = {
      {"function", [](ImageAssembler& a) { a.opN(kOpLoadGlobal, "f"); }},
      {"object",
       [](ImageAssembler& a) {
         a.op(kOpPush0).opN(kOpLoadGlobal, "f").op(kOpConstruct).op(kOpPop);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ImageAssembler a;
    a.function("f");
    a.op(kOpPushUndefined).op(kOpReturn);
    a.function(".main");
    c.push(a);
    a.op(kOpAddTwo).opN(kOpStoreGlobal, "t");
    ASSERT_EQ(run(a), 1) << ctx().message;
    EXPECT_EQ(global("t").tag, kTagInteger);
  }
}

TEST_F(ForgedValues, PaddingTrustsOnlyTheFrameItsOwnSlotCount) {
  ImageAssembler a;
  // f: a forged slot count beyond its two slots would move the caller's values.
  a.function("f");
  a.pushConst(a.integerConstant(5)).opB(kOpPadArguments, 9);
  a.op(kOpPush1).op(kOpReturn);
  // g pads twice: the second padding must change nothing.
  a.function("g");
  a.opB(kOpLoadArg, 1).op(kOpAddTwo).opB(kOpPadArguments, 5);
  a.opB(kOpLoadArg, 1).op(kOpAddTwo).opB(kOpPadArguments, 9);
  a.pushConst(a.integerConstant(7)).op(kOpReturn);
  a.function(".main");
  a.pushConst(a.stringConstant(u"kept"));
  a.op(kOpPush0).opN(kOpLoadGlobal, "g").op(kOpCall).opB(kOpCollapse, 2);
  a.opN(kOpStoreGlobal, "r").opN(kOpStoreGlobal, "s");
  a.op(kOpPush0).opN(kOpLoadGlobal, "f").op(kOpCall);
  EXPECT_EQ(run(a), 0);
  EXPECT_STREQ(ctx().message, "Runtime error: stack underflow");
  EXPECT_EQ(global("r").integer, 7);
  EXPECT_EQ(text_of(global("s")), "kept") << "the caller's values stay where they were";
}

TEST_F(ForgedValues, ValuesPoppedPastATryReadAsUndefinedInItsCatch) {
  ImageAssembler a;
  a.function(".main");
  a.pushConst(a.integerConstant(5)).pushConst(a.integerConstant(7));
  const std::uint32_t handler = a.jump(kOpEnterTry);
  a.op(kOpPop).op(kOpPop);
  a.pushConst(a.integerConstant(9)).op(kOpThrow);
  a.patch(handler, a.here());
  // Stack now: 9 (the first pushed place, written again), the stale place, the thrown 9.
  a.op(kOpPop);
  ASSERT_EQ(run(a), 1) << ctx().message;
  EXPECT_EQ(ctx().lastResult.tag, kTagUndefined) << "the popped 7 is not brought back";
}

// A frame that pops values past its try's level and then calls: the callee's markers lie in the
// slots given up. Whichever way the throw comes back (thrown by the callee, by a callee two
// calls deep, or a run-time error of the callee), the catch shows those slots as undefined.
TEST_F(ForgedValues, ACatchShowsNoSlotOfACallMadeBelowTheTry) {
  enum class Road { Throws, ThrowsTwoDeep, Fails };
  for (const Road road : {Road::Throws, Road::ThrowsTwoDeep, Road::Fails}) {
    SCOPED_TRACE(static_cast<int>(road));
    ImageAssembler a;
    a.function("h");
    a.pushConst(a.stringConstant(u"thrown")).op(kOpThrow);
    a.function("g");
    if (road == Road::Throws) a.pushConst(a.stringConstant(u"thrown")).op(kOpThrow);
    if (road == Road::ThrowsTwoDeep) a.op(kOpPush0).opN(kOpLoadGlobal, "h").op(kOpCall);
    if (road == Road::Fails) a.op(kOpPop);
    a.function(".main");
    for (const char16_t* text : {u"a", u"b", u"c", u"d"}) a.pushConst(a.stringConstant(text));
    const std::uint32_t handler = a.jump(kOpEnterTry);
    a.opB(kOpPopN, 4);
    a.op(kOpPush0).opN(kOpLoadGlobal, "g").op(kOpCall);
    a.patch(handler, a.here());
    a.op(kOpPop);
    for (const char* name : {"s4", "s3", "s2", "s1"}) a.opN(kOpStoreGlobal, name);
    ASSERT_EQ(run(a), 1) << ctx().message;
    // Slots 1 and 2 hold what the frame pushed for its call (the count and this); 3 and 4
    // held the callee's link and counts markers.
    EXPECT_EQ(global("s1").tag, kTagInteger);
    EXPECT_EQ(global("s2").tag, kTagNull);
    EXPECT_EQ(global("s3").tag, kTagUndefined);
    EXPECT_EQ(global("s4").tag, kTagUndefined);
  }
}

TEST_F(ForgedValues, FuzzerFindsRunWithoutHarm) {
  const std::filesystem::path folder = SCRIPT_IMAGE_FINDS;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> input((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const std::vector<std::uint8_t> bytes = imageFromFuzzInput(input.data(), input.size());
    ctx().stepLimit = 2000;
    runBytes(bytes);
    ctx().stepLimit = 0;
    EXPECT_EQ(ctx().errorFrames, nullptr) << entry.path();
    EXPECT_EQ(ctx().savedTop, ctx().initialTop()) << entry.path();
    ++count;
  }
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace script::testing
