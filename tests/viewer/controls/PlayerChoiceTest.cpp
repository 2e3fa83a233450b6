/*
 * Tests how the program picks the player library it embeds: the version check, the choice between
 * a script's answer, the registered player and a copy carried in the program's resources, and the
 * loading of a library file. The fixture builds a `PlayerChoice` wired to an in-memory resource
 * store and to `FakeProbe`, so each test sets up resources and loadable libraries and reads back
 * what `PrepareFlashPlayer` returned, asked and wrote. A path means the carried copy was written
 * and chosen; an empty string means no player was prepared.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QWidget>
#include <map>

#include "platform/com/Creacion.h"
#include "viewer/controls/PlayerChoice.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/Support.h"

namespace catalogo {
namespace {

using test::ReadAll;
using test::WithTempFolder;

TEST(PlayerVersion, RecentEnoughFrom7_0_32) {
  struct Case {
    FileVersion v;
    bool recent;
  };
  // The cases show the most significant word decides first and the least only breaks a tie: 6.x is
  // old whatever its least word, 8.0 is recent with a zero least word.
  const Case cases[] = {
      {{0x00070000, 0x00130000}, false},  // 7.0.19
      {{0x00070000, 0x00200000}, true},   // 7.0.32
      {{0x00070000, 0x00200001}, true},
      {{0x00080000, 0x00000000}, true},   // 8.0
      {{0x00060000, 0x00500000}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRecentEnough(c.v), c.recent) << std::hex << c.v.most << " " << c.v.least;
}

// Answers for the system's libraries, recording what was asked.
struct FakeProbe : LibraryProbe {
  // Names absent from the map count as loadable, so a test only lists the libraries the system
  // should lack.
  std::map<std::string, bool> loadable;
  // `version` returns this for every name; the default lets the carried player be used, while 2.19
  // refuses it.
  FileVersion automation{0x00020028, 0};
  std::vector<std::string> asked;
  bool canLoad(const std::string& name) override {
    asked.push_back(name);
    auto it = loadable.find(name);
    return it == loadable.end() || it->second;
  }
  std::optional<FileVersion> version(const std::string&) override { return automation; }
};

class PlayerChoiceTest : public WithTempFolder {
 protected:
  // The registered version is captured by value in the lambda, so each call of `Choice` fixes its
  // own answer.
  PlayerChoice Choice(std::optional<FileVersion> registered) {
    PlayerChoice c;
    c.registeredVersion = [registered] { return registered; };
    c.resources = &resources;
    c.probe = &probe;
    c.tempFolder = GetTempFolder();
    return c;
  }
  void CarryPlayer() { resources.add("REELBOX", "FP", PackContainer(Bytes{'P', 'L', 'A', 'Y'})); }
  MemoryResourceStore resources;
  FakeProbe probe;
};

TEST_F(PlayerChoiceTest, OldRegisteredPlayerMakesTheCarriedOneBeWrittenAndUsed) {
  CarryPlayer();
  const std::string path = PrepareFlashPlayer(Choice(FileVersion{0x00070000, 0x00130000}));
  EXPECT_EQ(path, GetTempFolder() + "flash.ocx");
  EXPECT_EQ(ReadAll(path), (Bytes{'P', 'L', 'A', 'Y'}));
  // The probe is asked about these four libraries in this order when the carried player is
  // prepared.
  EXPECT_EQ(probe.asked, (std::vector<std::string>{"MSVCRT.DLL", "OLEAUT32.DLL", "URLMON.DLL", "WININET.DLL"}));
}

TEST_F(PlayerChoiceTest, RecentRegisteredPlayerIsUsedAndNothingIsWritten) {
  CarryPlayer();
  for (FileVersion v : {FileVersion{0x00070000, 0x00200000}, FileVersion{0x00080000, 0}}) {
    EXPECT_EQ(PrepareFlashPlayer(Choice(v)), "");
  }
  // A recent registered player leaves the temporary folder untouched, even though a carried player
  // is present.
  EXPECT_TRUE(test::WrittenToTempFolder().empty());
}

TEST_F(PlayerChoiceTest, ScriptAnswerWinsOverEverything) {
  CarryPlayer();
  PlayerChoice c = Choice(FileVersion{0x00080000, 0});
  c.onGetFlashPlayer = [] { return std::optional<std::string>("/opt/mine.so"); };
  EXPECT_EQ(PrepareFlashPlayer(c), "/opt/mine.so");
  // With the script's answer empty, the choice falls back to the registered player, which is
  // recent here, so nothing is prepared.
  c.onGetFlashPlayer = [] { return std::optional<std::string>(""); };  // empty: no answer
  EXPECT_EQ(PrepareFlashPlayer(c), "");
}

TEST_F(PlayerChoiceTest, WithoutAUsableCarriedPlayerTheRegisteredOneIsTried) {
  EXPECT_EQ(PrepareFlashPlayer(Choice(std::nullopt)), "");  // no "FP"
  // These bytes are stored unpacked, so unpacking fails, no error escapes and nothing is written.
  resources.add("REELBOX", "FP", Bytes{'S', 'M', 1, 0});    // damaged: unpacked quietly
  EXPECT_EQ(PrepareFlashPlayer(Choice(std::nullopt)), "");
  EXPECT_TRUE(test::WrittenToTempFolder().empty());
}

TEST_F(PlayerChoiceTest, SupportLibrariesAreWrittenOnlyWhenTheSystemLacksThem) {
  CarryPlayer();
  probe.loadable["MSVCRT.DLL"] = false;
  // "$1" holds the copy of the one library the probe says is missing; URLMON.DLL stays unwritten
  // because the system has it.
  resources.add("SUPPORT", "$1", PackContainer(Bytes{'C', 'R', 'T'}));
  EXPECT_EQ(PrepareFlashPlayer(Choice(std::nullopt)), GetTempFolder() + "flash.ocx");
  EXPECT_EQ(ReadAll(GetTempFolder() + "MSVCRT.DLL"), (Bytes{'C', 'R', 'T'}));
  EXPECT_FALSE(std::filesystem::exists(GetTempFolder() + "URLMON.DLL"));

  probe.loadable["URLMON.DLL"] = false;  // and "$3" is missing: no carried player
  // The earlier copy is removed so the next check shows the player is not written again.
  std::filesystem::remove(GetTempFolder() + "flash.ocx");
  EXPECT_EQ(PrepareFlashPlayer(Choice(std::nullopt)), "");
  EXPECT_FALSE(std::filesystem::exists(GetTempFolder() + "flash.ocx"));
}

TEST_F(PlayerChoiceTest, AnOldAutomationLibraryLeavesNoCarriedPlayer) {
  CarryPlayer();
  probe.automation = {0x00020013, 0};  // 2.19
  EXPECT_EQ(PrepareFlashPlayer(Choice(std::nullopt)), "");
  probe.automation = {0x00030000, 0};
  EXPECT_NE(PrepareFlashPlayer(Choice(std::nullopt)), "");
}

class PlayerModuleTest : public WithTempFolder {};

TEST_F(PlayerModuleTest, TheCarriedLibraryIsLoadedFromItsFile) {
  const std::string copy = GetTempFolder() + "flash.ocx";
  std::filesystem::copy_file(PLAYER_LIBRARY, copy);
  std::unique_ptr<PlayerModule> module;
  std::unique_ptr<IShockwaveFlash> player = PlayerModule::CreateFromFile(copy, module);
  ASSERT_TRUE(player);
  ASSERT_TRUE(module);
  EXPECT_TRUE(IsRecentEnough(player->version()));
  EXPECT_EQ(player->SetVariable(u"a", u"1"), com::S_OK);
  player.reset();
  module.reset();
}

TEST_F(PlayerModuleTest, FilesThatAreNoPlayerLibraryAreRefused) {
  std::unique_ptr<PlayerModule> module;
  const std::string junk = GetTempFolder() + "flash.ocx";
  test::WriteAll(junk, Bytes{'M', 'Z'});
  // A two-byte file is refused with a class-not-registered error, and `module` stays empty.
  try {
    PlayerModule::CreateFromFile(junk, module);
    FAIL();
  } catch (const com::Error& e) {
    EXPECT_EQ(e.code(), com::REGDB_E_CLASSNOTREG);
  }
  try {
    PlayerModule::CreateFromFile("libz.so.1", module);  // a library without the entry point
    FAIL();
  } catch (const com::Error& e) {
    // A real library without the entry point fails with a different code than the junk file.
    EXPECT_EQ(e.code(), static_cast<com::HRESULT>(0x800401F9));
  }
  EXPECT_FALSE(module);
}

TEST_F(PlayerModuleTest, RegisteredPlayerIsFoundByProgIdBesideTheProgram) {
  const auto folder = std::filesystem::path(PLAYER_LIBRARY).parent_path();
  const auto version = RegisteredPlayerVersion(folder);
  ASSERT_TRUE(version);
  EXPECT_TRUE(IsRecentEnough(*version));
  // The scratch folder holds no registered player, so no version is found.
  EXPECT_FALSE(RegisteredPlayerVersion(scratch_));
}

}  // namespace
}  // namespace catalogo

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);  // never a real window, also when tests are listed
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
