// Pages that the catalogue shows in its browser (GO2HTML) and pages that those pages lead to:
// a file that a link among the catalogue's files takes out of the catalogue folder is refused,
// as the other attachments are.
#include <gtest/gtest.h>

#include <QUrl>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

TEST(Attachments, BrowserRefusesFilesThatLinksLeadOutOfTheCatalogueFolder) {
  DrivenViewer viewer("browser-links");
  const fs::path files = viewer.folder() / "files";
  const fs::path elsewhere = viewer.folder().parent_path() / "elsewhere";
  WriteBytes(files / "page.htm", "<html><title>Page</title><body>Hola</body></html>");
  WriteBytes(files / "links.htm",
             "<html><body style='margin:0'><a href='linkout.htm' style='display:block;height:2000px'>Out</a></body></html>");
  WriteBytes(elsewhere / "page.htm", "<html><title>Elsewhere</title><body>Fuera</body></html>");
  fs::create_symlink("../../elsewhere/page.htm", files / "linkout.htm");
  fs::create_symlink(elsewhere, files / "away");
  ASSERT_TRUE(viewer.Start());
  ASSERT_EQ(viewer.Send("fire Tarpo_Eval "
                        "ie.activex.DocumentComplete = function(url) { FlashPlayer.setVariable('seen', 'shown ' + url); };"
                        "ie.activex.NavigateError = function(url) { FlashPlayer.setVariable('seen', 'refused ' + url); };"),
            "ok");
  const auto url = [&](const char* file) { return QUrl::fromLocalFile(QString::fromStdString((files / file).string())).toString().toStdString(); };
  const struct {
    const char* iURL;   // shown with GO2HTML
    const char* click;  // then clicked in the browser's window, or nothing
    std::string seen;
  } rows[] = {
      {"files/page.htm", nullptr, "shown " + url("page.htm")},
      {"files/linkout.htm", nullptr, "refused " + url("linkout.htm")},
      {"files\\away\\page.htm", nullptr, "refused " + url("away/page.htm")},
      {"files/links.htm", nullptr, "shown " + url("links.htm")},
      {nullptr, "click left 300 300", "refused " + url("linkout.htm")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.iURL != nullptr ? row.iURL : row.click);
    ASSERT_EQ(viewer.Send("set seen"), "ok");
    if (row.iURL != nullptr) {
      ASSERT_EQ(viewer.Send(std::string("set iURL ") + row.iURL), "ok");
      ASSERT_EQ(viewer.Send("fire Tarpo_Run GO2HTML"), "ok");
    } else {
      ASSERT_EQ(viewer.Send(row.click), "ok");
    }
    std::string seen = viewer.Send("get seen");
    for (int i = 0; i < 300 && seen == "="; ++i) {
      viewer.Send("wait 100");
      seen = viewer.Send("get seen");
    }
    EXPECT_EQ(seen, "= " + row.seen);
  }
  viewer.Send("click left 790 590");  // on the movie, beside the browser
  viewer.Send("key Esc");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

}  // namespace
}  // namespace catalogo::test
