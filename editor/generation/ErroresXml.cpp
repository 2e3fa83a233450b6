#include "editor/generation/ErroresXml.h"

#include <initializer_list>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/generation/Importacion.h"
#include "platform/xmldom/Documento.h"

namespace editor {
namespace {

// The parser's error numbers (libxml2's xmlParserErrors) that have a word of their own.
struct Familia {
  std::initializer_list<int> codigos;
  int palabra;
};
constexpr int kGeneral = 5160;
const Familia kFamilias[] = {
    {{3, 4}, 5161},                                // document start, document empty
    {{5}, 5162},                                   // content after the root
    {{6, 7, 8, 9}, 5163},                          // invalid character or reference, bad bytes
    {{22, 68}, 5164},                              // a name required
    {{201}, 5165},                                 // undefined namespace prefix
    {{35, 200, 202, 203, 204}, 5166},              // namespace declarations and qualified names
    {{76}, 5167},                                  // end tag not matching
    {{77}, 5168},                                  // end of data inside an element
    {{73, 74}, 5169},                              // ">" or "</" missing
    {{38, 39, 40, 41, 65}, 5170},                  // attribute values and the blanks between
    {{42}, 5171},                                  // attribute repeated
    {{14, 15, 16, 23, 26, 27}, 5172},              // entity references
    {{31, 32}, 5173},                              // encoding
    {{56, 57, 64, 96}, 5174},                      // XML declaration
    {{45, 46, 47, 63, 80}, 5175},                  // comment, CDATA, processing instruction
};

QString nombre(const std::string& texto) { return texto_imprimible(QString::fromStdString(texto), 60); }

QString porCodigo(const xmldom::ErrorAnalisis& e) {
  // Too deep: reported as an internal error giving the depth allowed.
  if (e.codigoAnalizador == 1 && e.numero > 0)
    return palabra(5176).replace(QStringLiteral("[NIVELES]"), QString::number(e.numero));
  for (const Familia& f : kFamilias)
    for (int c : f.codigos)
      if (c == e.codigoAnalizador)
        // The parser gives a prefix and its element, an attribute, or an open and an end tag.
        return rellenar(palabra(f.palabra),
                        {{"[NOMBRE]", nombre(f.palabra == 5165 || f.palabra == 5171 ? e.dato1 : e.dato2)},
                         {"[ETIQUETA]", nombre(f.palabra == 5165 ? e.dato2 : e.dato1)}});
  return palabra(kGeneral).replace(QStringLiteral("[CODIGO]"), QString::number(e.codigoAnalizador));
}

}  // namespace

QString razon_error_xml(const xmldom::ErrorAnalisis& e) {
  using xmldom::Motivo;
  switch (e.motivo) {
    case Motivo::Analizador: return porCodigo(e);
    case Motivo::Dtd: return palabra(5177);
    case Motivo::SinRaiz: return palabra(5178);
    case Motivo::DemasiadoGrande: return palabra(5179);
    case Motivo::NoSeLee: {
      const QString sistema = razon_sistema(e.errorSistema);
      return sistema.isEmpty() ? palabra(5180) : palabra(5180) + QLatin1Char('\n') + sistema;
    }
    case Motivo::Ninguno: break;
  }
  return palabra(kGeneral).replace(QStringLiteral("[CODIGO]"), QString::number(-e.codigo));
}

QString texto_imprimible(const QString& texto, qsizetype maximo) {
  QString r;
  r.reserve(std::min(texto.size(), maximo + 1));
  qsizetype letras = 0;
  for (qsizetype i = 0; i < texto.size() && letras <= maximo; ++i) {
    char32_t c = texto[i].unicode();
    qsizetype unidades = 1;
    if (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(texto[i], texto[i + 1]);
      unidades = 2;
    }
    if (c == U'\t') c = U' ';
    if (c != 0xFFFD && QChar::isPrint(c)) {
      if (letras == maximo) {
        r += QChar(0x2026);
        break;
      }
      r += c == U' ' ? QString(QLatin1Char(' ')) : texto.mid(i, unidades);
      ++letras;
    }
    i += unidades - 1;
  }
  return r;
}

QString texto_formato_xml(const xmldom::ErrorAnalisis& error) {
  // The word's text of the line goes to a line of its own: what stands between the two
  // placeholders goes with it.
  QString texto = palabra(5080);
  const QString junto = QStringLiteral("[TXT] : ");
  texto.replace(texto.contains(junto) ? junto : QStringLiteral("[TXT]"), QString());
  texto = rellenar(texto, {{"[RAZON]", razon_error_xml(error)}});
  if (error.linea > 0)
    texto += QLatin1Char('\n') + texto_linea(error.linea, texto_imprimible(QString::fromStdString(error.textoFuente), 200));
  return texto;
}

}  // namespace editor
