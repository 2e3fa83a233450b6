#include "editor/generation/TextoXml.h"

#include <algorithm>

#include "platform/text/Texto.h"

namespace editor {
namespace {

constexpr char16_t kEuro = 0x20AC;

// A character that XML 1.0 forbids and the writers drop.
constexpr bool prohibido(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

char32_t unidad(const QString& t, std::size_t i) { return t[static_cast<qsizetype>(i)].unicode(); }
char32_t unidad(std::string_view t, std::size_t i) { return static_cast<unsigned char>(t[i]); }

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

// The ASCII part of the escaping, shared by both forms: what the character at `i` becomes, or
// null when it stays as it is. `i` moves to the LF of a CR LF written as an LF.
template <typename Texto>
const char* escapeAscii(const Texto& t, std::size_t& i, Cr cr) {
  const char32_t c = unidad(t, i);
  switch (c) {
    case '<': return "&amp;lt;";
    case '>': return "&amp;gt;";
    case '&': return "&amp;";
    case '\r':
      if (cr == Cr::Referencia) return "&#13;";
      return crSeguidoDeLf(t, i, i) ? "\n" : nullptr;
    default: return prohibido(c) ? "" : nullptr;
  }
}

bool especialAscii(unsigned char c) { return c < 0x20 || c == '<' || c == '>' || c == '&'; }

}  // namespace

QString codificar_xml(const QString& texto, Cr cr) {
  QString r;
  r.reserve(texto.size() + texto.size() / 8);
  for (std::size_t i = 0; i < static_cast<std::size_t>(texto.size()); ++i) {
    const char16_t c = texto[static_cast<qsizetype>(i)].unicode();
    if (c == kEuro) r += QLatin1String("&amp;#8364;");
    else if (c >= 0x80) r += QChar(c);
    else if (const char* e = escapeAscii(texto, i, cr)) r += QLatin1String(e);
    else r += QChar(c);
  }
  return r;
}

void codificar_xml_ansi(std::string_view utf8, std::string& salida, Cr cr) {
  salida.reserve(salida.size() + utf8.size() + utf8.size() / 8);
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Plain ASCII goes as it is, a run at a time.
    std::size_t fin = i;
    while (fin < utf8.size() && static_cast<unsigned char>(utf8[fin]) < 0x80 &&
           !especialAscii(static_cast<unsigned char>(utf8[fin])))
      ++fin;
    salida.append(utf8.data() + i, fin - i);
    i = fin;
    if (i == utf8.size()) break;
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (const char* e = escapeAscii(utf8, i, cr)) salida += e;
      else salida += static_cast<char>(c);
      ++i;
      continue;
    }
    // A letter beyond ASCII: up to the next ASCII byte, converted as a block, the euro signs
    // escaped first.
    std::size_t j = i;
    while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) >= 0x80) ++j;
    std::string_view letras = utf8.substr(i, j - i);
    for (std::size_t e; (e = letras.find("\xE2\x82\xAC")) != std::string_view::npos;) {
      texto::appendUtf8AsAnsi(salida, letras.substr(0, e));
      salida += "&amp;#8364;";
      letras.remove_prefix(e + 3);
    }
    texto::appendUtf8AsAnsi(salida, letras);
    i = j;
  }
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
