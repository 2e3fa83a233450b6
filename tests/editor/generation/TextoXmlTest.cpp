// The writers' text escaping: a table of texts, and for texts without forbidden characters
// the same result as the five replacements made one after the other.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QString>

#include "editor/generation/TextoXml.h"
#include "platform/text/Texto.h"

namespace {

std::string ansiDe(const QString& t) { return texto::utf16ToAnsi(t.toStdU16String()); }

std::string escaparAnsi(const std::string& utf8, editor::Forma forma = editor::Forma::Catalogo) {
  std::string r = "previo:";
  editor::codificar_xml_ansi(utf8, r, forma);
  return r.substr(7);
}

TEST(TextoXml, EscapesInOnePassAndDropsForbiddenControls) {
  struct Caso {
    const char* utf8;
    const char* escrito;  // Windows-1252
  };
  const Caso casos[] = {
      {"", ""},
      {"plano 123", "plano 123"},
      {"a<b>c&d", "a&amp;lt;b&amp;gt;c&amp;d"},
      {"&lt;", "&amp;lt;"},
      {"12,50 €", "12,50 &amp;#8364;"},
      {"L\xC3\xADnea 1\r\nL\xC3\xADnea 2", "L\xEDnea 1\nL\xEDnea 2"},
      {"\r\r\n\n\r", "\r\n\n\r"},
      {"tab\there 'y' \"z\"", "tab\there 'y' \"z\""},
      // NUL, BEL, VT, FF, ESC and the rest of C0 go; TAB, CR and LF stay.
      {"a\x01" "b\x07\x0B\x0C\x1B\x1F" "c", "abc"},
      {"fin\x08", "fin"},
      // A CR and an LF that only forbidden characters part are a CR LF.
      {"x\r\x01\x02\ny", "x\ny"},
      {"x\r\x01y\n", "x\ry\n"},
      // Beyond ASCII: the code page's letters, '?' for the others (two for a letter beyond 16
      // bits), the euro sign escaped wherever it stands.
      {"\xC3\xB1\xE2\x82\xAC\xC3\x91\xE2\x80\x94\xE2\x86\x92\xF0\x9F\x98\x80",
       "\xF1&amp;#8364;\xD1\x97???"},
      {"\xE2\x82\xAC\xE2\x82\xAC", "&amp;#8364;&amp;#8364;"},
  };
  for (const auto& k : casos) {
    EXPECT_EQ(escaparAnsi(k.utf8), k.escrito) << k.utf8;
    EXPECT_EQ(ansiDe(editor::codificar_xml(QString::fromUtf8(k.utf8))), k.escrito) << k.utf8;
  }
  // The export's form: every CR and the white space of the edges as references, which a
  // reader keeps, and the text's own "&" escaped once more.
  const Caso exportacion[] = {
      {"a\rb", "a&#13;b"},
      {"a\r\r\nb", "a&#13;&#13;\nb"},
      {"a\r\nb", "a&#13;\nb"},
      {"a\nb", "a\nb"},
      {"x\r\x01\x02\ny<\r", "x&#13;\ny&amp;lt;&#13;"},
      {" a ", "&#32;a&#32;"},
      {"a\r\n", "a&#13;&#10;"},
      {"\ra", "&#13;a"},
      {"\t \n", "&#9;&#32;&#10;"},
      {"\x01 a b\x01\n", "&#32;a b&#10;"},
      {"&lt;", "&amp;amp;lt;"},
      {"\xE2\x82\xAC&lt;", "&amp;#8364;&amp;amp;lt;"},
      {"a & b", "a &amp;amp; b"},
      {"", ""},
  };
  for (const auto& k : exportacion) {
    EXPECT_EQ(escaparAnsi(k.utf8, editor::Forma::Intercambio), k.escrito) << k.utf8;
    EXPECT_EQ(ansiDe(editor::codificar_xml(QString::fromUtf8(k.utf8), editor::Forma::Intercambio)), k.escrito) << k.utf8;
  }
  // NUL inside a text is a character like the others.
  EXPECT_EQ(escaparAnsi(std::string("a\0b", 3)), "ab");
  EXPECT_EQ(editor::codificar_xml(QString::fromUtf8("a\0b", 3)), QStringLiteral("ab"));
}

// The five replacements over the whole text, in their order.
QString cincoPasos(QString t) {
  t.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  t.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QChar(0x20AC), QStringLiteral("&#8364;"));
  t.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  return t;
}

TEST(TextoXml, SameAsTheFiveReplacementsInTurn) {
  const QString letras = QStringLiteral("ab <>&;#\r\n\t€ñÑœ—→\U0001F600");
  QRandomGenerator azar(29);
  for (int caso = 0; caso < 2000; ++caso) {
    QString t;
    const int largo = static_cast<int>(azar.bounded(24));
    while (t.size() < largo) {
      const int k = static_cast<int>(azar.bounded(static_cast<int>(letras.size())));
      // A surrogate pair goes whole.
      t += letras[k].isSurrogate() ? letras.mid(letras[k].isHighSurrogate() ? k : k - 1, 2) : QString(letras[k]);
    }
    const QString esperado = cincoPasos(t);
    ASSERT_EQ(editor::codificar_xml(t), esperado) << t.toStdString();
    ASSERT_EQ(escaparAnsi(t.toStdString()), ansiDe(esperado)) << t.toStdString();
    // The export's form: the white space of the edges and every CR as references, and the
    // text's own "&" escaped before the five steps.
    QString exportado = t;
    qsizetype inicio = 0, fin = t.size();
    while (inicio < fin && QStringLiteral(" \t\r\n").contains(t[inicio])) ++inicio;
    while (fin > inicio && QStringLiteral(" \t\r\n").contains(t[fin - 1])) --fin;
    for (qsizetype i = 0; i < t.size(); ++i) {
      const bool borde = i < inicio || i >= fin;
      if (t[i] == QLatin1Char('\r')) exportado[i] = QChar(0xE000);
      else if (borde && t[i] == QLatin1Char(' ')) exportado[i] = QChar(0xE001);
      else if (borde && t[i] == QLatin1Char('\t')) exportado[i] = QChar(0xE002);
      else if (borde && t[i] == QLatin1Char('\n')) exportado[i] = QChar(0xE003);
    }
    exportado = cincoPasos(exportado.replace(QLatin1Char('&'), QStringLiteral("&amp;")))
                    .replace(QChar(0xE000), QStringLiteral("&#13;"))
                    .replace(QChar(0xE001), QStringLiteral("&#32;"))
                    .replace(QChar(0xE002), QStringLiteral("&#9;"))
                    .replace(QChar(0xE003), QStringLiteral("&#10;"));
    ASSERT_EQ(editor::codificar_xml(t, editor::Forma::Intercambio), exportado) << t.toStdString();
    ASSERT_EQ(escaparAnsi(t.toStdString(), editor::Forma::Intercambio), ansiDe(exportado)) << t.toStdString();
  }
}

}  // namespace
