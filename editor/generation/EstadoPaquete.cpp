#include "editor/generation/EstadoPaquete.h"

#include <sys/stat.h>

#include <charconv>
#include <vector>

namespace editor {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCabecera = "tolvane-paquete 1";
constexpr std::string_view kEstilo = "estilo ";
constexpr char kHex[] = "0123456789ABCDEF";

std::int64_t nanos(const struct timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// Bytes that would split a line or a field, and the escape itself, become %XX.
std::string escapar(const std::string& s) {
  std::string r;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f || c == '%') {
      r += '%';
      r += kHex[b >> 4];
      r += kHex[b & 0xf];
    } else {
      r += c;
    }
  }
  return r;
}

int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> desescapar(std::string_view s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b <= 0x20 || b == 0x7f) return std::nullopt;
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int alto = valorHex(s[i + 1]), bajo = valorHex(s[i + 2]);
    if (alto < 0 || bajo < 0) return std::nullopt;
    const char c = static_cast<char>(alto * 16 + bajo);
    if (c == '\0') return std::nullopt;
    r += c;
    i += 2;
  }
  if (r.empty()) return std::nullopt;
  return r;
}

// The next field up to a space (or the end); false when there is none.
bool campo(std::string_view& linea, std::string_view& valor) {
  if (linea.empty()) return false;
  const std::size_t espacio = linea.find(' ');
  valor = linea.substr(0, espacio);
  linea.remove_prefix(espacio == std::string_view::npos ? linea.size() : espacio + 1);
  return !valor.empty();
}

template <class N>
bool numero(std::string_view& linea, N& n) {
  std::string_view v;
  if (!campo(linea, v)) return false;
  const auto [fin, error] = std::from_chars(v.data(), v.data() + v.size(), n);
  return error == std::errc() && fin == v.data() + v.size();
}

std::optional<std::pair<fs::path, EstadoLugar>> leerLugar(std::string_view linea) {
  std::string_view tipo;
  if (!campo(linea, tipo) || tipo.size() != 1) return std::nullopt;
  EstadoLugar e;
  switch (tipo[0]) {
    case '-': e.tipo = EstadoLugar::Tipo::Nada; break;
    case 'f': e.tipo = EstadoLugar::Tipo::Archivo; break;
    case 'd': e.tipo = EstadoLugar::Tipo::Carpeta; break;
    case 'o': e.tipo = EstadoLugar::Tipo::Otro; break;
    default: return std::nullopt;
  }
  if (!numero(linea, e.dispositivo) || !numero(linea, e.nodo) || !numero(linea, e.tamano) ||
      !numero(linea, e.modificado) || !numero(linea, e.cambiado))
    return std::nullopt;
  const auto ruta = desescapar(linea);
  if (!ruta) return std::nullopt;
  return std::make_pair(fs::path(*ruta), e);
}

}  // namespace

EstadoLugar estado_lugar(const fs::path& ruta) {
  struct stat d {};
  EstadoLugar e;
  if (::lstat(ruta.c_str(), &d) != 0) return e;
  e.tipo = S_ISREG(d.st_mode)   ? EstadoLugar::Tipo::Archivo
           : S_ISDIR(d.st_mode) ? EstadoLugar::Tipo::Carpeta
                                : EstadoLugar::Tipo::Otro;
  e.dispositivo = d.st_dev;
  e.nodo = d.st_ino;
  e.tamano = static_cast<std::uint64_t>(d.st_size);
  e.modificado = nanos(d.st_mtim);
  e.cambiado = nanos(d.st_ctim);
  return e;
}

bool lugar_intacto(const EstadoLugar& marcado, const EstadoLugar& ahora, bool carpeta) {
  using T = EstadoLugar::Tipo;
  if (!carpeta) return marcado == ahora;
  // A folder that was made meanwhile (by a finishing run that was stopped, or by the user) can
  // take the package's files as well; each file's own place decides.
  if (ahora.tipo == T::Carpeta) return marcado.tipo == T::Carpeta || marcado.tipo == T::Nada;
  return ahora.tipo == T::Nada && marcado.tipo == T::Nada;
}

std::string texto_estado_paquete(const EstadoPaquete& estado) {
  std::string t(kCabecera);
  t += '\n';
  t += kEstilo;
  t += escapar(estado.estilo.string());
  t += '\n';
  for (const auto& [ruta, e] : estado.lugares) {
    t += static_cast<char>(e.tipo);
    for (const std::uint64_t n : {e.dispositivo, e.nodo, e.tamano}) t += ' ' + std::to_string(n);
    t += ' ' + std::to_string(e.modificado) + ' ' + std::to_string(e.cambiado) + ' ' + escapar(ruta.string()) + '\n';
  }
  return t;
}

std::optional<EstadoPaquete> leer_estado_paquete(std::string_view texto) {
  if (texto.empty() || texto.back() != '\n') return std::nullopt;
  texto.remove_suffix(1);
  std::vector<std::string_view> lineas;
  for (std::size_t desde = 0;;) {
    const std::size_t fin = texto.find('\n', desde);
    lineas.push_back(texto.substr(desde, fin == std::string_view::npos ? std::string_view::npos : fin - desde));
    if (fin == std::string_view::npos) break;
    desde = fin + 1;
  }
  if (lineas.size() < 2 || lineas[0] != kCabecera || !lineas[1].starts_with(kEstilo)) return std::nullopt;
  const auto estilo = desescapar(lineas[1].substr(kEstilo.size()));
  if (!estilo) return std::nullopt;
  EstadoPaquete estado{*estilo, {}};
  for (std::size_t i = 2; i < lineas.size(); ++i) {
    auto lugar = leerLugar(lineas[i]);
    if (!lugar || !estado.lugares.insert(std::move(*lugar)).second) return std::nullopt;
  }
  return estado;
}

}  // namespace editor
