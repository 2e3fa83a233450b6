#include <gtest/gtest.h>

#include "tests/viewer/app/AppSupport.h"

namespace catalogo {
namespace {

TEST(SpeakerMute, SetAndRestore) {
  struct Case {
    const char* name;
    bool present, mutedBefore, ask;
    bool changed;
    std::vector<bool> setsAtStart;
    bool mutedAfterRestore;
  };
  const Case cases[] = {
      {"mutes unmuted speakers and puts them back", true, false, true, true, {true}, false},
      {"speakers already muted stay muted", true, true, true, false, {}, true},
      {"not asked: nothing", true, false, false, false, {}, false},
      {"no mixer or no switch: nothing", false, false, true, false, {}, false},
  };
  for (const auto& c : cases) {
    test::FakeMixer mixer;
    mixer.present = c.present;
    mixer.muted = c.mutedBefore;
    SpeakerMuteRecord record;
    EXPECT_EQ(SetSpeakerMute(mixer, record, true, c.ask), c.changed) << c.name;
    EXPECT_EQ(mixer.sets, c.setsAtStart) << c.name;
    // Put back over a handle of its own, as any end of the viewer does.
    if (c.changed) SpeakerMutePutBack(mixer, record)();
    EXPECT_EQ(mixer.handles, c.changed ? 1 : 0) << c.name;
    EXPECT_EQ(mixer.muted, c.mutedAfterRestore) << c.name;
  }
}

// The start after a killed viewer unmutes what that viewer muted, only while the speakers are
// still muted and only when they were not muted before it.
TEST(SpeakerMute, WhatAKilledViewerLeftMutedIsPutBackWhileStillMuted) {
  struct Case {
    const char* record;
    bool present, mutedNow, mutedAfter;
  } cases[] = {
      {"0", true, true, false},   // left muted by the killed viewer
      {"0", true, false, false},  // unmuted since
      {"1", true, true, true},    // muted before that viewer
      {"x", true, true, true},    // a damaged record
      {"0", false, true, true},   // no mixer
  };
  for (const Case& c : cases) {
    test::FakeMixer mixer;
    mixer.present = c.present;
    mixer.muted = c.mutedNow;
    PutBackLeftMute(mixer, c.record);
    EXPECT_EQ(mixer.muted, c.mutedAfter) << c.record << " " << c.mutedNow;
  }
  SpeakerMuteRecord found;
  EXPECT_EQ(RecordOf(found), "0");
  found.wasMuted = true;
  EXPECT_EQ(RecordOf(found), "1");
}

}  // namespace
}  // namespace catalogo
