// The viewer's own texts in the customer's language: Spanish and Basque from the translations
// that the program carries, English in any other; a message made in English on a reader is shown
// translated, the name it carries kept as it is.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <map>

#include "viewer/controls/ViewerTexts.h"

namespace catalogo {
namespace {

struct Language {
  const char* name;
  QStringList languages;  // the user's, in order
  const char* chosen;     // the translation installed ("" none)
  const char* noProgram;  // the no-program box for "x.zzz"
  const char* password;   // the password prompt's title
};
void PrintTo(const Language& row, std::ostream* out) { *out << row.name; }

class ViewerTexts : public ::testing::TestWithParam<Language> {
 protected:
  void TearDown() override { TranslateViewer({}); }
};

TEST_P(ViewerTexts, SpeakTheFirstLanguageTheyHave) {
  EXPECT_EQ(TranslateViewer(GetParam().languages).toStdString(), GetParam().chosen);
  EXPECT_EQ(ShownText("No program on this computer opens files of this type: x.zzz").toStdString(), GetParam().noProgram);
  EXPECT_EQ(ViewerText("Password").toStdString(), GetParam().password);
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, ViewerTexts,
    ::testing::Values(
        Language{"Spanish", {"es-ES"}, "es", "Ningún programa de este ordenador abre archivos de este tipo: x.zzz", "Contraseña"},
        Language{"Basque", {"eu-ES", "eu"}, "eu",
                 "Ordenagailu honetan ez dago mota honetako fitxategiak irekitzen dituen programarik: x.zzz", "Pasahitza"},
        Language{"BasqueThenSpanish", {"eu", "es"}, "eu",
                 "Ordenagailu honetan ez dago mota honetako fitxategiak irekitzen dituen programarik: x.zzz", "Pasahitza"},
        Language{"FrenchThenSpanish", {"fr-FR", "es"}, "es",
                 "Ningún programa de este ordenador abre archivos de este tipo: x.zzz", "Contraseña"},
        Language{"French", {"fr-FR", "fr"}, "", "No program on this computer opens files of this type: x.zzz", "Password"},
        Language{"English", {"en-US"}, "", "No program on this computer opens files of this type: x.zzz", "Password"},
        Language{"None", {}, "", "No program on this computer opens files of this type: x.zzz", "Password"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShownText, KeepsTheNameAndWhatItDoesNotKnow) {
  ASSERT_EQ(TranslateViewer({"es"}).toStdString(), "es");
  const std::pair<const char*, const char*> rows[] = {
      {"The file could not be read.", "No se pudo leer el archivo."},
      {"The file was not found: a: b %1 %2.pdf", "No se encontró el archivo: a: b %1 %2.pdf"},
      {"The browser does not show this address: http://example.com/x", "El navegador no muestra esta dirección: http://example.com/x"},
      {"Something else: x.pdf", "Something else: x.pdf"},
      {"The file could not be read. Or not", "The file could not be read. Or not"},
      {": x", ": x"},
      {"", ""},
      {"No se pudo leer el archivo.", "No se pudo leer el archivo."},
  };
  for (const auto& [english, shown] : rows) EXPECT_EQ(ShownText(QString::fromUtf8(english)).toStdString(), shown) << english;
  TranslateViewer({});
}

// Each translation's texts, read from its source: the English text and its translation.
std::map<QString, QString> Messages(const QString& language) {
  QFile file(QStringLiteral(VIEWER_TRANSLATIONS "/catalogo_") + language + ".ts");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  std::map<QString, QString> messages;
  QXmlStreamReader xml(&file);
  QString source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("source")) source = xml.readElementText();
    if (xml.name() == QLatin1String("translation")) {
      EXPECT_TRUE(xml.attributes().value("type").isEmpty()) << source.toStdString() << " is unfinished";
      messages[source] = xml.readElementText();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return messages;
}

// Both translations have every text, each with the name and the lines of its English text.
TEST(ViewerTranslations, AreWholeAndKeepTheNamesAndLines) {
  const auto spanish = Messages("es"), basque = Messages("eu");
  ASSERT_GT(spanish.size(), 20u);
  const auto keys = [](const std::map<QString, QString>& m) {
    QStringList k;
    for (const auto& [source, text] : m) k << source;
    return k;
  };
  EXPECT_EQ(keys(spanish), keys(basque));
  for (const auto* messages : {&spanish, &basque}) {
    for (const auto& [source, text] : *messages) {
      SCOPED_TRACE(source.toStdString());
      EXPECT_FALSE(text.isEmpty());
      EXPECT_NE(text, source);
      EXPECT_EQ(text.count("%1"), source.count("%1"));
      EXPECT_EQ(text.count('\n'), source.count('\n'));
      // A text "<words>: %1" keeps its form, so that a message made in English is found.
      EXPECT_EQ(text.endsWith(": %1"), source.endsWith(": %1"));
    }
  }
}

}  // namespace
}  // namespace catalogo
