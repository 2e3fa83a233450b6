// The viewer's own window menu (a right click on the movie) speaks the customer's language as the
// desktop's would: the toolkit's installed translation for the locale (and LANGUAGE's list)
// gives its words, and its English words stay where the toolkit has no translation (Basque).
#include <gtest/gtest.h>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

struct Language {
  const char* name;
  const char* locale;    // LC_ALL
  const char* language;  // LANGUAGE
  const char* entries;   // the menu's entries
};
void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

class SystemMenu : public ::testing::TestWithParam<Language> {};

TEST_P(SystemMenu, SpeaksTheCustomersLanguage) {
  DrivenViewer viewer(std::string("system-menu-") + GetParam().name);
  QProcessEnvironment env;
  env.insert("LC_ALL", GetParam().locale);
  env.insert("LANG", GetParam().locale);
  env.insert("LANGUAGE", GetParam().language);
  ASSERT_TRUE(viewer.Start(env));
  ASSERT_EQ(viewer.Send("wait 300"), "ok");
  ASSERT_TRUE(viewer.XClick(3, 400, 300));
  ASSERT_TRUE(viewer.WaitShown("menu"));
  EXPECT_EQ(viewer.Send("menu"), std::string("= ") + GetParam().entries);
  ASSERT_TRUE(DrivenViewer::XKey("Escape", 0.05));
  ASSERT_TRUE(viewer.WaitShown("none"));
  viewer.Send("close");
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, SystemMenu,
    ::testing::Values(
        Language{"Spanish", "es_ES.UTF-8", "", "&Restaurar | &Mover | Redimen&sionar | Mi&nimizar | Ma&ximizar | &Cerrar"},
        Language{"BasqueThenSpanish", "eu_ES.UTF-8", "eu:es",
                 "&Restaurar | &Mover | Redimen&sionar | Mi&nimizar | Ma&ximizar | &Cerrar"},
        Language{"Basque", "eu_ES.UTF-8", "", "&Restore | &Move | &Size | Mi&nimize | Ma&ximize | &Close"},
        Language{"C", "C.UTF-8", "", "&Restore | &Move | &Size | Mi&nimize | Ma&ximize | &Close"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
