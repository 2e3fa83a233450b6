#include "platform/ado/Vinculo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "platform/ado/CopiaAparte.h"
#include "platform/ado/Descriptores.h"
#include "platform/ado/Error.h"

namespace ado {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCabecera = 32;       // the log's header
constexpr std::size_t kCabeceraMarco = 24;  // each frame's header
constexpr int kCantOpen = 14;               // the engine's result code for a file it cannot open

std::uint32_t be32(std::string_view b, std::size_t i) {
  return (std::uint32_t(std::uint8_t(b[i])) << 24) | (std::uint32_t(std::uint8_t(b[i + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[i + 2])) << 8) | std::uint32_t(std::uint8_t(b[i + 3]));
}

std::uint32_t le32(std::string_view b, std::size_t i) {
  return (std::uint32_t(std::uint8_t(b[i + 3])) << 24) | (std::uint32_t(std::uint8_t(b[i + 2])) << 16) |
         (std::uint32_t(std::uint8_t(b[i + 1])) << 8) | std::uint32_t(std::uint8_t(b[i]));
}

// The log's running checksum over `b` (a multiple of 8 bytes), words in the order the header chose.
void sumar(std::string_view b, bool bigEndian, std::uint32_t s[2]) {
  for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
    s[0] += (bigEndian ? be32(b, i) : le32(b, i)) + s[1];
    s[1] += (bigEndian ? be32(b, i + 4) : le32(b, i + 4)) + s[0];
  }
}

std::string leer_todo(const fs::path& archivo, bool* existe = nullptr) {
  std::ifstream f(archivo, std::ios::binary);
  if (existe) *existe = static_cast<bool>(f);
  if (!f) {
    std::error_code ec;
    if (existe && !fs::exists(archivo, ec) && !ec) return {};
    throw Error("Could not read '" + archivo.string() + "'", kCantOpen, errno);
  }
  std::string r((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw Error("Could not read '" + archivo.string() + "'", kCantOpen, EIO);
  return r;
}

// A free name beside `archivo` to keep it aside: "<name>.apartado<N>".
fs::path nombre_aparte(const fs::path& archivo) {
  for (int n = 1; n < 10000; ++n) {
    fs::path p = archivo;
    p += ".apartado" + std::to_string(n);
    std::error_code ec;
    if (fs::symlink_status(p, ec).type() == fs::file_type::not_found) return p;
  }
  return {};
}

// Whether a running program's connection holds the log's index beside `base` (the engine keeps a
// shared lock on one byte of it while a connection is open): its log is the one it is writing.
bool en_uso(const fs::path& base) {
  const int fd = descriptor_para_leer(base.string() + "-shm");
  if (fd < 0) return false;
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 128;  // the engine's "dead man's switch" byte of the index
  l.l_len = 1;
  return ::fcntl(fd, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

}  // namespace

std::optional<GeneracionLog> generacion_de_cabecera(std::string_view log) {
  if (log.size() < kCabecera) return std::nullopt;
  const std::uint32_t magia = be32(log, 0);
  if ((magia & ~1u) != 0x377f0682u || be32(log, 4) != 3007000u) return std::nullopt;
  const std::uint32_t pagina = be32(log, 8);
  if (pagina < 512 || pagina > 65536 || (pagina & (pagina - 1)) != 0) return std::nullopt;
  std::uint32_t s[2] = {0, 0};
  sumar(log.substr(0, 24), magia & 1u, s);
  if (s[0] != be32(log, 24) || s[1] != be32(log, 28)) return std::nullopt;
  return GeneracionLog{be32(log, 12), be32(log, 16), be32(log, 20)};
}

std::vector<PaginaLog> paginas_confirmadas(std::string_view log) {
  std::vector<PaginaLog> confirmadas;
  const std::optional<GeneracionLog> cabecera = generacion_de_cabecera(log);
  if (!cabecera) return confirmadas;
  const GeneracionLog& g = *cabecera;
  const bool bigEndian = be32(log, 0) & 1u;
  const std::uint32_t pagina = be32(log, 8);
  std::uint32_t s[2] = {be32(log, 24), be32(log, 28)};
  const std::size_t marco = kCabeceraMarco + pagina;
  std::vector<PaginaLog> leidas;
  for (std::size_t i = kCabecera; i + marco <= log.size(); i += marco) {
    const std::string_view m = log.substr(i, marco);
    if (be32(m, 0) == 0 || be32(m, 8) != g.sal1 || be32(m, 12) != g.sal2) break;
    sumar(m.substr(0, 8), bigEndian, s);
    sumar(m.substr(kCabeceraMarco), bigEndian, s);
    if (s[0] != be32(m, 16) || s[1] != be32(m, 20)) break;
    leidas.push_back({be32(m, 0), m.substr(kCabeceraMarco)});
    if (be32(m, 4) != 0) confirmadas = leidas;  // a commit frame
  }
  return confirmadas;
}

std::optional<GeneracionLog> generacion_con_cambios(std::string_view log) {
  if (paginas_confirmadas(log).empty()) return std::nullopt;
  return generacion_de_cabecera(log);
}

std::string texto_vinculo(const Vinculo& v) {
  char linea[96];
  const int marcas = (v.cambiando ? 1 : 0) | (v.completo ? 2 : 0) | (v.nuevo ? 4 : 0);
  if (v.generacion)
    std::snprintf(linea, sizeof linea, "%016llx %08x %08x %08x %d\n", static_cast<unsigned long long>(v.huella),
                  v.generacion->secuencia, v.generacion->sal1, v.generacion->sal2, marcas);
  else
    std::snprintf(linea, sizeof linea, "%016llx - - - %d\n", static_cast<unsigned long long>(v.huella), marcas);
  return linea;
}

std::optional<Vinculo> vinculo_de_texto(std::string_view t) {
  // Fixed fields: 16 hex digits, three of 8 (or "-"), one digit of flags.
  const auto hex = [&](std::size_t desde, std::size_t largo, auto& valor) {
    if (desde + largo > t.size()) return false;
    const char* fin = t.data() + desde + largo;
    const auto r = std::from_chars(t.data() + desde, fin, valor, 16);
    return r.ec == std::errc() && r.ptr == fin;
  };
  Vinculo v;
  if (!hex(0, 16, v.huella) || t.size() < 18 || t[16] != ' ') return std::nullopt;
  std::size_t i = 17;
  if (t.substr(i, 6) == "- - - ") {
    i += 6;
  } else {
    GeneracionLog g;
    if (!hex(i, 8, g.secuencia) || !hex(i + 9, 8, g.sal1) || !hex(i + 18, 8, g.sal2)) return std::nullopt;
    if (t.size() < i + 27 || t[i + 8] != ' ' || t[i + 17] != ' ' || t[i + 26] != ' ') return std::nullopt;
    v.generacion = g;
    i += 27;
  }
  if (t.size() < i + 2 || t[i] < '0' || t[i] > '7' || t[i + 1] != '\n') return std::nullopt;
  const int marcas = t[i] - '0';
  v.cambiando = marcas & 1;
  v.completo = marcas & 2;
  v.nuevo = marcas & 4;
  return v;
}

bool log_es_de(const std::optional<Vinculo>& v, const GeneracionLog& log, std::uint64_t huella, bool aMedias) {
  if (!v) return false;
  if (v->nuevo) return v->huella == huella;
  if (!v->generacion) return false;
  const GeneracionLog& g = *v->generacion;
  if (g == log) return v->huella == huella || (v->cambiando && aMedias);
  // Begun again by the engine: the first salt counts on, the rest is new.
  return log.sal1 == g.sal1 + 1 && v->completo && !v->cambiando && v->huella == huella;
}

namespace {

constexpr std::uint64_t kFnvInicio = 0xcbf29ce484222325ull;

// 64-bit FNV-1a over `b`, on from `h`.
std::uint64_t fnv(std::string_view b, std::uint64_t h = kFnvInicio) {
  for (const char c : b) h = (h ^ std::uint8_t(c)) * 0x100000001b3ull;
  return h;
}

// Calls `f` with each block of `largo` bytes of the file in turn (the last one may be shorter),
// until it returns false; read through a descriptor that is never closed (Descriptores.h).
template <class F>
void por_bloques(const fs::path& archivo, std::size_t largo, F f) {
  const int fd = descriptor_para_leer(archivo);
  if (fd < 0) throw Error("Could not read '" + archivo.string() + "'", kCantOpen, errno);
  std::vector<char> bloque(largo);
  for (off_t desde = 0;; desde += static_cast<off_t>(largo)) {
    std::size_t n = 0;
    while (n < largo) {
      const ssize_t leidos = ::pread(fd, bloque.data() + n, largo - n, desde + static_cast<off_t>(n));
      if (leidos < 0 && errno == EINTR) continue;
      if (leidos < 0) throw Error("Could not read '" + archivo.string() + "'", kCantOpen, errno);
      if (leidos == 0) break;
      n += static_cast<std::size_t>(leidos);
    }
    if (n == 0 || !f(std::string_view(bloque.data(), n)) || n < largo) return;
  }
}

}  // namespace

std::uint64_t huella_archivo(const fs::path& archivo) {
  // FNV-1a over the bytes, then the length.
  std::uint64_t h = kFnvInicio;
  std::uint64_t largo = 0;
  por_bloques(archivo, 1 << 16, [&](std::string_view b) {
    h = fnv(b, h);
    largo += b.size();
    return true;
  });
  return (h ^ largo) * 0x100000001b3ull;
}

std::vector<std::uint64_t> huellas_paginas(const fs::path& archivo, std::size_t pagina) {
  std::vector<std::uint64_t> r;
  por_bloques(archivo, pagina, [&](std::string_view b) {
    r.push_back(fnv(b));
    return true;
  });
  return r;
}

bool a_medias(const fs::path& archivo, const std::vector<std::uint64_t>& antes, std::string_view log) {
  const std::vector<PaginaLog> paginas = paginas_confirmadas(log);
  if (paginas.empty()) return false;
  // The committed images of each page: a checkpoint writes the last one it may (another editor's
  // later commit may have added a newer one meanwhile).
  std::unordered_multimap<std::uint32_t, std::string_view> imagenes;
  for (const PaginaLog& p : paginas) imagenes.emplace(p.numero, p.bytes);
  const std::size_t largo = paginas.front().bytes.size();
  std::uint32_t numero = 0;
  bool bien = true;
  por_bloques(archivo, largo, [&](std::string_view b) {
    ++numero;
    const bool comoEra = numero <= antes.size() && fnv(b) == antes[numero - 1];
    // A checkpoint may first grow the file: beyond its former end, pages it did not reach are zeros.
    const bool nueva = numero > antes.size() && b.find_first_not_of('\0') == std::string_view::npos;
    bool escrita = false;
    for (auto [i, fin] = imagenes.equal_range(numero); i != fin && !escrita; ++i) escrita = i->second == b;
    bien = b.size() == largo && (comoEra || nueva || escrita);
    return bien;
  });
  return bien;
}

fs::path archivo_log(const fs::path& base) { return fs::path(base.string() + "-wal"); }
fs::path archivo_vinculo(const fs::path& base) { return fs::path(base.string() + "-vinculo"); }

std::optional<GeneracionLog> log_con_cambios(const fs::path& base) {
  bool existe = false;
  const std::string log = leer_todo(archivo_log(base), &existe);
  return existe ? generacion_con_cambios(log) : std::nullopt;
}

std::optional<GeneracionLog> generacion_log(const fs::path& base) {
  std::ifstream f(archivo_log(base), std::ios::binary);
  std::string cabecera(kCabecera, '\0');
  if (!f.read(cabecera.data(), static_cast<std::streamsize>(kCabecera))) return std::nullopt;
  return generacion_de_cabecera(cabecera);
}

fs::path archivo_paginas(const fs::path& base) { return fs::path(base.string() + "-paginas"); }

void escribir_paginas(const fs::path& base, const std::vector<std::uint64_t>& paginas) {
  std::string t;
  for (const std::uint64_t h : paginas)
    for (int i = 0; i < 8; ++i) t += static_cast<char>((h >> (8 * i)) & 0xff);
  // Written whole under another name, then renamed: a kill leaves the former list or this one.
  const fs::path archivo = archivo_paginas(base);
  const fs::path temporal = archivo.string() + ".tmp";
  {
    std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
    f.write(t.data(), static_cast<std::streamsize>(t.size()));
    if (!f.flush()) throw Error("Could not write '" + temporal.string() + "'", kCantOpen, errno ? errno : EIO);
  }
  std::error_code ec;
  fs::rename(temporal, archivo, ec);
  if (ec) throw Error("Could not write '" + archivo.string() + "'", kCantOpen, ec.value());
}

std::vector<std::uint64_t> leer_paginas(const fs::path& base) {
  bool existe = false;
  const std::string t = leer_todo(archivo_paginas(base), &existe);
  std::vector<std::uint64_t> r;
  if (t.size() % 8 != 0) return r;
  for (std::size_t i = 0; i < t.size(); i += 8) {
    std::uint64_t h = 0;
    for (int j = 7; j >= 0; --j) h = (h << 8) | std::uint8_t(t[i + static_cast<std::size_t>(j)]);
    r.push_back(h);
  }
  return r;
}

std::optional<Vinculo> leer_vinculo(const fs::path& base) {
  bool existe = false;
  const std::string t = leer_todo(archivo_vinculo(base), &existe);
  return existe ? vinculo_de_texto(t) : std::nullopt;
}

void escribir_vinculo(const fs::path& base, const Vinculo& v) {
  const std::string t = texto_vinculo(v);
  const fs::path archivo = archivo_vinculo(base);
  const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throw Error("Could not write '" + archivo.string() + "'", kCantOpen, errno);
  const ssize_t n = ::pwrite(fd, t.data(), t.size(), 0);
  const int causa = errno;
  // Every record has one length: nothing of an older one stays after it.
  const bool bien = n == static_cast<ssize_t>(t.size()) && ::ftruncate(fd, static_cast<off_t>(t.size())) == 0;
  ::close(fd);
  if (!bien) throw Error("Could not write '" + archivo.string() + "'", kCantOpen, n < 0 ? causa : EIO);
}

TurnoVinculo::TurnoVinculo(const fs::path& base)
    : fd_(::open(archivo_vinculo(base).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666)) {
  if (fd_ < 0) fd_ = ::open(archivo_vinculo(base).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A lock of the open file itself, apart from the engine's locks of byte ranges.
  while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

TurnoVinculo::~TurnoVinculo() {
  if (fd_ >= 0) ::close(fd_);
}

void comprobar_log(const fs::path& base, bool registrar) {
  const TurnoVinculo turno(base);
  if (en_uso(base)) return;
  bool hayLog = false;
  const std::string bytesLog = leer_todo(archivo_log(base), &hayLog);
  const std::optional<GeneracionLog> log = generacion_con_cambios(bytesLog);
  const std::uint64_t huella = huella_archivo(base);
  const std::optional<Vinculo> v = leer_vinculo(base);
  // A file other than the recorded one under a checkpoint that was under way: its own only when it
  // is the recorded file with some pages of the log written over it.
  const bool aMedias = log && v && v->cambiando && v->generacion == log && v->huella != huella &&
                       a_medias(base, leer_paginas(base), bytesLog);
  if (!log || log_es_de(v, *log, huella, aMedias)) {
    // The log is about to be applied: the file and the log as they are go aside first, or the
    // opening is refused. A file that cannot be written is read through its log, never changed.
    if (log && ::access(base.c_str(), W_OK) == 0) copiar_aparte(base);
    try {
      if (registrar) escribir_vinculo(base, {huella, log});
    } catch (const Error&) {
      // A file that can only be read: nothing will be written over it either.
    }
    return;
  }
  const fs::path wal = archivo_log(base);
  const fs::path apartado = nombre_aparte(wal);
  std::error_code ec;
  if (!apartado.empty()) fs::rename(wal, apartado, ec);
  // Where it cannot be moved (a file system that cannot be written), it stays where it is.
  if (apartado.empty() || ec) throw LogAjeno(base, wal, {});
  // The log's index goes with it: another log's index says nothing of this file.
  const fs::path indice = base.string() + "-shm";
  if (fs::exists(indice, ec)) {
    fs::path indiceAparte = apartado;
    indiceAparte += "-shm";
    fs::rename(indice, indiceAparte, ec);
  }
  throw LogAjeno(base, wal, apartado);
}

namespace {

// The record as it stands, or one made now for a file that has none.
Vinculo vinculo_actual(const fs::path& base) {
  if (std::optional<Vinculo> v = leer_vinculo(base)) return *v;
  return {huella_archivo(base), std::nullopt};
}

// Records that a checkpoint of the log beside `base` begins (`v`, cambiando): first the digest of
// each page of the file as it is, by which a start tells the file the checkpoint was writing.
void marcar_cambio(const fs::path& base, const Vinculo& v) {
  std::ifstream f(archivo_log(base), std::ios::binary);
  std::string cabecera(kCabecera, '\0');
  if (f.read(cabecera.data(), static_cast<std::streamsize>(kCabecera)) && generacion_de_cabecera(cabecera))
    escribir_paginas(base, huellas_paginas(base, be32(cabecera, 8)));
  escribir_vinculo(base, v);
}

}  // namespace

void antes_de_confirmar(const fs::path& base) {
  // Without a log the commit writes the file itself (a rollback journal): there is nothing to bind.
  std::error_code ec;
  if (!fs::exists(archivo_log(base), ec)) return;
  const TurnoVinculo turno(base);
  const std::optional<Vinculo> v = leer_vinculo(base);
  if (v && v->generacion && v->generacion == generacion_log(base)) return;
  // The log's header is not the recorded one: this commit may begin a new log over the file as it
  // is now.
  escribir_vinculo(base, {huella_archivo(base), v ? v->generacion : std::nullopt, false, false, true});
}

void tras_confirmar(const fs::path& base, sqlite3* db, int marcos) {
  // Just after a commit: the log's header names the generation that holds it.
  const TurnoVinculo turno(base);
  const std::optional<GeneracionLog> log = generacion_log(base);
  if (!log) return;
  Vinculo v = vinculo_actual(base);
  if (v.generacion != log || v.nuevo || v.cambiando) {
    // The file is as it was before the commit (told then when it began a log); else as it is.
    v = {v.nuevo ? v.huella : huella_archivo(base), log};
    escribir_vinculo(base, v);
  }
  // As the engine does by itself: the changes go into the file once the log holds 1000 pages.
  if (marcos < 1000) return;
  v.cambiando = true;
  marcar_cambio(base, v);
  int enLog = -1, movidos = -2;
  sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &enLog, &movidos);
  escribir_vinculo(base, {huella_archivo(base), log, false, enLog == movidos});
}

std::optional<GeneracionLog> antes_de_cerrar(const fs::path& base) {
  const std::optional<GeneracionLog> log = log_con_cambios(base);
  if (!log) return std::nullopt;
  Vinculo v = vinculo_actual(base);
  v.generacion = log;
  v.cambiando = true;
  v.nuevo = false;
  marcar_cambio(base, v);
  return log;
}

void tras_cerrar(const fs::path& base, const std::optional<GeneracionLog>& log) {
  if (log) escribir_vinculo(base, {huella_archivo(base), log_con_cambios(base)});
}

}  // namespace ado
