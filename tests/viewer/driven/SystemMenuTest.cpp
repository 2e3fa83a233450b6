// The viewer's own window menu (a right click on the movie) speaks the customer's language as the
// desktop's would: the toolkit's installed translation for the locale (and LANGUAGE's list)
// gives its words, and its English words stay where the toolkit has no translation (Basque).
// The viewer's own texts (its boxes) come from the translations it carries, Spanish and Basque.
#include <gtest/gtest.h>

#include "tests/viewer/driven/DrivenViewer.h"

namespace catalogo::test {
namespace {

struct Language {
  const char* name;
  const char* locale;    // LC_ALL
  const char* language;  // LANGUAGE
  const char* entries;   // the menu's entries
  const char* noProgram;  // the box of an attachment that no program opens
};
void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

const char* const kSpanishNoProgram = "Ning\xC3\xBAn programa de este ordenador abre archivos de este tipo";
const char* const kBasqueNoProgram = "Ordenagailu honetan ez dago mota honetako fitxategiak irekitzen dituen programarik";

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

  WriteBytes(viewer.folder() / "files" / "x.zzz", "no program opens this");
  ASSERT_EQ(viewer.Send("set adjunto files\\x.zzz"), "ok");
  ASSERT_EQ(viewer.Send("post Tarpo_Run APLICACION"), "ok");
  ASSERT_TRUE(viewer.WaitShown("box"));
  EXPECT_EQ(viewer.Send("labels box"), std::string("= ") + GetParam().noProgram + ": x.zzz");
  ASSERT_TRUE(viewer.CloseBox());
  EXPECT_EQ(viewer.WaitForExit(), 0) << viewer.ErrorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, SystemMenu,
    ::testing::Values(
        Language{"Spanish", "es_ES.UTF-8", "", "&Restaurar | &Mover | Redimen&sionar | Mi&nimizar | Ma&ximizar | &Cerrar",
                 kSpanishNoProgram},
        Language{"BasqueThenSpanish", "eu_ES.UTF-8", "eu:es",
                 "&Restaurar | &Mover | Redimen&sionar | Mi&nimizar | Ma&ximizar | &Cerrar", kBasqueNoProgram},
        Language{"Basque", "eu_ES.UTF-8", "", "&Restore | &Move | &Size | Mi&nimize | Ma&ximize | &Close", kBasqueNoProgram},
        Language{"C", "C.UTF-8", "", "&Restore | &Move | &Size | Mi&nimize | Ma&ximize | &Close",
                 "No program on this computer opens files of this type"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace catalogo::test
