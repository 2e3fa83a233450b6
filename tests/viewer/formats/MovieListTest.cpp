/*
 * Tests the movie list and region list resources, which are read into a record and written to
 * disk. A list holds a u32 flag word, a u32 count, then per entry a u32 kind (1 movie, 2 plug-in)
 * and a name. When kCarriedFlag is set, each entry also carries a u32 length and that many bytes.
 * Those bytes are written under the temporary folder, with plug-ins in Plug_Ins. Uncarried names
 * resolve against the given program folder. The tests also cover how the start movie is chosen.
 */
#include <gtest/gtest.h>

#include <set>

#include "Support.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/MovieList.h"
#include "viewer/formats/ResourceContainer.h"

namespace catalogo {
namespace {

using test::Hand;

class MovieLists : public test::WithTempFolder {};

TEST_F(MovieLists, ListedMoviesComeFromTheProgramFolderAndPlugInsAreSkipped) {
  // The uncarried plug-in is dropped, and the backslash in "sub\\b.swf" becomes '/'.
  const Bytes ml = Hand().u32(0).u32(3).u32(1).str("catalogo.swf").u32(2).str("plug.dll").u32(1).str("sub\\b.swf").b;
  MovieListRecord r;
  ReadMovieList(r, ml, "/opt/cat/");
  ASSERT_EQ(r.list.GetCount(), 2u);
  EXPECT_EQ(r.list.At(0), (MovieEntry{"/opt/cat/catalogo.swf", 1}));
  EXPECT_EQ(r.list.At(1), (MovieEntry{"/opt/cat/sub/b.swf", 1}));
  EXPECT_EQ(r.flags, 0u);
}

TEST_F(MovieLists, CarriedMoviesAndPlugInsAreWrittenUnderPlainNames) {
  const Bytes ml = Hand()
                       .u32(kCarriedFlag)
                       .u32(3)
                       .u32(1).str("intro.swf").u32(3).text("FWS")
                       .u32(2).str("x.dll").u32(2).text("PI")
                       .u32(1).str("..\\..\\evil.swf").u32(1).text("E")
                       .b;
  MovieListRecord r;
  ReadMovieList(r, ml, "");
  ASSERT_EQ(r.list.GetCount(), 3u);
  const std::string t = GetTempFolder();
  EXPECT_EQ(r.list.At(0), (MovieEntry{t + "intro.swf", 1}));
  EXPECT_EQ(r.list.At(1), (MovieEntry{t + "Plug_Ins/x.dll", 2}));
  EXPECT_EQ(r.list.At(2), (MovieEntry{t + "evil.swf", 1}));
  EXPECT_EQ(test::AsText(test::ReadAll(t + "Plug_Ins/x.dll")), "PI");
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "evil.swf"));
}

TEST_F(MovieLists, TruncatedOrUnwritableListsKeepWhatWasRead) {
  MovieListRecord r;
  // The second entry claims 99 bytes but only one follows; the read stops there and keeps the
  // first entry.
  ReadMovieList(r, Hand().u32(kCarriedFlag).u32(2).u32(1).str("a.swf").u32(1).text("A").u32(1).str("b.swf").u32(99).text("B").b, "");
  EXPECT_EQ(r.list.GetCount(), 1u);

  std::vector<std::string> reported;
  SetExceptionReporter([&](const std::string& t) { reported.push_back(t); });
  // The folder blocks writing taken.swf, so that entry is dropped and reported once while a.swf
  // stays.
  std::filesystem::create_directory(temp() / "taken.swf");  // a folder where the file should go
  MovieListRecord w;
  ReadMovieList(w, Hand().u32(kCarriedFlag).u32(2).u32(1).str("a.swf").u32(1).text("A").u32(1).str("taken.swf").u32(1).text("T").b, "");
  EXPECT_EQ(w.list.GetCount(), 1u);
  EXPECT_EQ(reported.size(), 1u);

  // A link planted as "Plug_Ins" never takes a plug-in out of the temporary folder.
  const auto outside = scratch_ / "outside";
  std::filesystem::create_directories(outside);
  // Writing through the link is refused: the plug-in is not listed, a second report is made, and
  // the outside folder stays empty.
  std::filesystem::create_directory_symlink(outside, temp() / "Plug_Ins");
  MovieListRecord p;
  ReadMovieList(p, Hand().u32(kCarriedFlag).u32(1).u32(2).str("x.dll").u32(2).text("PI").b, "");
  EXPECT_EQ(p.list.GetCount(), 0u);
  EXPECT_EQ(reported.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  SetExceptionReporter({});
}

TEST_F(MovieLists, LoadMovieListFromTheResource) {
  MemoryResourceStore store;
  // With no list resource, loading throws.
  EXPECT_THROW({ MovieListRecord r; LoadMovieList(store, r); }, CMavrelBaseException);
  store.add("REELBOX", "ML", PackContainer(Hand().u32(kCarriedFlag | kRandomStartFlag).u32(1).u32(1).str("m.swf").u32(1).text("M").b));
  MovieListRecord r;
  // The stale entry is gone after loading, so the list is replaced rather than appended to.
  r.list.Add({"stale", 1});
  LoadMovieList(store, r);
  EXPECT_EQ(r.flags, kCarriedFlag | kRandomStartFlag);
  ASSERT_EQ(r.list.GetCount(), 1u);
  EXPECT_EQ(r.list.At(0).path, GetTempFolder() + "m.swf");
}

TEST_F(MovieLists, RegionMasksAreWrittenAndNamelessEntriesSkipped) {
  // The second entry has an empty name, so it is skipped though its three bytes are read past.
  // "../up" is listed as "up", but no up.msk appears.
  const Bytes rg = Hand().u32(3).str("shape").u32(2).text("MK").u32(0).u32(3).text("xyz").str("../up").u32(0).b;
  RegionNameList list;
  ReadRegionList(list, rg);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"shape", "up"}));
  EXPECT_EQ(test::AsText(test::ReadAll(temp() / "shape.msk")), "MK");
  EXPECT_FALSE(std::filesystem::exists(temp() / "up.msk"));

  RegionNameList none;
  // A zero count leaves the optional empty.
  ReadRegionList(none, Hand().u32(0).b);
  EXPECT_FALSE(none);
}

TEST(StartMovie, ChoiceRules) {
  struct Case {
    std::uint32_t flags;
    std::size_t count;
    std::uint32_t random;
    std::size_t index;
  } cases[] = {{0, 3, 7, 0}, {kRandomStartFlag, 3, 7, 1}, {kRandomStartFlag, 3, 3, 0}, {kRandomStartFlag, 0, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(ChooseStartIndex(c.flags, c.count, c.random), c.index);

  MovieListRecord r;
  // An empty list gives an empty path.
  EXPECT_EQ(GetStartMovie(r), "");
  r.list.Add({"/a.swf", 1});
  r.list.Add({"/b.swf", 1});
  r.list.Add({"/p.dll", 2});
  EXPECT_EQ(GetStartMovie(r), "/a.swf");
  // A non-empty answer from the callback wins, and an empty one falls back to the list.
  EXPECT_EQ(GetStartMovie(r, [] { return std::string("/asked.swf"); }), "/asked.swf");
  EXPECT_EQ(GetStartMovie(r, [] { return std::string(); }), "/a.swf");
  r.flags = kRandomStartFlag;
  std::set<std::string> picked;
  // With the random flag, 200 picks reach all three entries, the plug-in entry included.
  for (int i = 0; i < 200; ++i) picked.insert(GetStartMovie(r));
  EXPECT_EQ(picked.size(), 3u);
}

}  // namespace
}  // namespace catalogo
