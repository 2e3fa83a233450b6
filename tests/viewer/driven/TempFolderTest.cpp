// TMP naming a place where no folder can be made: the viewer still starts, with its temporary
// folder in the next place (TEMP here), and removes it when it ends.
#include <gtest/gtest.h>

#include <functional>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

struct Place {
  const char* name;
  std::function<std::string(const fs::path& spare)> make;  // the TMP of the case
};
void PrintTo(const Place& p, std::ostream* out) { *out << p.name; }

class UnusableTmp : public ::testing::TestWithParam<Place> {};

TEST_P(UnusableTmp, TheViewerStartsWithItsFolderInTheNextPlace) {
  DrivenViewer viewer(std::string("tmp-") + GetParam().name);
  QProcessEnvironment env;
  env.insert("TMP", QString::fromStdString(GetParam().make(viewer.tmp().parent_path() / "spare")));
  env.insert("TEMP", QString::fromStdString(viewer.tmp().string()));
  ASSERT_TRUE(viewer.Start(env));
  ASSERT_EQ(viewer.Send("wait 10"), "ok") << viewer.ErrorOutput();
  EXPECT_NE(viewer.Leftovers(), "");  // its folder, in TEMP
  viewer.Send("fire quit");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
  EXPECT_EQ(viewer.Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, UnusableTmp,
    ::testing::Values(Place{"Missing", [](const fs::path& spare) { return (spare / "missing").string(); }},
                      Place{"AFile",
                            [](const fs::path& spare) {
                              WriteBytes(spare, "not a folder");
                              return spare.string();
                            }},
                      Place{"Unwritable",
                            [](const fs::path& spare) {
                              if (geteuid() == 0) return std::string("/proc");  // not even for the superuser
                              fs::create_directories(spare);
                              fs::permissions(spare, fs::perms::owner_read | fs::perms::owner_exec);
                              return spare.string();
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
