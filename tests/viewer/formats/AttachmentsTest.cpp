#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

#include "Support.h"
#include "viewer/formats/Attachments.h"

namespace catalogo {
namespace {

using test::Hand;

// One file entry by hand: stored zlib stream and CRC-32.
Hand& FileEntry(Hand& h, std::string_view name, std::string_view data, std::uint32_t crc) {
  const Bytes z = test::StoredZlib(data);
  return h.u32(0).str(name).u32(static_cast<std::uint32_t>(z.size() + 4)).bytes(z).u32(crc);
}

// A program image followed by an archive by hand: root "Application" with "readme.txt"
// ("hello", CRC-32 3610a686) and the folder "docs" holding "a.txt" ("abc", CRC-32 352441c2).
Bytes HandProgram(std::uint32_t readmeCrc = 0x3610a686) {
  Hand docs;
  FileEntry(docs, "a.txt", "abc", 0x352441c2);
  Hand root;
  FileEntry(root, "readme.txt", "hello", readmeCrc);
  root.u32(1).str("docs").u32(static_cast<std::uint32_t>(docs.b.size())).bytes(docs.b);
  Hand archive;
  archive.text(std::string_view("AQZ\0", 4)).u32(1).str("Application").u32(static_cast<std::uint32_t>(root.b.size())).bytes(root.b);
  const auto length = static_cast<std::uint32_t>(archive.b.size());
  return Hand().text("program image").bytes(archive.b).u32(length).u32(1).b;
}

class Attachments : public test::WithTempFolder {
 protected:
  std::filesystem::path Program(const Bytes& bytes) {
    const auto p = scratch_ / "catalogo";
    test::WriteAll(p, bytes);
    return p;
  }
  std::string Extra() const { return GetTempFolder() + "_extra/"; }
};

TEST_F(Attachments, FileIsExtractedOnceAndFoundAgain) {
  const auto program = Program(HandProgram());
  const std::string path = ResolveAttachment(program, "README.TXT");
  EXPECT_EQ(path, Extra() + "README.TXT");
  EXPECT_EQ(test::AsText(test::ReadAll(path)), "hello");
  test::WriteAll(path, {'c', 'h', 'a', 'n', 'g', 'e', 'd'});
  EXPECT_EQ(ResolveAttachment(program, "README.TXT"), path);
  EXPECT_EQ(test::AsText(test::ReadAll(path)), "changed");
}

TEST_F(Attachments, NestedFileAndWholeFolders) {
  const auto program = Program(HandProgram());
  EXPECT_EQ(ResolveAttachment(program, "docs\\a.txt"), Extra() + "docs/a.txt");
  EXPECT_EQ(ResolveAttachment(program, "/docs/"), Extra() + "docs/");
  EXPECT_EQ(test::AsText(test::ReadAll(Extra() + "docs/a.txt")), "abc");
  EXPECT_EQ(ResolveAttachment(program, ""), Extra());
  EXPECT_EQ(test::AsText(test::ReadAll(Extra() + "readme.txt")), "hello");
  EXPECT_EQ(ResolveAttachment(program, "missing.txt"), "");
}

// Links planted in the temporary folder, as "_extra" or as a folder inside it, are refused:
// nothing is written where they point.
TEST_F(Attachments, PlantedLinksAreNeverFollowed) {
  const auto program = Program(HandProgram());
  const auto outside = scratch_ / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, temp() / "_extra");
  EXPECT_EQ(ResolveAttachment(program, "readme.txt"), "");
  EXPECT_EQ(ResolveAttachment(program, "docs\\a.txt"), "");
  std::filesystem::remove(temp() / "_extra");
  std::filesystem::create_directories(temp() / "_extra");
  std::filesystem::create_directory_symlink(outside, temp() / "_extra" / "docs");
  EXPECT_EQ(ResolveAttachment(program, "docs\\a.txt"), "");
  EXPECT_EQ(ResolveAttachment(program, "docs"), "");
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

// Once the flag is raised (the viewer's end), an extraction stops between blocks, a file or a
// folder alike, and leaves no file half-written; lowered, extractions go on as before.
TEST_F(Attachments, ARaisedStopFlagEndsExtractions) {
  std::atomic<bool> stop{true};
  StopExtractionsWhen(&stop);
  const auto program = Program(HandProgram());
  EXPECT_EQ(ResolveAttachment(program, "readme.txt"), "");
  EXPECT_EQ(ResolveAttachment(program, "docs"), "");
  EXPECT_EQ(ResolveAttachment(program, ""), "");
  EXPECT_FALSE(std::filesystem::exists(Extra() + "readme.txt"));
  EXPECT_FALSE(std::filesystem::exists(Extra() + "docs/a.txt"));
  stop = false;
  EXPECT_EQ(ResolveAttachment(program, "docs/a.txt"), Extra() + "docs/a.txt");
  EXPECT_EQ(test::AsText(test::ReadAll(Extra() + "docs/a.txt")), "abc");
  StopExtractionsWhen(nullptr);
}

TEST_F(Attachments, CrcMismatchLeavesNoFile) {
  const auto program = Program(HandProgram(0x12345678));
  EXPECT_EQ(ResolveAttachment(program, "readme.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(Extra() + "readme.txt"));
}

TEST_F(Attachments, TraversalNamesAreRefused) {
  const auto program = Program(HandProgram());
  EXPECT_EQ(ResolveAttachment(program, "../readme.txt"), "");
  EXPECT_EQ(ResolveAttachment(program, "docs/../../readme.txt"), "");

  // Entries named to climb out of the folder are not extracted.
  const Bytes archive = EncodeArchive({{u"..", true, {}, {{u"x.txt", false, {'x'}, {}}}},
                                       {u"../y.txt", false, {'y'}, {}},
                                       {u"ok.txt", false, {'o'}, {}}});
  const auto other = Program(Hand().text("image").bytes(archive).b);
  EXPECT_EQ(ResolveAttachment(other, ""), Extra());
  EXPECT_TRUE(std::filesystem::exists(Extra() + "ok.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp() / "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(temp() / "y.txt"));
}

// Without an archive, attachments are the files beside the program: a name that leads out of
// the folder, by ".." or through a link, names nothing, nor does anything but a file or folder.
TEST_F(Attachments, WithoutAnArchiveOnlyTheFolderItselfIsReached) {
  namespace fs = std::filesystem;
  const fs::path folder = scratch_ / "catalogue";
  fs::create_directories(folder / "files");
  fs::create_directories(scratch_ / "elsewhere");
  test::WriteAll(folder / "files" / "doc.pdf", {1});
  test::WriteAll(scratch_ / "outside.txt", {2});
  fs::create_symlink("../../outside.txt", folder / "files" / "out.pdf");
  fs::create_symlink("doc.pdf", folder / "files" / "same.pdf");
  fs::create_symlink(scratch_ / "elsewhere", folder / "files" / "away");
  test::WriteAll(scratch_ / "elsewhere" / "x.pdf", {3});
  ASSERT_EQ(mkfifo((folder / "files" / "pipe.pdf").c_str(), 0600), 0);
  test::WriteAll(folder / "catalogo", {0});
  const std::string base = folder.string() + "/";
  const struct {
    const char* name;
    std::string found;
  } rows[] = {
      {"files/doc.pdf", base + "files/doc.pdf"},
      {"files\\doc.pdf", base + "files/doc.pdf"},
      {"/files/doc.pdf", base + "files/doc.pdf"},
      {"files/same.pdf", base + "files/same.pdf"},
      {"", base},
      {"files", base + "files"},
      {"../outside.txt", ""},
      {"files/../../outside.txt", ""},
      {"files/out.pdf", ""},
      {"files/away/x.pdf", ""},
      {"files/pipe.pdf", ""},
      {"files/missing.pdf", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(ResolveAttachment(folder / "catalogo", row.name), row.found) << row.name;
}

TEST_F(Attachments, PackerArchiveMatchesTheHandWrittenLayout) {
  const Bytes packed = EncodeArchive({{u"readme.txt", false, {'h', 'e', 'l', 'l', 'o'}, {}},
                                      {u"docs", true, {}, {{u"a.txt", false, {'a', 'b', 'c'}, {}}}}});
  const auto program = Program(Hand().text("program image").bytes(packed).b);
  EXPECT_EQ(test::AsText(test::ReadAll(ResolveAttachment(program, "docs/a.txt"))), "abc");
  // Deep nesting stops at the limit instead of recursing without end.
  ArchiveNode deep{u"f.txt", false, {'d'}, {}};
  for (int i = 0; i < kMaxArchiveDepth + 4; ++i) deep = ArchiveNode{u"d", true, {}, {deep}};
  const auto nested = Program(Hand().text("image").bytes(EncodeArchive({deep})).b);
  EXPECT_EQ(ResolveAttachment(nested, ""), Extra());
}

TEST_F(Attachments, WithoutArchiveTheFileBesideTheProgram) {
  const auto program = Program(Hand().text("plain program").b);
  std::filesystem::create_directories(scratch_ / "media");
  test::WriteAll(scratch_ / "media" / "a.pdf", {1});
  EXPECT_EQ(ResolveAttachment(program, "media/a.pdf"), scratch_.string() + "/media/a.pdf");
  EXPECT_EQ(ResolveAttachment(program, "\\media\\a.pdf"), scratch_.string() + "/media/a.pdf");
  EXPECT_EQ(ResolveAttachment(program, "media"), scratch_.string() + "/media");
  EXPECT_EQ(ResolveAttachment(program, "none.pdf"), "");
}

}  // namespace
}  // namespace catalogo
