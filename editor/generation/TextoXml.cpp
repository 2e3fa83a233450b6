#include "editor/generation/TextoXml.h"

#include <algorithm>
#include <utility>

#include "platform/text/Texto.h"

namespace editor {
namespace {

constexpr char16_t kEuro = 0x20AC;

// A character that XML 1.0 forbids and the writers drop.
constexpr bool prohibido(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }
// The white space an XML reader trims from a text's edges.
constexpr bool blanco(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char32_t unidad(const QString& t, std::size_t i) { return t[static_cast<qsizetype>(i)].unicode(); }
char32_t unidad(std::string_view t, std::size_t i) { return static_cast<unsigned char>(t[i]); }

// The middle of a text between the white space of its edges (dropped characters aside): its
// start and end; both the text's size when it holds nothing else. In the catalogue's form the
// edges are written like the rest: the whole text.
template <typename Texto>
std::pair<std::size_t, std::size_t> medio(const Texto& t, Forma forma) {
  const auto n = static_cast<std::size_t>(t.size());
  if (forma == Forma::Catalogo) return {0, n};
  const auto borde = [&t](std::size_t i) { return blanco(unidad(t, i)) || prohibido(unidad(t, i)); };
  std::size_t inicio = 0;
  while (inicio < n && borde(inicio)) ++inicio;
  if (inicio == n) return {n, n};
  std::size_t fin = n;
  while (borde(fin - 1)) --fin;
  return {inicio, fin};
}

// Whether the CR at `i` is followed by an LF once the forbidden characters are dropped; sets
// `fin` to that LF.
template <typename Texto>
bool crSeguidoDeLf(const Texto& t, std::size_t i, std::size_t& fin) {
  const auto n = static_cast<std::size_t>(t.size());
  std::size_t j = i + 1;
  while (j < n && prohibido(unidad(t, j))) ++j;
  if (j >= n || unidad(t, j) != '\n') return false;
  fin = j;
  return true;
}

// A white space character at a text's edge in the export's form.
const char* referencia(char32_t c) {
  switch (c) {
    case ' ': return "&#32;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return "&#13;";
  }
}

// The ASCII part of the escaping, shared by both forms: what the character at `i` becomes, or
// null when it stays as it is. `i` moves to the LF of a CR LF written as an LF. `borde`: the
// character lies in the white space of the text's edges.
template <typename Texto>
const char* escapeAscii(const Texto& t, std::size_t& i, Forma forma, bool borde) {
  const char32_t c = unidad(t, i);
  if (borde && blanco(c)) return referencia(c);
  switch (c) {
    case '<': return "&amp;lt;";
    case '>': return "&amp;gt;";
    case '&': return forma == Forma::Intercambio ? "&amp;amp;" : "&amp;";
    case '\r':
      if (forma == Forma::Intercambio) return "&#13;";
      return crSeguidoDeLf(t, i, i) ? "\n" : nullptr;
    default: return prohibido(c) ? "" : nullptr;
  }
}

bool especialAscii(unsigned char c) { return c < 0x20 || c == '<' || c == '>' || c == '&'; }

}  // namespace

QString codificar_xml(const QString& texto, Forma forma) {
  QString r;
  r.reserve(texto.size() + texto.size() / 8);
  const auto [inicio, fin] = medio(texto, forma);
  for (std::size_t i = 0; i < static_cast<std::size_t>(texto.size()); ++i) {
    const char16_t c = texto[static_cast<qsizetype>(i)].unicode();
    if (c == kEuro) r += QLatin1String("&amp;#8364;");
    else if (c >= 0x80) r += QChar(c);
    else if (const char* e = escapeAscii(texto, i, forma, i < inicio || i >= fin)) r += QLatin1String(e);
    else r += QChar(c);
  }
  return r;
}

void codificar_xml_ansi(std::string_view utf8, std::string& salida, Forma forma) {
  salida.reserve(salida.size() + utf8.size() + utf8.size() / 8);
  const auto [inicio, fin] = medio(utf8, forma);
  // The edges hold only ASCII (white space and dropped characters).
  const auto bordes = [&](std::size_t desde, std::size_t hasta) {
    for (std::size_t i = desde; i < hasta; ++i) salida += escapeAscii(utf8, i, forma, true);
  };
  bordes(0, inicio);
  std::size_t i = inicio;
  while (i < fin) {
    // Plain ASCII goes as it is, a run at a time.
    std::size_t hasta = i;
    while (hasta < fin && static_cast<unsigned char>(utf8[hasta]) < 0x80 &&
           !especialAscii(static_cast<unsigned char>(utf8[hasta])))
      ++hasta;
    salida.append(utf8.data() + i, hasta - i);
    i = hasta;
    if (i == fin) break;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (const char* e = escapeAscii(utf8, i, forma, false)) salida += e;
      else salida += static_cast<char>(c);
      ++i;
      continue;
    }
    // A letter beyond ASCII: up to the next ASCII byte, converted as a block, the euro signs
    // escaped first.
    std::size_t j = i;
    while (j < fin && static_cast<unsigned char>(utf8[j]) >= 0x80) ++j;
    std::string_view letras = utf8.substr(i, j - i);
    for (std::size_t e; (e = letras.find("\xE2\x82\xAC")) != std::string_view::npos;) {
      texto::appendUtf8AsAnsi(salida, letras.substr(0, e));
      salida += "&amp;#8364;";
      letras.remove_prefix(e + 3);
    }
    texto::appendUtf8AsAnsi(salida, letras);
    i = j;
  }
  bordes(std::max(fin, inicio), utf8.size());
}

QString sin_caracteres_prohibidos(const QString& texto) {
  const auto quitar = [](QChar c) { return prohibido(c.unicode()); };
  if (std::none_of(texto.begin(), texto.end(), quitar)) return texto;
  QString r;
  r.reserve(texto.size());
  for (QChar c : texto)
    if (!quitar(c)) r += c;
  return r;
}

}  // namespace editor
