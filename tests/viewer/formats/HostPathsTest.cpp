#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

#include "Support.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/FileAccess.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/MachineChangesRecord.h"

namespace catalogo {
namespace {

TEST(HostPaths, SplitsPaths) {
  struct Case {
    std::string path, folder, name, withoutExt, base, ext;
  } cases[] = {
      {"/a/b.swf", "/a/", "b.swf", "/a/b", "b", ".swf"},
      {"/a.b/c", "/a.b/", "c", "/a.b/c", "c", ""},
      {"c.tar.gz", "", "c.tar.gz", "c.tar", "c.tar", ".gz"},
      {"movies\\intro.swf", "movies\\", "intro.swf", "movies\\intro", "intro", ".swf"},
      {"/a/", "/a/", "", "/a/", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(GetFileNameOfPath(c.path), c.name) << c.path;
    EXPECT_EQ(GetPathWithoutExt(c.path), c.withoutExt) << c.path;
    EXPECT_EQ(GetBaseName(c.path), c.base) << c.path;
    EXPECT_EQ(GetExtension(c.path), c.ext) << c.path;
  }
}

TEST(HostPaths, AppendBackslashChangesOnlyTheEnd) {
  struct Case {
    std::string in, out;
  } cases[] = {{"/tmp/", "/tmp/"}, {"/tmp", "/tmp/"}, {"C:/temp\\", "C:/temp/"}, {"", "/"}};
  for (auto c : cases) {
    AppendBackslash(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(HostPaths, ReplaceCharCounts) {
  std::string s = "a\\b\\c";
  EXPECT_EQ(ReplaceChar(s, '\\', '/'), 2);
  EXPECT_EQ(s, "a/b/c");
  EXPECT_EQ(ReplaceChar(s, '/', '/'), 0);
}

TEST(HostPaths, PlainFileNameKeepsOnlyTheLastPart) {
  EXPECT_EQ(PlainFileName("help.chm"), "help.chm");
  EXPECT_EQ(PlainFileName("../../etc/passwd"), "passwd");
  EXPECT_EQ(PlainFileName("C:\\x\\y.msk"), "y.msk");
  for (const char* refused : {"", "..", ".", "a/..", "dir/"}) EXPECT_FALSE(PlainFileName(refused)) << refused;
}

// A file has one name however a control spells its path; a link stays a name of its own.
TEST(HostPaths, PathAsOpenedIsOneNameForEverySpelling) {
  const struct {
    const char* written;
    const char* opened;
  } rows[] = {
      {"/c/files/a.pdf", "/c/files/a.pdf"},
      {"/c/files/./a.pdf", "/c/files/a.pdf"},
      {"/c/files/././././a.pdf", "/c/files/a.pdf"},
      {"/c/files//a.pdf", "/c/files/a.pdf"},
      {"/c///files/.//a.pdf", "/c/files/a.pdf"},
      {"/c/files/../files/a.pdf", "/c/files/a.pdf"},
      {"/c/x/y/../../files/a.pdf", "/c/files/a.pdf"},
      {"/c/./files/sub/..//a.pdf", "/c/files/a.pdf"},
      {"/c/files/a.pdf/", "/c/files/a.pdf"},
      {"/../c/files/a.pdf", "/c/files/a.pdf"},
      {"/c/link/a.pdf", "/c/link/a.pdf"},
      {"/c/files/a.pdf.", "/c/files/a.pdf."},
      {"/c/files/..a.pdf", "/c/files/..a.pdf"},
      {"pdf:7", "pdf:7"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(PathAsOpened(row.written), row.opened) << row.written;
}

TEST(HostPaths, GuidIsBracedUpperCase) {
  const std::string g = NewGuidString();
  EXPECT_TRUE(std::regex_match(g, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << g;
  EXPECT_NE(g, NewGuidString());
}

class TempFolder : public test::WithTempFolder {};

TEST_F(TempFolder, IsPrivateUnderTmpAndFilesAndFoldersAreTold) {
  const std::string folder = GetTempFolder();
  EXPECT_EQ(GetFolderOfPath(folder.substr(0, folder.size() - 1)), scratch_.string() + "/");
  EXPECT_EQ(folder.size(), scratch_.string().size() + 1 + 38 + 1);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  test::WriteAll(folder + "f", {1});
  EXPECT_TRUE(FileExists(folder + "f"));
  EXPECT_FALSE(DirectoryExists(folder + "f"));
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_FALSE(FileExists(folder));
}

TEST_F(TempFolder, LongTmpFallsBackToTemp) {
  DeleteTempFolder();
  const auto other = scratch_ / "other";
  std::filesystem::create_directories(other);
  setenv("TMP", std::string(260, 'x').c_str(), 1);
  setenv("TEMP", other.c_str(), 1);
  CreateTempFolder();
  EXPECT_EQ(GetTempFolder().rfind(other.string() + "/{", 0), 0u) << GetTempFolder();
}

TEST_F(TempFolder, PlacesAreTheVariablesThenTheSystemsFolderEachOnce) {
  const std::string a = (scratch_ / "a").string(), aWithSeparator = a + "/";
  struct Case {
    const char *tmp, *temp, *tmpdir;
    std::vector<std::string> bases;
  } cases[] = {
      {a.c_str(), "/b", "/c/", {a + "/", "/b/", "/c/", "/tmp/"}},
      {nullptr, "", "/c\\", {"/c/", "/tmp/"}},
      {a.c_str(), aWithSeparator.c_str(), "/tmp", {a + "/", "/tmp/"}},
  };
  for (const auto& c : cases) {
    const std::pair<const char*, const char*> vars[] = {{"TMP", c.tmp}, {"TEMP", c.temp}, {"TMPDIR", c.tmpdir}};
    for (const auto& [name, value] : vars) value ? setenv(name, value, 1) : unsetenv(name);
    EXPECT_EQ(TempFolderBases(), c.bases) << (c.tmp ? c.tmp : "(no TMP)");
  }
  unsetenv("TEMP");
  unsetenv("TMPDIR");
}

// A TMP naming a missing folder, a file or a place that cannot be written to gives way to the
// next place; when no place will do, the reason names each place tried.
TEST_F(TempFolder, UnusablePlacesGiveWayAndNoPlaceSaysWhy) {
  namespace fs = std::filesystem;
  DeleteTempFolder();
  const std::string missing = (scratch_ / "missing" / "deeper").string();
  const std::string file = (scratch_ / "file").string();
  test::WriteAll(file, {1});
  std::string unwritable = "/proc";  // not even the superuser makes folders there
  if (geteuid() != 0) {
    unwritable = (scratch_ / "locked").string();
    fs::create_directories(unwritable);
    fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const fs::path other = scratch_ / "other";
  fs::create_directories(other);
  for (const std::string& bad : {missing, file, unwritable}) {
    CreateTempFolder({bad + "/", other.string() + "/"});
    EXPECT_EQ(GetTempFolder().rfind(other.string() + "/{", 0), 0u) << bad;
    EXPECT_TRUE(DirectoryExists(GetTempFolder())) << bad;
    DeleteTempFolder();
  }
  try {
    CreateTempFolder({missing + "/", file + "/"});
    ADD_FAILURE() << "a temporary folder was made";
  } catch (const CMavrelBaseException& e) {
    EXPECT_EQ(std::string(e.what()), missing + "/: No such file or directory\n" + file + "/: Not a directory");
  }
  EXPECT_EQ(GetTempFolder(), "");
  EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(TempFolder, PrivateFoldersAreRealFoldersNeverLinks) {
  const auto outside = scratch_ / "outside";
  std::filesystem::create_directories(outside);
  const std::string t = GetTempFolder();
  std::filesystem::create_directory_symlink(outside, t + "link");
  test::WriteAll(t + "file", {1});
  std::filesystem::create_directory(t + "real");
  const struct {
    std::string path;
    bool usable;
  } cases[] = {{t + "link/", false}, {t + "link", false}, {t + "link//", false}, {t + "file/", false},
               {t + "real/", true},  {t + "real", true},   {t + "new/", true}};
  for (const auto& c : cases) EXPECT_EQ(EnsurePrivateFolder(c.path), c.usable) << c.path;
  struct stat st {};
  ASSERT_EQ(lstat((t + "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// The catalogue folder's rule, the one of the pages' door: attachments may name any file, but
// one written inside the folder must stay inside once its links are followed (no absolute link
// either); with FolderRule::Inside the path must also be written inside.
TEST_F(TempFolder, FilesOpenOnlyWhereTheCatalogueFolderRuleLetsThem) {
  namespace fs = std::filesystem;
  const fs::path folder = scratch_ / "catalogue", outside = scratch_ / "outside";
  fs::create_directories(folder / "files");
  fs::create_directories(outside);
  test::WriteAll(folder / "files" / "page.htm", {1});
  test::WriteAll(outside / "page.htm", {1});
  fs::create_symlink("page.htm", folder / "files" / "same.htm");
  fs::create_symlink("../../outside/page.htm", folder / "files" / "out.htm");
  fs::create_symlink(folder / "files" / "page.htm", folder / "files" / "absin.htm");
  fs::create_directory_symlink(outside, folder / "away");
  fs::create_directory_symlink(folder, scratch_ / "shortcut");  // the catalogue reached through a link
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  using P = std::optional<FileProblem>;
  const P fine, missing = FileProblem::Missing, outsideFolder = FileProblem::OutsideFolder, notAFile = FileProblem::NotAFile;
  const struct {
    fs::path path;
    P attachment, page;
  } cases[] = {
      {folder / "files/page.htm", fine, fine},
      {folder / "files/same.htm", fine, fine},
      {scratch_ / "shortcut/files/page.htm", fine, outsideFolder},  // written elsewhere
      {folder / "files/absin.htm", outsideFolder, outsideFolder},  // an absolute link is a step out
      {folder / "files/../files/page.htm", fine, fine},
      {folder / "files", fine, fine},
      {folder / "files/out.htm", outsideFolder, outsideFolder},
      {folder / "away/page.htm", outsideFolder, outsideFolder},
      {outside / "page.htm", fine, outsideFolder},
      {folder / "../outside/page.htm", fine, outsideFolder},
      {folder / "files/../../outside/page.htm", fine, outsideFolder},
      {"/etc/passwd", fine, outsideFolder},
      {folder, fine, outsideFolder},
      {folder / "files/missing.htm", missing, missing},
      {outside / "missing.htm", missing, outsideFolder},
      {folder / "pipe", notAFile, notAFile},
      {fs::path(folder.string() + "/files/page.htm" + std::string(1, '\0') + "/../../../../etc/passwd"), missing, missing},
  };
  // Opening for reading keeps the same rule, and opens files only.
  const auto opens = [](const fs::path& path, const fs::path& in, FolderRule rule) -> P {
    const OpenedBeneath opened = OpenReadableFile(path, in, rule);
    if (opened.fd < 0) return opened.problem;
    close(opened.fd);
    return std::nullopt;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenableFileProblem(c.path, folder), c.attachment) << c.path;
    EXPECT_EQ(OpenableFileProblem(c.path, folder, FolderRule::Inside), c.page) << c.path;
    EXPECT_EQ(OpenableFileProblem(c.path, "", FolderRule::Inside), OpenableFileProblem(c.path, "")) << c.path;
    std::error_code error;
    const auto asAFile = [&](P problem) { return !problem && fs::is_directory(c.path, error) ? notAFile : problem; };
    EXPECT_EQ(opens(c.path, folder, FolderRule::LinksStayInside), asAFile(c.attachment)) << c.path;
    EXPECT_EQ(opens(c.path, folder, FolderRule::Inside), asAFile(c.page)) << c.path;
  }
}

// A file that something else takes the place of between the look at it and its opening (a named
// pipe, a socket, a folder, a device, a link to any of them) is never handed out as the file: the
// file looked at is held until the opening has been compared with it, so what takes its place
// cannot take its inode number (a file system such as ext4 hands a freed number out again at
// once), and the opening must be a regular file too.
TEST_F(TempFolder, WhatTakesAFilesPlaceBeforeItOpensIsNeverHandedOut) {
  namespace fs = std::filesystem;
  const fs::path folder = scratch_ / "catalogue";
  fs::create_directories(folder / "files");
  const fs::path file = folder / "files" / "doc.pdf", aside = folder / "aside";
  const auto socketAt = [](const fs::path& path) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return bound;
  };
  const struct {
    const char* kind;
    std::function<bool()> putInPlace;  // false when this system cannot make one
  } kinds[] = {
      {"named pipe", [&] { return mkfifo(file.c_str(), 0600) == 0; }},
      {"socket", [&] { return socketAt(file); }},
      {"folder", [&] { return mkdir(file.c_str(), 0700) == 0; }},
      {"device", [&] { return mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }},
      {"link to a named pipe", [&] { return mkfifo(aside.c_str(), 0600) == 0 && symlink("../aside", file.c_str()) == 0; }},
      {"link to a folder", [&] { return mkdir(aside.c_str(), 0700) == 0 && symlink("../aside", file.c_str()) == 0; }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    test::WriteAll(file, {'%', 'P', 'D', 'F'});
    bool made = true;
    const OpenedBeneath opened = OpenRegular([&](int flags) {
      if (!(flags & O_PATH)) {
        fs::remove(file);
        made = k.putInPlace();
      }
      return OpenBeneathFolder(folder, file, flags);
    });
    if (opened.fd >= 0) close(opened.fd);
    if (!made) {
      std::printf("[swapped file] no %s can be made here: %s\n", k.kind, std::strerror(errno));
    } else {
      EXPECT_LT(opened.fd, 0) << "handed out as the file";
    }
    fs::remove_all(file);
    fs::remove_all(aside);
  }
  // The file left in its place opens.
  test::WriteAll(file, {'%', 'P', 'D', 'F'});
  const OpenedBeneath same = OpenRegular([&](int flags) { return OpenBeneathFolder(folder, file, flags); });
  EXPECT_GE(same.fd, 0);
  if (same.fd >= 0) close(same.fd);
}

TEST_F(TempFolder, DeleteFolderTreeRemovesLinksWithoutFollowingThem) {
  const auto outside = scratch_ / "outside";
  std::filesystem::create_directories(outside);
  test::WriteAll(outside / "keep", {1});
  const auto t = temp();
  std::filesystem::create_directories(t / "a" / "b");
  test::WriteAll(t / "a" / "b" / "f", {1});
  std::filesystem::create_directory_symlink(outside, t / "a" / "link");
  DeleteFolderTree(t.string());
  EXPECT_FALSE(std::filesystem::exists(t));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
}

// A viewer killed outright leaves its folder; the next start removes it, and only such
// folders: not one that a running viewer holds, not another program's, never through a link.
TEST_F(TempFolder, StartingRemovesFoldersThatKilledRunsLeft) {
  namespace fs = std::filesystem;
  const auto lockedFolder = [this](const std::string& name) {
    fs::create_directories(scratch_ / name / "sub");
    test::WriteAll(scratch_ / name / kTempFolderLock, {});
    test::WriteAll(scratch_ / name / "sub" / "movie.swf", {1});
  };
  const std::string killed = "{00000000-0000-0000-0000-000000000001}";
  const std::string running = "{00000000-0000-0000-0000-000000000002}";
  // No lock file in a folder that is not private: not ours.
  const std::string foreign = "{00000000-0000-0000-0000-000000000003}";
  // A private folder without its lock file: a viewer's whose removal was cut short.
  const std::string cutShort = "{00000000-0000-0000-0000-000000000006}";
  const std::string linked = "{00000000-0000-0000-0000-000000000004}";
  const std::string lowerCase = "{0000000a-0000-0000-0000-000000000005}";
  lockedFolder(killed);
  lockedFolder(running);
  lockedFolder("elsewhere");
  lockedFolder(lowerCase);
  fs::create_directories(scratch_ / foreign);
  fs::permissions(scratch_ / foreign, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::create_directories(scratch_ / cutShort / "sub");
  test::WriteAll(scratch_ / cutShort / "sub" / "movie.swf", {1});
  fs::permissions(scratch_ / cutShort, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(scratch_ / "elsewhere", scratch_ / linked);
  const int held = open((scratch_ / running / kTempFolderLock).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  // What the killed run changed on the machine is put back from its record first; a running
  // viewer's changes are its own.
  // A record of another display stays, with its folder, for a start there.
  const std::string otherDisplay = "{00000000-0000-0000-0000-000000000008}";
  lockedFolder(otherDisplay);
  for (const std::string& run : {killed, running, otherDisplay}) {
    std::ofstream(scratch_ / run / kMachineChangesRecord) << "display " << run << "\nmute 0\n";
  }
  // Neither a record nor a lock file that is a pipe holds the start.
  const std::string pipedRecord = "{00000000-0000-0000-0000-000000000009}";
  const std::string pipedLock = "{00000000-0000-0000-0000-00000000000A}";
  for (const std::string& run : {pipedRecord, pipedLock}) {
    fs::create_directories(scratch_ / run);
    fs::permissions(scratch_ / run, fs::perms::owner_all, fs::perm_options::replace);
  }
  test::WriteAll(scratch_ / pipedRecord / kTempFolderLock, {});
  ASSERT_EQ(mkfifo((scratch_ / pipedRecord / kMachineChangesRecord).c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((scratch_ / pipedLock / kTempFolderLock).c_str(), 0600), 0);
  std::vector<std::string> putBack;
  for (MachineChange change : {MachineChange::DisplayMode, MachineChange::SpeakersMute}) {
    SetRecordedPutBack(change, [&putBack, change, otherDisplay](std::string_view record) {
      putBack.push_back((change == MachineChange::DisplayMode ? "display " : "mute ") + std::string(record));
      return record != otherDisplay;
    });
  }

  DeleteTempFolder();
  CreateTempFolder();
  std::sort(putBack.begin(), putBack.end());
  EXPECT_EQ(putBack, (std::vector<std::string>{"display " + killed, "display " + otherDisplay, "mute 0", "mute 0"}));
  EXPECT_TRUE(fs::exists(scratch_ / otherDisplay / kMachineChangesRecord));
  EXPECT_FALSE(fs::exists(scratch_ / pipedRecord));
  EXPECT_TRUE(fs::exists(scratch_ / pipedLock)) << "a pipe is no viewer's lock";
  for (MachineChange change : {MachineChange::DisplayMode, MachineChange::SpeakersMute}) SetRecordedPutBack(change, {});
  EXPECT_FALSE(fs::exists(scratch_ / killed));
  EXPECT_FALSE(fs::exists(scratch_ / cutShort));
  for (const std::string& kept : {running, foreign, linked, lowerCase, std::string("elsewhere")}) {
    EXPECT_TRUE(fs::exists(scratch_ / kept)) << kept;
  }
  EXPECT_TRUE(fs::exists(scratch_ / "elsewhere" / "sub" / "movie.swf"));
  close(held);

  // This run's own folder is held while it runs: a viewer starting now leaves it alone.
  const int probe = open((GetTempFolder() + kTempFolderLock).c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0);
  close(probe);
}

// A removal cut short (its deadline passed) keeps the folder's lock file with whatever is left,
// so that the next start still knows the folder as a viewer's and removes it.
TEST_F(TempFolder, ARemovalCutShortKeepsTheLockForTheNextStart) {
  namespace fs = std::filesystem;
  const fs::path folder = scratch_ / "{00000000-0000-0000-0000-000000000007}";
  fs::create_directories(folder / "many");
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  test::WriteAll(folder / kTempFolderLock, {});
  for (int i = 0; i < 200; ++i) test::WriteAll(folder / "many" / std::to_string(i), {1});
  DeleteFolderTree(folder.string(), std::chrono::steady_clock::now());
  ASSERT_TRUE(fs::exists(folder / "many"));
  EXPECT_TRUE(fs::exists(folder / kTempFolderLock));
  DeleteTempFolder();
  CreateTempFolder();
  EXPECT_FALSE(fs::exists(folder));
  // Given time, a removal takes the lock file last and the folder with it.
  const std::string mine = GetTempFolder();
  test::WriteAll(mine + "f", {1});
  DeleteFolderTree(mine, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(mine));
}

}  // namespace
}  // namespace catalogo
