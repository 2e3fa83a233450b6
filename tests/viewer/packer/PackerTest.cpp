/*
 * Tests the packer that turns a manifest into viewer resources, reading those resources back with
 * the viewer's own loaders. One case parses the shipped settings.ini. Another expects each
 * malformed manifest or ini to throw PackError. A third writes a packed program into a temporary
 * folder and checks that each resource kind round-trips. The last checks the resources packed into
 * this test program itself.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "../formats/Support.h"
#include "tools/packer/Packer.h"
#include "viewer/formats/Attachments.h"
#include "viewer/formats/Identity.h"
#include "viewer/formats/Md5.h"
#include "viewer/formats/MovieList.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/SettingsStream.h"

namespace catalogo {
namespace {

// TOLVANE_SOURCE_DIR is a build-defined path to the source tree.
const std::filesystem::path kViewerData = std::filesystem::path(TOLVANE_SOURCE_DIR) / "data" / "viewer";

void WriteText(const std::filesystem::path& p, std::string_view text) {
  test::WriteAll(p, Bytes(text.begin(), text.end()));
}

TEST(Packer, ViewerSettingsFromTheShippedIni) {
  std::ifstream in(kViewerData / "settings.ini");
  std::stringstream text;
  text << in.rdbuf();
  const ProjectorSettings s = packer::ParseSettingsIni(text.str(), kViewerData);
  EXPECT_EQ(s.product[0], "Tolvane!");
  EXPECT_EQ(s.product[1], "Cat\xE1logos interactivos");
  EXPECT_EQ(s.product[4], "");
  EXPECT_EQ(s.appearance.borderStyle, 0x10001u);
  EXPECT_EQ(s.sizeAndPos.pos, 4u);
  EXPECT_EQ(s.interaction.rBtnClk, 1u);
  EXPECT_EQ(s.behaviour.flags, 2u);
}

TEST(Packer, RefusesBadInput) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("packer-bad-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Names the viewer could never serve as given: a "\" in an archive entry, a carried movie
  // or a region.
  WriteText(dir / "x.swf", "FWS");
  std::filesystem::create_directories(dir / "extra" / "sub");
  WriteText(dir / "extra" / "sub" / "a\\b.txt", "x");
  // Each manifest is packed on its own and must throw. bad.ini is written again first, so the
  // manifest that names it always sees the same content.
  for (const char* manifest : {"frobnicate x\n", "movielist lots\n", "resource REELBOX X missing.bin packed\n",
                               "settings bad.ini\n", "stamp 12\nsettings none.ini\n", "archive extra\n",
                               "movielist 2\nmovie 1 sub\\x.swf x.swf\n", "region a\\b x.swf\n"}) {
    WriteText(dir / "bad.ini", "appearance.colour = 3\n");
    WriteText(dir / "m", manifest);
    EXPECT_THROW(packer::PackManifest(dir / "m"), packer::PackError) << manifest;
  }
  // The ini parser alone refuses a hot key above the 16-bit range and a font of only two fields.
  EXPECT_THROW(packer::ParseSettingsIni("interaction.hotKey = 70000\n", dir), packer::PackError);
  EXPECT_THROW(packer::ParseSettingsIni("about.font1 = 1,2\n", dir), packer::PackError);
  std::filesystem::remove_all(dir);
}

class PackedProgram : public test::WithTempFolder {};

TEST_F(PackedProgram, EveryResourceRoundTripsThroughTheViewerReaders) {
  const auto in = scratch_ / "input";
  std::filesystem::create_directories(in / "extra" / "docs");
  WriteText(in / "extra" / "docs" / "guide.txt", "guide");
  WriteText(in / "intro.swf", "FWS movie");
  WriteText(in / "round.msk", "mask");
  WriteText(in / "help.chm", "help!");
  WriteText(in / "settings.ini",
            "product.name = Demo\nmiscellaneous.helpFile = help.chm\nabout.font1 = -12,0,0,0,700,1,0,0,0,0,0,2,34,Arial\n"
            "build.time = 2006,12,0,1,14,7,30,0\n");
  // The stamp's 16 hex bytes become the raw CS REELBOX resource that is checked below.
  WriteText(in / "m",
            "identity ACME/demo\nsettings settings.ini\nstamp 000102030405060708090a0b0c0d0e0f\n"
            "movielist 2\nmovie 1 intro.swf intro.swf\nregion round round.msk\narchive extra\n"
            "resource TARPO VERSION intro.swf packed\n");
  const auto program = scratch_ / "catalogo";
  WriteText(program, "program image");
  // The program file is both input and output, and its original bytes stay at the front, as the
  // last check confirms.
  packer::WritePackedProgram(program, packer::PackManifest(in / "m"), program);

  const auto store = LoadProgramResources(program);
  auto id = LoadAppIdentity(store);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->registryKey, "ACME");
  EXPECT_EQ(id->profileName, "demo");
  ProjectorSettings s;
  LoadSettings(store, s, true);
  EXPECT_EQ(s.product[0], "Demo");
  EXPECT_EQ(s.about.fonts[0].faceName, "Arial");
  // build.time's first field, 2006, is 0x07D6; its low byte is stored first.
  EXPECT_EQ(s.build.time[0], 0xD6);
  // The help file named in the ini is written out to a path whose contents read back.
  EXPECT_EQ(test::AsText(test::ReadAll(s.miscellaneous.helpFile)), "help!");
  EXPECT_EQ(LoadRawResource(store, "CS", "REELBOX"), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  MovieListRecord movies;
  LoadMovieList(store, movies);
  ASSERT_EQ(movies.list.GetCount(), 1u);
  EXPECT_EQ(test::AsText(test::ReadAll(movies.list.At(0).path)), "FWS movie");
  RegionNameList regions;
  LoadRegionList(store, regions);
  // Loading the region list extracts the mask into the temporary folder.
  EXPECT_EQ(test::AsText(test::ReadAll(temp() / "round.msk")), "mask");
  // The type is given in lower case here, yet it finds the resource packed as TARPO.
  EXPECT_EQ(test::AsText(*LoadPackedResource(store, "VERSION", "tarpo")), "FWS movie");
  EXPECT_EQ(test::AsText(test::ReadAll(ResolveAttachment(program, "docs/guide.txt"))), "guide");
  EXPECT_EQ(test::AsText(test::ReadAll(program)).rfind("program image", 0), 0u);
}

TEST(Packer, ThisProgramCarriesTheViewerResources) {
  const ResourceStore& store = ProgramResources();
  auto id = LoadAppIdentity(store);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->registryKey, "ZARPEL");
  EXPECT_EQ(id->profileName, "catalogo\\V2.0");
  // ProgramResources is this test binary's own store, and its CS resource must be the MD5 of the
  // packed settings.
  const Bytes st = *LoadPackedResource(store, "ST", "REELBOX");
  const auto md5 = Md5Buffer(st);
  EXPECT_EQ(LoadRawResource(store, "CS", "REELBOX"), Bytes(md5.begin(), md5.end()));
  ProjectorSettings s;
  ReadSettings(s, st);
  EXPECT_EQ(s.product[2], "ZARPEL");
  MovieListRecord movies;
  LoadMovieList(store, movies);
  ASSERT_EQ(movies.list.GetCount(), 1u);
  EXPECT_EQ(movies.list.At(0).path, GetExeFolder() + "catalogo.swf");
  RegionNameList regions;
  LoadRegionList(store, regions);
  EXPECT_FALSE(regions);
  EXPECT_EQ(LoadPackedResource(store, "$3", "support")->size(), 1u);
}

}  // namespace
}  // namespace catalogo
