// The door of the browser's pages to local files: every part of a path resolved by the kernel
// beneath the catalogue folder, with names compared as the bytes that the address carries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "viewer/controls/web/PageFiles.h"

namespace catalogo {
namespace {

namespace fs = std::filesystem;

std::string ReadFd(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(PageFiles, TheDoorOpensOnlyRegularFilesBeneathTheFolder) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const fs::path folder = root / "catalogue";
  Write(folder / "files/page.htm", "inside");
  Write(folder / "files/\xEF\xBF\xBD/passwd", "decoy");  // U+FFFD, what "%FF" decodes to as text
  Write(root / "outside/page.htm", "outside");
  fs::create_symlink("/etc", folder / "files/\xff");
  fs::create_symlink("../../outside/page.htm", folder / "files/out.htm");
  fs::create_symlink(root / "outside/page.htm", folder / "files/abs.htm");
  fs::create_symlink("../files/page.htm", folder / "files/in.htm");  // a link that stays inside
  fs::create_symlink(folder / "files/page.htm", folder / "files/absin.htm");  // inside, written absolute
  fs::create_symlink(root / "outside", folder / "files/away");
  fs::create_symlink("/proc/self/root/etc/passwd", folder / "files/proc.htm");
  ASSERT_EQ(mkfifo((folder / "files/pipe.htm").c_str(), 0600), 0);
  const std::string base = folder.string() + "/";
  const struct {
    std::string path;  // under the catalogue folder
    PageFileOpening::Problem problem;
  } rows[] = {
      {"files/page.htm", PageFileOpening::None},
      {"files/in.htm", PageFileOpening::None},
      {"files//./page.htm", PageFileOpening::None},
      {"files/x/../page.htm", PageFileOpening::None},
      {"files/\xff/passwd", PageFileOpening::OutsideFolder},
      {"files/out.htm", PageFileOpening::OutsideFolder},
      {"files/abs.htm", PageFileOpening::OutsideFolder},
      {"files/absin.htm", PageFileOpening::OutsideFolder},  // an absolute link is a step out, wherever it leads
      {"files/away/page.htm", PageFileOpening::OutsideFolder},
      {"files/proc.htm", PageFileOpening::OutsideFolder},
      {"../outside/page.htm", PageFileOpening::OutsideFolder},
      {"files/../../outside/page.htm", PageFileOpening::OutsideFolder},
      {"../catalogue/files/page.htm", PageFileOpening::None},  // written inside after all
      {"files/missing.htm", PageFileOpening::Missing},
      {std::string("files/page.htm\0/../../x", 23), PageFileOpening::Missing},
      {"files/pipe.htm", PageFileOpening::NotAFile},
      {"files", PageFileOpening::NotAFile},
      {"", PageFileOpening::NotAFile},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const PageFileOpening opening = OpenInsideFolder(base, base + row.path);
    EXPECT_EQ(opening.problem, row.problem);
    EXPECT_EQ(opening.fd >= 0, row.problem == PageFileOpening::None);
    if (opening.fd >= 0) {
      EXPECT_EQ(ReadFd(opening.fd), "inside");
    }
  }
  EXPECT_EQ(OpenInsideFolder(base, "/etc/passwd").problem, PageFileOpening::OutsideFolder);
  EXPECT_EQ(OpenInsideFolder(base, (root / "outside/page.htm").string()).problem, PageFileOpening::OutsideFolder);
  // Another folder is opened when asked for; no folder opens nothing.
  EXPECT_EQ(OpenInsideFolder(root.string() + "/outside/", (root / "outside/page.htm").string()).problem,
            PageFileOpening::None);
  EXPECT_EQ(OpenInsideFolder("", base + "files/page.htm").problem, PageFileOpening::Missing);
  fs::remove(folder / "files/\xff");  // a name the temporary folder cannot remove as text
}

// The folder is opened for each file: a catalogue folder renamed and replaced serves the new
// one, and once gone serves nothing; no descriptor of it stays open between files.
TEST(PageFiles, TheDoorOpensTheFolderOfThatNameNow) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const fs::path folder = root / "catalogue";
  Write(folder / "page.htm", "old");
  const std::string base = folder.string() + "/";
  EXPECT_EQ(ReadFd(OpenInsideFolder(base, base + "page.htm").fd), "old");
  fs::rename(folder, root / "was");
  Write(folder / "page.htm", "new");
  EXPECT_EQ(ReadFd(OpenInsideFolder(base, base + "page.htm").fd), "new");
  fs::remove_all(folder);
  EXPECT_EQ(OpenInsideFolder(base, base + "page.htm").problem, PageFileOpening::Missing);
  // Nothing of the process holds the old folder (a removable medium can be taken out).
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    EXPECT_NE(fs::read_symlink(entry.path(), error), root / "was") << entry.path();
  }
}

// Scripts see the file addresses they always saw; the engine gets the same path under the page
// file scheme, its bytes as the address carries them.
TEST(PageFiles, AddressesMapBetweenTheFileAndTheEngineForm) {
  const struct {
    QString file, engine;
  } rows[] = {
      {"file:///cat%20dir/catalogue/files/page.htm", "catalogo://catalogue/cat%20dir/catalogue/files/page.htm"},
      {"file:///c/files/a%20b.htm?q=1#top", "catalogo://catalogue/c/files/a%20b.htm?q=1#top"},
      {"file:///c/files/%FF/passwd", "catalogo://catalogue/c/files/%FF/passwd"},
      {"file:///c/files/%C3%B1.htm", "catalogo://catalogue/c/files/%C3%B1.htm"},
      {"file:///c/files/../../outside/x.htm", "catalogo://catalogue/c/files/../../outside/x.htm"},
      {"file:///etc/passwd", "catalogo://catalogue/etc/passwd"},
      {"view-source:file:///c/a.htm", "view-source:catalogo://catalogue/c/a.htm"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    EXPECT_EQ(EngineAddress(QUrl(row.file)).toString(QUrl::FullyEncoded), row.engine);
    EXPECT_EQ(ScriptAddress(QUrl(row.engine)).toString(QUrl::FullyEncoded), row.file);
  }
  EXPECT_EQ(AddressPathBytes(QUrl("catalogo://catalogue/c/%FF/p%61sswd")), "/c/\xff/passwd");
  for (const char* other : {"http://example.invalid/a", "data:,x", "about:blank"}) {
    EXPECT_EQ(EngineAddress(QUrl(other)), QUrl(other));
    EXPECT_EQ(ScriptAddress(QUrl(other)), QUrl(other));
  }
}

}  // namespace
}  // namespace catalogo
