/*
 * Tests of idioma::Class1, created by prog id. leerArchivoRecursos turns a numeric variant (int16,
 * int32, double or numeric text) into a BSTR from the word table. A number plus 10000 gives the
 * Euskera text, so 5029 and 15029 give the two languages of one entry. palabra looks up the
 * "enter" word by language code through two parallel per-instance arrays that the setters replace.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "idioma/Class1.h"
#include "platform/com/Creacion.h"
#include "platform/com/Error.h"

namespace {

using com::Variant;

class Idioma : public ::testing::Test {
 protected:
  std::unique_ptr<idioma::Class1> objeto = com::createObjectAs<idioma::Class1>(idioma::kProgId);
};

TEST_F(Idioma, WordsByNumber) {
  struct Caso {
    Variant valor;
    std::u16string texto;
  };
  // The double 1000.4 finds entry 1000, and the text "5029" is read as a number. Entries 1000 and
  // 2703 have the same text in both languages.
  const Caso casos[] = {
      {Variant(std::int16_t{1000}), u"Tolvane!"},
      {Variant(std::int16_t{11000}), u"Tolvane!"},
      {Variant(std::int16_t{5029}), u"No hay ningún elemento seleccionado"},
      {Variant(std::int16_t{15029}), u"Ez da elementurik aukeratu"},
      {Variant(u"5029"), u"No hay ningún elemento seleccionado"},
      {Variant(1000.4), u"Tolvane!"},
      {Variant(std::int32_t{2703}), u"Español"},
      {Variant(std::int32_t{12703}), u"Español"},
  };
  for (const auto& c : casos) {
    const Variant r = objeto->leerArchivoRecursos(c.valor);
    EXPECT_EQ(r.vt(), com::VT_BSTR);
    EXPECT_EQ(r.toString(), c.texto);
  }
}

TEST_F(Idioma, ThreeKindsOfFailure) {
  struct Caso {
    Variant valor;
    com::HRESULT error;
  };
  // A number outside the table or without text (999, 1006, 6000, 16000) gives RESOURCE_NOT_FOUND.
  // Non-numeric text gives DISP_E_TYPEMISMATCH, and 3e10, beyond the integer range, gives
  // DISP_E_OVERFLOW.
  const Caso casos[] = {
      {Variant(std::int32_t{6000}), com::RESOURCE_NOT_FOUND},
      {Variant(std::int32_t{1006}), com::RESOURCE_NOT_FOUND},   // a number without text
      {Variant(std::int32_t{16000}), com::RESOURCE_NOT_FOUND},
      {Variant(std::int32_t{999}), com::RESOURCE_NOT_FOUND},
      {Variant(u"mil"), com::DISP_E_TYPEMISMATCH},
      {Variant(3e10), com::DISP_E_OVERFLOW},
  };
  for (const auto& c : casos) {
    try {
      objeto->leerArchivoRecursos(c.valor);
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const com::Error& e) {
      EXPECT_EQ(e.code(), c.error);
    }
  }
}

TEST_F(Idioma, EnterWordByLanguageCode) {
  // Codes match exactly and case-sensitively, so "ES" finds nothing. Unknown and empty codes give
  // an empty string, not an error.
  const std::pair<std::u16string, std::u16string> casos[] = {
      {u"es", u"Entrar"}, {u"eu", u"Sartu"},  {u"ga", u"Entrar"}, {u"ca", u"Entrar"},
      {u"fr", u"Entrer"}, {u"en", u"Enter"},  {u"it", u"Entrare"}, {u"po", u"Entre"},
      {u"de", u"Öffnen"}, {u"ES", u""},       {u"pt", u""},       {u"", u""},
  };
  for (const auto& [codigo, palabra] : casos) EXPECT_EQ(objeto->palabra(codigo), palabra);
}

// Each list runs from bound 0 to 8, nine entries, indexed in parallel with idiomasClave.
TEST_F(Idioma, ListsHaveNineEntriesAndAreWritable) {
  const Variant clave = objeto->idiomasClave();
  EXPECT_EQ(clave.array().lowerBound, 0);
  EXPECT_EQ(clave.array().upperBound(), 8);
  EXPECT_EQ(objeto->idiomasDefinidos().array().at(7).toString(), u"Portugués");
  EXPECT_EQ(objeto->idiomasDefinidosEus().array().at(8).toString(), u"Alemaniera");

  // When several codes are equal the last match wins.
  objeto->setIdiomasClave(com::stringArray({u"es", u"eu", u"es"}));
  // Codes and words pair by index. With es, eu, es and uno, dos, tres, "es" matches indexes 0 and
  // 2, and the later one gives "tres".
  objeto->setPalabrasEntrar(com::stringArray({u"uno", u"dos", u"tres"}));
  EXPECT_EQ(objeto->palabra(u"es"), u"tres");
  EXPECT_EQ(objeto->palabra(u"eu"), u"dos");
  EXPECT_EQ(objeto->palabra(u"fr"), u"");
}

// Replacing one instance's codes leaves a second instance's default lists intact.
TEST_F(Idioma, EachInstanceHasItsOwnLists) {
  auto otro = com::createObjectAs<idioma::Class1>(idioma::kProgId);
  objeto->setIdiomasClave(com::stringArray({u"xx"}));
  EXPECT_EQ(otro->palabra(u"es"), u"Entrar");
}

// Creating the component from a folder without its library throws com::Error instead of returning
// nothing.
TEST(IdiomaComponente, MissingLibraryIsReported) {
  EXPECT_THROW(com::createObject(idioma::kProgId, std::filesystem::temp_directory_path() / "no-existe"),
               com::Error);
}

}  // namespace
