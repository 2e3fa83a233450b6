/*
 * Checks the static word table kTablaPalabras directly. Numbers are unique within 1000..5199, and
 * each entry has both texts. Every text, stored as UTF-8, fits the ANSI code page. Quoted texts
 * match byte for byte, and each placeholder appears in both languages or in neither.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "idioma/TablaPalabras.h"
#include "platform/text/Texto.h"

namespace {

using idioma::kTablaPalabras;

// Linear search of the table. nullptr means the number has no entry.
const idioma::Palabra* buscar(std::int32_t numero) {
  for (const auto& p : kTablaPalabras)
    if (p.numero == numero) return &p;
  return nullptr;
}

// Only Spanish numbers are stored. The Euskera numbers seen by Class1 (10000 higher) are not
// separate entries.
TEST(TablaPalabras, NumbersAreUniqueAndInTheSpanishRange) {
  std::set<std::int32_t> vistos;
  for (const auto& p : kTablaPalabras) {
    EXPECT_TRUE(vistos.insert(p.numero).second) << "repeated " << p.numero;
    EXPECT_GE(p.numero, 1000);
    EXPECT_LE(p.numero, 5199);
    EXPECT_NE(p.espanol, nullptr);
    EXPECT_NE(p.euskera, nullptr);
  }
}

// Numbers that carry no text must be absent, not present with empty strings, so Class1 reports
// them as RESOURCE_NOT_FOUND.
TEST(TablaPalabras, NumbersWithoutTextAreAbsent) {
  for (std::int32_t n : {1006, 1064, 1120, 1121, 1202, 1412, 1413, 1414, 2504, 2601, 2609, 4017, 5000,
                         5012, 5013, 5020, 5077, 5094, 5097, 5100, 5115})
    EXPECT_EQ(buscar(n), nullptr) << n;
}

TEST(TablaPalabras, EveryTextFitsTheAnsiCodePage) {
  for (const auto& p : kTablaPalabras) {
    // Each text is converted from UTF-8 to UTF-16 before checking that the ANSI code page can
    // represent it.
    EXPECT_TRUE(texto::representableInAnsi(texto::utf8ToUtf16(p.espanol))) << p.numero;
    EXPECT_TRUE(texto::representableInAnsi(texto::utf8ToUtf16(p.euskera))) << p.numero;
  }
}

TEST(TablaPalabras, QuotedTextsByteForByte) {
  struct Caso {
    std::int32_t numero;
    bool euskera;
    const char* texto;
  };
  // EXPECT_STREQ compares the exact bytes, so the trailing blank in the Euskera text of 5083 must
  // be kept.
  const Caso casos[] = {
      {1000, false, "Tolvane!"},
      {1033, false, "Exportar..."},
      {5083, true, "Estiloa ondo inportatu da '[CARPETA]'-n "},
      {5083, false, "Estilo exportado correctamente a '[CARPETA]'"},
      {2703, true, "Español"},
  };
  for (const auto& c : casos) {
    const auto* p = buscar(c.numero);
    ASSERT_NE(p, nullptr) << c.numero;
    EXPECT_STREQ(c.euskera ? p->euskera : p->espanol, c.texto) << c.numero;
  }
  // The long start-up text keeps its trailing blank.
  const char* ayuda = buscar(2804)->espanol;
  // Entry 2804 must exist with a non-empty Spanish text, since its last character is read at
  // strlen minus 1.
  EXPECT_EQ(ayuda[std::strlen(ayuda) - 1], ' ');
}

TEST(TablaPalabras, PlaceholdersKeepTheirBrackets) {
  int conMarcador = 0;
  for (const auto& p : kTablaPalabras) {
    for (const char* marcador : {"[FAMILIA]", "[ARTICULO]", "[DOCUMENTO]", "[FOTO]", "[ESTILO]", "[CARPETA]"}) {
      const bool es = std::strstr(p.espanol, marcador) != nullptr;
      const bool eu = std::strstr(p.euskera, marcador) != nullptr;
      EXPECT_EQ(es, eu) << p.numero << " " << marcador;
      conMarcador += es;
    }
  }
  // At least one marker must be found, so the comparison above cannot pass over a table without
  // any.
  EXPECT_GT(conMarcador, 0);
}

}  // namespace
