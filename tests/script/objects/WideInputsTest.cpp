// The widened forms the regular expressions keep: a long text is widened once however many other
// strings are matched between its matches, a text changed in place is widened again, and what
// is kept stays within its budget.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "../ScriptTestSupport.h"
#include "script/objects/WideInputs.h"

namespace script::testing {
namespace {

std::u16string units(std::size_t n, char16_t unit) { return std::u16string(n, unit); }

TEST(WideInputs, ALongTextIsWidenedOnceWhateverIsMatchedBetween) {
  EngineContext ctx;
  WideInputs inputs;
  const ScriptValue text = str(ctx, units(100000, u'x'));
  inputs.widened(text, nullptr);
  for (int round = 0; round < 50; ++round) {
    // A record's groups, as other expressions test them, and a few other long texts.
    for (int group = 0; group < 8; ++group) inputs.widened(str(ctx, u"group"), nullptr);
    for (int other = 0; other < 6; ++other) {
      inputs.widened(str(ctx, units(kWideKeptMinimum, u'o')), nullptr);
    }
    const std::uint64_t before = inputs.widenings();
    EXPECT_EQ(inputs.widened(text, nullptr).size(), 100000u);
    EXPECT_EQ(inputs.widenings(), before) << "round " << round;
  }
}

TEST(WideInputs, ATextChangedInPlaceIsWidenedAgain) {
  EngineContext ctx;
  WideInputs inputs;
  const ScriptValue text = str(ctx, units(kWideKeptMinimum, u'a'));
  EXPECT_EQ(inputs.widened(text, nullptr).wide()[7], L'a');
  ASSERT_EQ(raised(ctx, [&] { storeStringUnit(ctx, *text.string, 7, u'b'); }), "");
  EXPECT_EQ(inputs.widened(text, nullptr).wide()[7], L'b');
}

TEST(WideInputs, WhatIsKeptStaysWithinItsBudget) {
  EngineContext ctx;
  WideInputs inputs;
  const std::size_t eighth = kWideKeptUnits / 8;
  std::vector<ScriptValue> texts;
  for (int i = 0; i < 12; ++i) {
    texts.push_back(str(ctx, units(eighth, u'a')));
    inputs.widened(texts.back(), nullptr);
    EXPECT_LE(inputs.keptUnits(), kWideKeptUnits + eighth);
  }
  // The most recent ones stay; the first went.
  const std::uint64_t before = inputs.widenings();
  inputs.widened(texts.back(), nullptr);
  inputs.widened(texts[texts.size() - 8], nullptr);
  EXPECT_EQ(inputs.widenings(), before);
  inputs.widened(texts.front(), nullptr);
  EXPECT_EQ(inputs.widenings(), before + 1);
}

// A form given up (its string reclaimed; outside a collection no string is marked) lends its
// memory to the next long text that fits it, not to one it would dwarf; what is kept counts that
// memory.
TEST(WideInputs, AFormGivenUpLendsItsMemoryToTheNextText) {
  EngineContext ctx;
  WideInputs inputs;
  const wchar_t* memory = inputs.widened(str(ctx, units(10000, u'a')), nullptr).wide().data();
  inputs.forgetUnmarked();
  EXPECT_EQ(inputs.keptUnits(), 0u);
  const WideText& fits = inputs.widened(str(ctx, units(6000, u'b')), nullptr);
  EXPECT_EQ(fits.wide().data(), memory);
  EXPECT_EQ(fits.wide(), std::wstring(6000, L'b'));
  EXPECT_EQ(inputs.keptUnits(), 10000u);
  inputs.forgetUnmarked();
  const WideText& dwarfed = inputs.widened(str(ctx, units(kWideKeptMinimum, u'c')), nullptr);
  EXPECT_NE(dwarfed.wide().data(), memory);
  EXPECT_EQ(inputs.keptUnits(), kWideKeptMinimum);
}

// Widening a long text reads the stop request: asked, it ends the widening and keeps nothing of it.
TEST(WideInputs, AStopEndsTheWideningOfALongText) {
  EngineContext ctx;
  WideInputs inputs;
  std::atomic<bool> stop{true};
  const std::atomic<bool>* request = &stop;
  const ScriptValue text = str(ctx, units(1 << 20, u'a'));
  EXPECT_THROW(inputs.widened(text, &request), RegExpStopped);
  EXPECT_EQ(inputs.keptUnits(), 0u);
  stop = false;
  EXPECT_EQ(inputs.widened(text, &request).size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace script::testing
