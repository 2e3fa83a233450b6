/*
 * Checks that ReadSettings fills a ProjectorSettings from a viewer settings stream group by group,
 * that WriteSettings gives those bytes back unchanged, and that LoadSettings reads the stream from
 * a store's resources. Streams are built by hand with Hand: little-endian numbers, and texts as a
 * u32 unit count that includes the NUL, followed by UTF-16 units. A count of 0 stands for a null
 * text. Reading saves embedded files into the viewer's temporary folder, so each test runs in
 * WithTempFolder with a folder of its own.
 */
#include <gtest/gtest.h>

#include "Support.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/SettingsStream.h"

namespace catalogo {
namespace {

using test::Hand;

// The settings of this system's viewer, written field by field in stream order.
Hand ViewerStream() {
  Hand h;
  // Product: seven texts, the fifth written as count 0, which reads back as a null text rather
  // than an empty one.
  h.str("Tolvane!").str("Catalogos").str("ZARPEL").str("(c) ZARPEL").u32(0).str("Comments").str("2.0");
  // Appearance: four u32 (the second is borderStyle, the fourth scaleMode), then the mask name and
  // caption, each an empty text of count 1.
  h.u32(0).u32(0x10001).u32(0).u32(1).str("").str("");         // Appearance
  h.u32(0).u16(0).u16(0).u32(4).u16(0).u16(0).u32(0);           // SizeAndPos
  h.u32(0).u32(1).u32(0x1).u32(0x1).u32(0).u16(0x7A).u16(0x3);  // Interaction
  h.u32(0).u32(0x2);                                             // Behaviour
  // A block of 3 bytes after its u32 length, kept as raw bytes in unusedBlock so that writing can
  // give it back.
  h.u32(3).raw({0xAA, 0xBB, 0xCC});                              // the block not used here
  // Miscellaneous ends with an embedded file: its name, a u32 byte count and the content, which
  // reading saves as help.chm in the temporary folder.
  h.u32(0x1001).u32(0x00336699).str("help.chm").u32(4).text("HELP");  // Miscellaneous
  return h;
}

Hand WithAboutAndBuild(Hand h) {
  h.str("a1").u32(0).str("a3").str("a4").u32(0xFF).u32(0xEE);
  // Two fonts, each made of five u32 (height -12, weight 700), eight single bytes ending in
  // pitchAndFamily 34, and a face name.
  for (int i = 0; i < 2; ++i) h.u32(-12).u32(0).u32(0).u32(0).u32(700).raw({1, 0, 0, 0, 0, 0, 2, 34}).str("Arial");
  h.u32(7).u32(8).str("").u32(0).str("about text");
  h.u32(1).str("builder").u32(2).raw({0xD6, 0x07, 12, 0, 1, 0, 14, 0, 7, 0, 30, 0, 0, 0, 0, 0}).u32(3).str("t").u16(4).u16(5);
  return h;
}

class SettingsStream : public test::WithTempFolder {};

TEST_F(SettingsStream, ReadsEveryGroupInOrder) {
  ProjectorSettings s;
  ReadSettings(s, WithAboutAndBuild(ViewerStream()).b);
  EXPECT_EQ(s.product[0], "Tolvane!");
  EXPECT_EQ(s.product[4], std::nullopt);
  EXPECT_EQ(s.product[6], "2.0");
  EXPECT_EQ(s.appearance.borderStyle, 0x10001u);
  EXPECT_EQ(s.appearance.scaleMode, 1u);
  EXPECT_EQ(s.sizeAndPos.pos, 4u);
  EXPECT_EQ(s.interaction.rBtnClk, 1u);
  EXPECT_EQ(s.interaction.hotKey, 0x7A);
  EXPECT_EQ(s.interaction.hotKeyModifiers, 3);
  EXPECT_EQ(s.behaviour.flags, 2u);
  EXPECT_EQ(s.unusedBlock, (Bytes{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(s.miscellaneous.flags, 0x1001u);
  EXPECT_EQ(s.miscellaneous.background, 0x00336699u);
  EXPECT_EQ(s.miscellaneous.helpFile, GetTempFolder() + "help.chm");
  EXPECT_EQ(test::AsText(test::ReadAll(s.miscellaneous.helpFile)), "HELP");
  EXPECT_EQ(s.about.texts[1], std::nullopt);
  EXPECT_EQ(s.about.texts[3], "a4");
  EXPECT_EQ(s.about.fonts[1].height, -12);
  EXPECT_EQ(s.about.fonts[1].pitchAndFamily, 34);
  EXPECT_EQ(s.about.fonts[1].faceName, "Arial");
  EXPECT_EQ(s.about.values[1], 8u);
  EXPECT_EQ(s.about.pictureFile, "");
  EXPECT_EQ(s.about.text, "about text");
  EXPECT_EQ(s.build.text1, "builder");
  EXPECT_EQ(s.build.time[0], 0xD6);
  EXPECT_EQ(s.build.value5, 5);
}

TEST_F(SettingsStream, WriteGivesBackTheSameBytes) {
  ProjectorSettings s;
  const Bytes golden = WithAboutAndBuild(ViewerStream()).b;
  ReadSettings(s, golden);
  // Every field, including the unused block and the embedded file, is written back, so the output
  // equals the input byte for byte.
  EXPECT_EQ(WriteSettings(s), golden);
}

TEST_F(SettingsStream, EmptyFixedFieldAndNullHeapTextAreWrittenApart) {
  ProjectorSettings s;
  const Bytes out = WriteSettings(s);
  // Seven null product strings: count 0 each; then Appearance's four u32 and the empty mask name.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 28), Bytes(28, 0));
  // At 44 the empty mask name is written as count 1 with a single NUL unit at 48 and 49, unlike
  // the count 0 of a null product text.
  EXPECT_EQ(readU32At(out, 28 + 16), 1u);
  EXPECT_EQ(out[28 + 20], 0);
  EXPECT_EQ(out[28 + 21], 0);
  ProjectorSettings back;
  // The value set here shows that a count of 0 replaces an existing text with null instead of
  // leaving it.
  back.product[0] = "old";
  ReadSettings(back, out);
  EXPECT_EQ(back.product[0], std::nullopt);
  EXPECT_EQ(back.appearance.maskName, "");
}

TEST_F(SettingsStream, TextsBecomeAnsiAndAreCutToTheirFields) {
  Hand h;
  // Three units with the NUL; reading converts them to the ANSI code page, where the character it
  // cannot encode becomes '?'.
  h.u32(3).u16(u'\u00E9').u16(u'\u4E2D').u16(0);  // é is in the code page, the other is not
  for (int i = 0; i < 6; ++i) h.u32(0);
  // A mask name of 300 units is cut to 259 characters, yet the caption after it still reads as c,
  // so the whole text was consumed.
  h.u32(0).u32(0).u32(0).u32(0).str(std::string(300, 'm')).str("c");
  ProjectorSettings s;
  ReadSettings(s, h.b);
  EXPECT_EQ(s.product[0], "\xE9?");
  EXPECT_EQ(s.appearance.maskName, std::string(259, 'm'));
  EXPECT_EQ(s.appearance.caption, "c");

  Hand font = ViewerStream();
  font.u32(0).u32(0).u32(0).u32(0);  // four About texts, none
  font.u32(0).u32(0);  // two colours
  font.u32(0).u32(0).u32(0).u32(0).u32(0).raw({0, 0, 0, 0, 0, 0, 0, 0});
  // A face name of 40 units is cut to 31 characters; s is reused, so only fields this stream
  // reaches change.
  font.str(std::string(40, 'f'));
  ReadSettings(s, font.b);
  EXPECT_EQ(s.about.fonts[0].faceName, std::string(31, 'f'));
}

TEST_F(SettingsStream, AStreamThatEndsEarlyLeavesTheRestAsItWas) {
  ProjectorSettings s;
  s.interaction.lBtnClk = 77;
  s.behaviour.flags = 88;
  Hand h;
  h.str("only");
  // Reading stops at the first field that runs past the end; fields it does not reach keep the
  // values set above.
  h.u32(1000);  // a string count far past the end
  ReadSettings(s, h.b);
  EXPECT_EQ(s.product[0], "only");
  EXPECT_EQ(s.product[1], std::nullopt);
  EXPECT_EQ(s.interaction.lBtnClk, 77u);

  ProjectorSettings t;
  t.miscellaneous.background = 5;
  const Bytes whole = ViewerStream().b;
  // The stream is two bytes short, which cuts the help file's content: every group before it is
  // read, but no file is made.
  ReadSettings(t, Bytes(whole.begin(), whole.end() - 2));
  EXPECT_EQ(t.behaviour.flags, 2u);
  EXPECT_EQ(t.miscellaneous.background, 0x00336699u);
  EXPECT_EQ(t.miscellaneous.helpFile, "");  // its bytes ran past the end: nothing written
}

TEST_F(SettingsStream, EmbeddedFilesStayInsideTheTemporaryFolder) {
  auto stream = [](std::string_view name, std::string_view content) {
    Bytes base = ViewerStream().b;
    // 4 + 2*9 + 4 + 4 = 30 bytes: the name help.chm (its count, then nine units with the NUL), its
    // byte count, and HELP.
    base.resize(base.size() - (4 + 2 * 9 + 4 + 4));  // drop the help file
    return Hand().bytes(base).str(name).u32(static_cast<std::uint32_t>(content.size())).text(content).b;
  };
  ProjectorSettings s;
  // Only the last part of the name is kept, so the file lands in the temporary folder as
  // escape.chm and nothing is written into scratch_.
  ReadSettings(s, stream("../../escape.chm", "X"));
  EXPECT_EQ(s.miscellaneous.helpFile, GetTempFolder() + "escape.chm");
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "escape.chm"));

  ProjectorSettings empty;
  ReadSettings(empty, stream("none.chm", ""));
  EXPECT_EQ(empty.miscellaneous.helpFile, "");
  EXPECT_FALSE(std::filesystem::exists(temp() / "none.chm"));

  // A link planted in the folder is not followed.
  const auto outside = scratch_ / "target";
  test::WriteAll(outside, {'k'});
  // A symbolic link already sits in the temporary folder under the embedded name; the target keeps
  // its k and helpFile stays empty.
  std::filesystem::create_symlink(outside, temp() / "link.chm");
  ProjectorSettings linked;
  ReadSettings(linked, stream("link.chm", "Z"));
  EXPECT_EQ(test::AsText(test::ReadAll(outside)), "k");
  EXPECT_EQ(linked.miscellaneous.helpFile, "");
}

TEST_F(SettingsStream, MissingEmbeddedFileIsWrittenAsEmpty) {
  ProjectorSettings s;
  // A help file path whose file does not exist is written as an empty embedded file, which reads
  // back as no file.
  s.miscellaneous.helpFile = (temp() / "gone.chm").string();
  const Bytes out = WriteSettings(s);
  ProjectorSettings back;
  ReadSettings(back, out);
  EXPECT_EQ(back.miscellaneous.helpFile, "");
}

TEST_F(SettingsStream, LoadSettingsReadsTheResourceOnlyWhenAsked) {
  MemoryResourceStore store;
  // At first there is only the ST resource, and LoadSettings asked to read throws because CS is
  // not there.
  store.add("REELBOX", "ST", PackContainer(ViewerStream().b));
  ProjectorSettings s;
  EXPECT_THROW(LoadSettings(store, s, true), CMavrelBaseException);  // no "CS"
  store.add("REELBOX", "CS", Bytes(16, 7));
  // With false nothing is read, even though both resources are now there.
  LoadSettings(store, s, false);
  EXPECT_EQ(s.product[0], std::nullopt);
  LoadSettings(store, s, true);
  EXPECT_EQ(s.product[0], "Tolvane!");
}

}  // namespace
}  // namespace catalogo
