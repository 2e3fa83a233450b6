#include <gtest/gtest.h>

#include <string>

#include "viewer/formats/PathText.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

// A path comes back byte for byte from its text, and its letters read as letters: UTF-8 folders
// and folders named in Latin-1 (an old stick) alike, and any sequence that is not UTF-8.
TEST(PathText, EveryPathComesBackFromItsText) {
  struct Case {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"/home/i\xC3\xB1" "aki/Cat\xC3\xA1logo I\xC3\xB1" "aki/catalogo.swf", u"/home/i\u00F1aki/Cat\u00E1logo I\u00F1aki/catalogo.swf"},
      {"/m/\xC5\x81\xC3\xB3" "d\xC5\xBA/\xE4\xB8\xAD/\xF0\x9F\x93\x81", u"/m/\u0141\u00F3d\u017A/\u4E2D/\U0001F4C1"},
      {"/media/Cat\xE1logo I\xF1" "aki/x", u"/media/Cat\xDCE1logo I\xDCF1" "aki/x"},
      {"/a\xC0\xAF" "b", u"/a\xDCC0\xDCAF" "b"},          // an overlong "/" is no letter
      {"/a\xED\xA0\x80" "b", u"/a\xDCED\xDCA0\xDC80" "b"},   // nor an encoded surrogate
      {"/a\xE2\x82", u"/a\xDCE2\xDC82"},                    // a cut sequence
      {"/a\xF5\x80\x80\x80", u"/a\xDCF5\xDC80\xDC80\xDC80"},  // beyond U+10FFFF
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(TextOfPath(c.bytes), c.text);
    EXPECT_EQ(PathOfText(c.text).native(), c.bytes);
  }
  // Every single byte and every pair of bytes.
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; b += (a < 0x80 ? 255 : 1)) {
      const std::string bytes = std::string(1, char(a)) + (b != 0 ? std::string(1, char(b)) : std::string());
      ASSERT_EQ(PathOfText(TextOfPath(bytes)).native(), bytes) << a << " " << b;
    }
  }
  // A real pair of surrogates stays a letter beside the escapes.
  EXPECT_EQ(PathOfText(u"\U0001F4C1\xDCE1").native(), "\xF0\x9F\x93\x81\xE1");
}

TEST(PathText, LocationsAndAddresses) {
  struct Case {
    std::u16string location;
    std::string path;
  } cases[] = {
      {u"/a/Cat\u00E1logo/m.swf", "/a/Cat\xC3\xA1logo/m.swf"},
      {u"files\\pdf\\a.pdf", "files/pdf/a.pdf"},
      {u"file:///a/Cat%C3%A1logo%20I%C3%B1aki/m.swf", "/a/Cat\xC3\xA1logo I\xC3\xB1" "aki/m.swf"},
      {u"FILE:///media/Cat%E1logo/m.swf", "/media/Cat\xE1logo/m.swf"},
      {u"file://localhost/a/m.swf", "/a/m.swf"},
      {u"file:/a/m.swf", "/a/m.swf"},
      {u"file:///a/m.swf#frame", "/a/m.swf"},
      {u"file:///a/100%/m.swf", "/a/100%/m.swf"},
      {u"/media/Cat\xDCE1logo/m.swf", "/media/Cat\xE1logo/m.swf"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathOfLocation(c.location).native(), c.path);
  EXPECT_EQ(PercentEncodedPath("/a/Cat\xE1logo I\xC3\xB1" "aki/x-1_2.~y"), "/a/Cat%E1logo%20I%C3%B1aki/x-1_2.~y");
  for (const char* bytes : {"/media/Cat\xE1logo I\xF1" "aki/#1?.swf", "/a/%41/b"}) {
    const std::string address = "file://" + PercentEncodedPath(bytes);
    EXPECT_EQ(PathOfLocation(std::u16string(address.begin(), address.end())).native(), bytes);
  }
}

// "\\" separates only the catalogue's own relative names: a folder of the viewer's that a path
// begins with (the catalogue's, the temporary one) keeps the "\\" of its name; a relative path,
// and one that begins elsewhere (written for Windows), takes each "\\" as "/".
TEST(PathText, BackslashesSeparateOnlyTheCataloguesOwnNames) {
  const std::vector<fs::path> folders{"/m/back\\slash/", "/t/tmp\\x/{G}"};
  struct Case {
    std::u16string name;
    std::string path;
  } cases[] = {
      {u"/m/back\\slash/files\\a.pdf", "/m/back\\slash/files/a.pdf"},
      {u"/m/back\\slash/catalogo.swf", "/m/back\\slash/catalogo.swf"},
      {u"/m/back\\slash", "/m/back\\slash"},
      {u"/m/back\\slash/", "/m/back\\slash/"},
      {u"/t/tmp\\x/{G}/_extra/Gu\u00EDas\\a.pdf", "/t/tmp\\x/{G}/_extra/Gu\xC3\xAD" "as/a.pdf"},
      {u"files\\pdf\\a.pdf", "files/pdf/a.pdf"},
      {u"/m/back\\slashed\\a.pdf", "/m/back/slashed/a.pdf"},  // not the folder: a longer name
      {u"/home/u/Desktop\\notes.txt", "/home/u/Desktop/notes.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(PathOfName(c.name, folders).native(), c.path) << c.path;
  // The longest folder wins: the temporary folder may lie inside the catalogue's.
  EXPECT_EQ(PathOfName(u"/c/t\\mp/f\\g", {"/c/", "/c/t\\mp"}).native(), "/c/t\\mp/f/g");
}

}  // namespace
}  // namespace catalogo
