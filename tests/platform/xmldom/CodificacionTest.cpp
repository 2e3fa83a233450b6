#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/Texto.h"
#include "platform/xmldom/Codificacion.h"
#include "platform/xmldom/Documento.h"

namespace {

using xmldom::Codificacion;
using xmldom::Documento;

const char* nombre(Codificacion c) {
  switch (c) {
    case Codificacion::Utf16LE:
      return "UTF-16LE";
    case Codificacion::Utf16BE:
      return "UTF-16BE";
    case Codificacion::Utf32LE:
      return "UTF-32LE";
    case Codificacion::Utf32BE:
      return "UTF-32BE";
    default:
      return "bytes";
  }
}

// The text in a wide encoding, with its byte-order mark when `marca`. Code points above U+FFFF
// become surrogate pairs in UTF-16; a value in the surrogate range is written as the unit it is.
std::string codificar(std::u32string_view texto, Codificacion c, bool marca) {
  const bool le = c == Codificacion::Utf16LE || c == Codificacion::Utf32LE;
  const bool de32 = c == Codificacion::Utf32LE || c == Codificacion::Utf32BE;
  std::string r;
  const auto unidad = [&](std::uint32_t u) {
    const int n = de32 ? 4 : 2;
    for (int i = 0; i < n; ++i) r += static_cast<char>(u >> 8 * (le ? i : n - 1 - i));
  };
  if (marca) unidad(0xFEFF);
  for (const char32_t letra : texto) {
    if (!de32 && letra > 0xFFFF) {
      unidad(0xD800 + ((letra - 0x10000) >> 10));
      unidad(0xDC00 + ((letra - 0x10000) & 0x3FF));
    } else {
      unidad(letra);
    }
  }
  return r;
}

std::string utf8(std::u32string_view texto) {
  std::string r;
  for (const char32_t c : texto) texto::appendUtf8(r, c);
  return r;
}

constexpr Codificacion kAnchas[] = {Codificacion::Utf16LE, Codificacion::Utf16BE, Codificacion::Utf32LE,
                                    Codificacion::Utf32BE};
// Letters one of whose bytes is 0x0A or 0x0D in some wide encoding (a surrogate of U+1F60A
// is DE0A).
constexpr std::u32string_view kTrampas[] = {
    U"\u010A", U"\u0D0A", U"\u4E0A", U"\u0409", U"\u040A", U"\u0A0D", U"\u0D0D", U"\U0001F60A", U"\u0A00\u0A0A\u0D00"};
constexpr std::u32string_view kFines[] = {U"\r", U"\n", U"\r\n"};

// Every case of the table: each wide encoding, with and without its byte-order mark, each line
// end and each letter.
template <typename F>
void cadaCaso(F&& prueba) {
  for (const Codificacion c : kAnchas)
    for (const bool marca : {true, false})
      for (const auto fin : kFines)
        for (const auto trampa : kTrampas) {
          SCOPED_TRACE(std::string(nombre(c)) + (marca ? " BOM " : " ") + std::to_string(fin.size()) + " " +
                       utf8(trampa));
          prueba(c, marca, fin, trampa);
        }
}

// The encoding of a document by its byte-order mark or its first character.
TEST(Codificacion, IsToldByTheFirstBytes) {
  const struct {
    std::string inicio;
    Codificacion codificacion;
  } casos[] = {
      {std::string("\xFF\xFE<\0", 4), Codificacion::Utf16LE},
      {std::string("\xFE\xFF\0<", 4), Codificacion::Utf16BE},
      {std::string("<\0?\0", 4), Codificacion::Utf16LE},
      {std::string("\0<\0?", 4), Codificacion::Utf16BE},
      {std::string("\n\0<\0", 4), Codificacion::Utf16LE},
      {std::string("\0<", 2), Codificacion::Utf16BE},
      {std::string("\xFF\xFE\0\0", 4), Codificacion::Utf32LE},
      {std::string("\0\0\xFE\xFF", 4), Codificacion::Utf32BE},
      {std::string("<\0\0\0", 4), Codificacion::Utf32LE},
      {std::string("\0\0\0<", 4), Codificacion::Utf32BE},
      {"<?xml", Codificacion::Bytes},
      {"\xEF\xBB\xBF<?xml", Codificacion::Bytes},
      {"\x4C\x6F\xA7\x94", Codificacion::Ebcdic},
      {"", Codificacion::Bytes},
      {"<", Codificacion::Bytes},
  };
  for (const auto& c : casos) EXPECT_EQ(xmldom::codificacionDe(c.inicio), c.codificacion) << nombre(c.codificacion);
}

// UTF-16 and UTF-32 are read as UTF-8 with every line end one LF, whatever letters hold the
// bytes 0x0A and 0x0D, and the same when the bytes come a piece at a time, cut anywhere.
TEST(Codificacion, WideTextsAreReadInCharacters) {
  cadaCaso([](Codificacion c, bool marca, std::u32string_view fin, std::u32string_view trampa) {
    const std::u32string texto = U"<a>" + std::u32string(trampa) + std::u32string(fin) + std::u32string(trampa) +
                                 U"</a>" + std::u32string(fin) + U"<b/>";
    const std::string esperado = "<a>" + utf8(trampa) + "\n" + utf8(trampa) + "</a>\n<b/>";
    const std::string bytes = codificar(texto, c, marca);
    EXPECT_EQ(xmldom::textoLegible(bytes), esperado);
    for (const std::size_t paso : {1u, 3u, 5u}) {
      xmldom::Decodificador d(c);
      std::string r;
      for (std::size_t i = 0; i < bytes.size(); i += paso) d.anadir(std::string_view(bytes).substr(i, paso), r);
      d.terminar(r);
      bool trasCr = false;
      r.resize(xmldom::finesLf(r.data(), r.size(), trasCr));
      EXPECT_EQ(r, esperado) << paso;
    }
  });
}

// What is no character becomes a byte that no UTF-8 text holds, where it stood.
TEST(Codificacion, WhatIsNoCharacterIsKeptAsSuch) {
  const std::string le16 = codificar(U"<a>", Codificacion::Utf16LE, false);
  const struct {
    std::string bytes;
    std::string leido;
  } casos[] = {
      {codificar(U"<a>\xD800x", Codificacion::Utf16LE, true), "<a>\xFFx"},
      {codificar(U"<a>\xDC00x", Codificacion::Utf16BE, true), "<a>\xFFx"},
      {codificar(U"<a>\xD800", Codificacion::Utf16BE, false), "<a>\xFF"},
      {le16 + "<", "<a>\xFF"},
      {codificar(U"<a>\x110000\xD800x", Codificacion::Utf32LE, true), "<a>\xFF\xFFx"},
      {codificar(U"<a>", Codificacion::Utf32BE, false) + std::string(2, '\0'), "<a>\xFF"},
      {codificar(U"\xFEFF\xFEFF<a>", Codificacion::Utf16LE, false), "\xEF\xBB\xBF<a>"},
  };
  for (const auto& c : casos) EXPECT_EQ(xmldom::textoLegible(c.bytes), c.leido);
}

// A failure in a UTF-16 or UTF-32 document names its line, counted in characters whatever its
// line ends, and gives that line's text in UTF-8; a document without failure reads its letters.
TEST(Codificacion, FailuresInWideDocumentsNameTheirLine) {
  cadaCaso([](Codificacion c, bool marca, std::u32string_view fin, std::u32string_view trampa) {
    const std::u32string t(trampa), f(fin);
    std::u32string xml =
        U"<?xml version=\"1.0\" encoding=\"" +
        std::u32string(c == Codificacion::Utf16LE || c == Codificacion::Utf16BE ? U"UTF-16" : U"UTF-32") + U"\"?>" + f +
        U"<a>" + f;
    for (int i = 0; i < 12; ++i) xml += U"<b>" + t + U"</b>" + f;  // lines 3 to 14
    Documento d;
    EXPECT_FALSE(d.cargarXml(codificar(xml + U"<c>" + t + U"</d>" + f + U"</a>" + f, c, marca)));
    EXPECT_EQ(d.parseError().linea, 15) << d.parseError().razon;
    EXPECT_EQ(d.parseError().textoFuente, "<c>" + utf8(t) + "</d>");
    ASSERT_TRUE(d.cargarXml(codificar(xml + U"<c>" + t + f + t + U"</c>" + f + U"</a>" + f, c, marca)))
        << d.parseError().razon;
    const xmldom::Nodo a = d.hijos().at(1);
    EXPECT_EQ(a.hijos().at(0).texto(), utf8(t));
    EXPECT_EQ(a.hijos().at(12).texto(), utf8(t) + "\n" + utf8(t));
    EXPECT_EQ(d.hijos().at(0).atributos().at(1).valor,
              c == Codificacion::Utf16LE || c == Codificacion::Utf16BE ? "UTF-16" : "UTF-32");
  });
  // What is no character is refused on its line.
  const struct {
    std::string bytes;
    long linea;
    std::string textoLinea;
  } malos[] = {
      {codificar(U"<a>\r<b>\xD800</b>\r</a>", Codificacion::Utf16LE, true), 2, ""},
      {codificar(U"<a>\n\n<b>\xDC00</b>\n</a>", Codificacion::Utf16BE, true), 3, ""},
      {codificar(U"<a>\r\n<b>\x110000</b>\r\n</a>", Codificacion::Utf32LE, true), 2, ""},
      {codificar(U"<a>\r\n</a>\r\n", Codificacion::Utf16LE, true) + "<", 3, ""},
      {codificar(U"<a>\r\n<b>\xD800", Codificacion::Utf16BE, false), 2, ""},
      {codificar(U"<a>\r<b></c>\r</a>", Codificacion::Utf16BE, false), 2, "<b></c>"},
  };
  for (const auto& m : malos) {
    Documento d;
    EXPECT_FALSE(d.cargarXml(m.bytes));
    EXPECT_EQ(d.parseError().linea, m.linea) << d.parseError().razon;
    if (!m.textoLinea.empty()) {
      EXPECT_EQ(d.parseError().textoFuente, m.textoLinea);
    }
  }
}

// A file of CR-ended lines in UTF-16, read in many pieces, with a surrogate pair on every line.
TEST(Codificacion, ALongWideFileNamesItsLine) {
  std::u32string xml = U"<a>";
  for (int i = 0; i < 20000; ++i) xml += U"\r<b>\U0001F60A\u010A</b>";
  xml += U"\r<c>\U0001F60A</d>\r</a>";
  for (const Codificacion c : kAnchas) {
    Documento d;
    EXPECT_FALSE(d.cargarXml(codificar(xml, c, true))) << nombre(c);
    EXPECT_EQ(d.parseError().linea, 20002) << nombre(c);
    EXPECT_EQ(d.parseError().textoFuente, "<c>\U0001F60A</d>") << nombre(c);
  }
}

}  // namespace
