// A catalogue copied to a folder whose name holds letters outside ASCII (a user's home, a USB
// stick; also an old stick's folder named in Latin-1 bytes) or a backslash (no separator here)
// works as it does anywhere: its movie loads and sizes the window, and every other user of a path
// finds its file: the settings, an attachment in each control, a page, a trace file, a folder
// extracted from the program's archive.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "tests/viewer/driven/DrivenViewer.h"
#include "viewer/formats/Attachments.h"

namespace catalogo::test {
namespace {

// Waits until the expression answers `expected`.
std::string EvalUntil(DrivenViewer& viewer, const std::string& expression, const std::string& expected) {
  std::string answer;
  for (int i = 0; i < 100 && (answer = Eval(viewer, expression)) != "= " + expected; ++i) viewer.Send("wait 100");
  return answer;
}

// The packed viewer with an archive of attachments appended, as generation writes it.
fs::path ProgramWithArchive() {
  const fs::path program = fs::path(::testing::TempDir()) / ("catalogo-archive-" + std::to_string(getpid()));
  std::ifstream in(CATALOGO_FILE, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string pdf = PdfBytes();
  const Bytes archive = EncodeArchive(
      {{u"Gu\u00EDas \u00D1", true, {}, {{u"gu\u00EDa \u00F1.pdf", false, Bytes(pdf.begin(), pdf.end()), {}}}}});
  bytes.append(archive.begin(), archive.end());
  WriteBytes(program, bytes);
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

class FolderNames : public ::testing::TestWithParam<const char*> {};

TEST_P(FolderNames, EveryPathUserFindsItsFile) {
  const std::string place = GetParam();
  const bool utf8 = QString::fromUtf8(place.c_str()).toUtf8() == QByteArray(place.c_str());
  const fs::path program = ProgramWithArchive();
  DrivenViewer viewer("names", program, place);
  fs::remove(program);
  const Bytes movie = MovieBytes(640, 360);
  WriteBytes(viewer.folder() / "catalogo.swf", std::string(movie.begin(), movie.end()));
  WriteBytes(viewer.folder() / "files" / "doc \xC3\xB1.pdf", PdfBytes());
  WriteBytes(viewer.folder() / "files" / "tono \xC3\xB1.wav", WavBytes());
  WriteBytes(viewer.folder() / "files" / "pagina.htm", "<html><title>P\xC3\xA1gina</title><body>Hola</body></html>");
  ASSERT_TRUE(viewer.Start());

  // The movie: loaded from the folder, the window at its size, the same path everywhere.
  EXPECT_EQ(Eval(viewer, "FlashPlayer.movie == getAppDir() + 'catalogo.swf'"), "= true");
  EXPECT_EQ(Eval(viewer, "getMovies().length + ' ' + (getMovies()[0] == FlashPlayer.movie)"), "= 1 true");
  EXPECT_EQ(viewer.Send("geometry").substr(0, 2), "= ");
  EXPECT_NE(viewer.Send("geometry").find(" 640 360 "), std::string::npos) << viewer.Send("geometry");
  if (utf8) {
    EXPECT_EQ(Eval(viewer, "getAppDir() + ' ' + getExeName()"),
              "= " + viewer.folder().string() + "/ " + (viewer.folder() / "catalogo").string());
  }
  EXPECT_EQ(Eval(viewer, "getExeName() == getAppDir() + 'catalogo'"), "= true");

  // The settings: stored under the configuration folder, read back by the next start.
  bool stored = false;
  for (const auto& e : fs::recursive_directory_iterator(viewer.config())) stored |= e.is_regular_file();
  EXPECT_TRUE(stored);

  // An attachment in the PDF control and one in the media player, through the catalogue's scripts.
  ASSERT_EQ(viewer.Send("set adjunto files\\doc \xC3\xB1.pdf"), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run PDF"), "ok");
  EXPECT_EQ(EvalUntil(viewer, "player.activex.pageCount", "1"), "= 1");
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval player = null;"), "ok");
  OpenAttachment(viewer, "tono \xC3\xB1.wav");
  EXPECT_EQ(EvalUntil(viewer, "player.activex.ErrorCode + ' ' + (player.activex.Duration > 0)", "0 true"),
            "= 0 true");

  // A page by its relative address.
  EXPECT_TRUE(ShowPage(viewer, "pagina.htm"));
  EXPECT_EQ(EvalUntil(viewer, "ie.activex.LocationName", "P\xC3\xA1gina"), "= P\xC3\xA1gina");

  // A trace file in the folder, whole once closed.
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval Application.traceToFile(getAppDir() + 'rastro \xC3\xB1.txt');"
                        "trace('l\xC3\xADnea'); Application.traceToFile();"),
            "ok");
  std::ifstream trace(viewer.folder() / "rastro \xC3\xB1.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(trace), {}), "l\xEDnea\r\n");

  // A folder extracted from the program's archive into the temporary folder, and its file shown.
  EXPECT_EQ(Eval(viewer, "(guias = getAdditionalFile('Gu\xC3\xAD" "as \xC3\x91')).indexOf(getAppDir())"), "= -1");
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval pdf = createControl('PDF.PdfCtrl.5', 0, 0, 300, 300);"
                        "pdf.activex.loadfile(guias + '/gu\xC3\xAD" "a \xC3\xB1.pdf');"),
            "ok");
  EXPECT_EQ(EvalUntil(viewer, "pdf.activex.pageCount", "1"), "= 1");
  EXPECT_TRUE(fs::exists(viewer.tmp()));

  ASSERT_TRUE(viewer.CloseBox());
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Viewer, FolderNames,
                         ::testing::Values("Cat\xC3\xA1logo I\xC3\xB1" "aki", "Cat\xE1logo I\xF1" "aki", "back\\slash"),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "Utf8" : info.index == 1 ? "Latin1" : "Backslash");
                         });

}  // namespace
}  // namespace catalogo::test
