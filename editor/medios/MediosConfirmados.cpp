#include "editor/medios/MediosConfirmados.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "editor/medios/Escritura.h"
#include "editor/medios/MediosNombrados.h"
#include "editor/medios/MediosPorQuitar.h"
#include "editor/generation/DiarioMedios.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/MediosPreparados.h"
#include "platform/ado/Conexion.h"
#include "platform/ado/Error.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// A file name that stays in its folder: no separator, not hidden, not "." or "..".
bool nombreLlano(const std::string& nombre) {
  return !nombre.empty() && nombre.size() <= 255 && nombre.front() != '.' &&
         nombre.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The system's name the prepared file of a record is known by (its own, or its import staging
// folder's), when the record is one the editor writes.
std::optional<NombrePropio> duenoDe(const MedioConfirmado& m) {
  if (!nombreLlano(m.archivo)) return std::nullopt;
  const std::size_t barra = m.preparado.find('/');
  const NombrePropio n = clasificar_nombre(m.preparado.substr(0, barra));
  if (barra == std::string::npos) {
    if (n.clase == NombrePropio::Clase::Preparado) return n;
  } else if (n.clase == NombrePropio::Clase::Carpeta && n.prefijo == kPrefijoPreparacion &&
             m.preparado.substr(barra + 1) == m.archivo) {
    return n;
  }
  return std::nullopt;
}

std::vector<MedioConfirmado> leer(ado::Conexion& conexion) {
  std::vector<MedioConfirmado> r;
  ado::Sentencia s(conexion,
                   "SELECT Tarchivo, Tpreparado, Nidentidad, Tcontenido, Ndiario FROM mediosConfirmados ORDER BY "
                   "Tarchivo");
  while (s.paso()) {
    r.push_back({std::string(s.texto(0)), std::string(s.texto(1))});
    if (!s.esNulo(2)) r.back().identidad = static_cast<std::uint64_t>(s.entero(2));
    if (!s.esNulo(3)) r.back().contenido = std::string(s.texto(3));
    if (!s.esNulo(4)) r.back().diario = s.entero(4);
  }
  return r;
}

// The "PUT" lines of the files placed, in the transaction that places them: the names whose line
// failed.
std::vector<QString> anotarColocados(ado::Conexion& conexion, const std::vector<MedioConfirmado>& colocados) {
  std::vector<QString> fallidos;
  for (const MedioConfirmado& m : colocados) {
    if (!m.diario) continue;
    const QString nombre = QString::fromStdString(m.archivo);
    if (!anotar_en_transaccion(conexion, *m.diario, QStringLiteral("PUT"), nombre)) fallidos.push_back(nombre);
  }
  return fallidos;
}

void borrar(ado::Conexion& conexion, const std::vector<MedioConfirmado>& hechos,
            const std::function<void()>& mientras = {}) {
  if (hechos.empty()) return;
  ado::Sentencia s(conexion, "DELETE FROM mediosConfirmados WHERE Tarchivo = ? AND Tpreparado = ?",
                   {ado::Valor(std::string()), ado::Valor(std::string())});
  std::size_t hechas = 0;
  for (const MedioConfirmado& m : hechos) {
    if (mientras && ++hechas % 256 == 0) mientras();
    s.reiniciar({ado::Valor(m.archivo), ado::Valor(m.preparado)});
    s.paso();
  }
}

// Whether the prepared file can be moved: a file itself, in a folder itself.
bool preparadoReal(const fs::path& medios, const MedioConfirmado& m) {
  const fs::path ruta = medios / m.preparado;
  return archivo_real(ruta) && (ruta.parent_path() == medios || carpeta_real(ruta.parent_path()));
}

// Whether the file of the final name is the recorded one, placed by a run killed before its
// record went: the same bytes. A record of an earlier version holds the file's number on its disk
// instead; one of an import holds neither, and a file of that name is taken as placed; a save's
// record with neither tells nothing about the file, which is not taken for it.
bool colocadoAntes(const fs::path& medios, const MedioConfirmado& m) {
  const fs::path final = medios / m.archivo;
  if (!archivo_real(final)) return false;
  if (!m.contenido.empty()) return contenido_archivo(final) == m.contenido;
  if (m.identidad) return identidad_archivo(final) == m.identidad;
  return m.preparado.find('/') != std::string::npos;
}

// Whether a record of a save carries nothing that tells its file: written by an earlier version,
// with no digest (at most the file's number on a disk, which a copy of the folder changes).
bool sinHuella(const MedioConfirmado& m) {
  return m.contenido.empty() && m.preparado.find('/') == std::string::npos;
}

MedioSinColocar sinColocar(ado::Conexion& conexion, MedioSinColocar::Causa causa, const fs::path& medios,
                           const MedioConfirmado& m, std::error_code error) {
  MedioSinColocar r{causa, m.archivo, false, error};
  if (causa == MedioSinColocar::Causa::NombreAjeno) return r;
  r.hayArchivo = archivo_real(medios / m.archivo);
  try {
    r.hayFila = fila_nombra(conexion, medios / m.archivo);
  } catch (const std::exception&) {
    // Unreadable rows: no row is named.
  }
  return r;
}

// Places the recorded files of runs that are over that a row names, under the write lock, with
// their journal lines: what it could not place.
std::vector<MedioSinColocar> colocarAbandonados(ado::Conexion& conexion, const fs::path& medios,
                                                ado::Transaccion::Modo modo) {
  using Causa = MedioSinColocar::Causa;
  ado::Transaccion transaccion(conexion, modo);
  std::vector<MedioSinColocar> r;
  std::vector<MedioConfirmado> hechos;
  std::vector<MedioConfirmado> colocados;
  bool renombrados = false;
  for (const MedioConfirmado& m : leer(conexion)) {
    const auto dueno = duenoDe(m);
    if (!dueno) {
      // Names nothing the editor writes: there is nothing to place, and nothing is touched.
      hechos.push_back(m);
      r.push_back(sinColocar(conexion, Causa::NombreAjeno, medios, m, {}));
      continue;
    }
    if (!abandonado(*dueno)) continue;  // a running save's
    const bool nombrado = fila_nombra(conexion, medios / m.archivo);
    if (!preparadoReal(medios, m)) {
      hechos.push_back(m);
      // The row that named it was deleted or names another file since: whatever became of the
      // file, nothing of it is owed.
      if (!nombrado) continue;
      if (colocadoAntes(medios, m)) {
        // Placed by a run killed before its transaction was stored: its journal line is written now.
        colocados.push_back(m);
      } else if (sinHuella(m) && archivo_real(medios / m.archivo)) {
        r.push_back(sinColocar(conexion, Causa::PreparadoIncierto, medios, m, {}));
      } else {
        r.push_back(sinColocar(conexion, Causa::PreparadoPerdido, medios, m,
                               std::make_error_code(std::errc::no_such_file_or_directory)));
      }
      continue;
    }
    std::error_code e;
    if (!nombrado) {
      // The row that named it was deleted or names another file since: nothing is placed.
      fs::remove(medios / m.preparado, e);
      hechos.push_back(m);
      continue;
    }
    fs::rename(medios / m.preparado, medios / m.archivo, e);
    if (e) {
      r.push_back(sinColocar(conexion, Causa::NoColocado, medios, m, e));
      continue;
    }
    renombrados = true;
    hechos.push_back(m);
    colocados.push_back(m);
  }
  // The names reach the disk before the records that stand for them go. A record whose journal
  // line could not be written stays, and a later start writes it (the file counts as placed).
  if (renombrados) volcar_carpeta(medios);
  const std::vector<QString> sinDiario = anotarColocados(conexion, colocados);
  std::erase_if(hechos, [&](const MedioConfirmado& m) {
    return std::find(sinDiario.begin(), sinDiario.end(), QString::fromStdString(m.archivo)) != sinDiario.end();
  });
  borrar(conexion, hechos);
  transaccion.confirmar();
  return r;
}

// Removes, under the write lock, the files whose removal a commit recorded and that no row names.
// One that cannot go keeps its record for a later start.
void quitarDebidos(ado::Conexion& conexion, const fs::path& medios, ado::Transaccion::Modo modo) {
  ado::Transaccion transaccion(conexion, modo);
  std::exception_ptr fallo;
  quitar_debidos(conexion, por_quitar_en(conexion, medios), fallo, true);
  transaccion.confirmar();
}

std::set<std::string> preparadosNombrados(ado::Conexion& conexion) {
  std::set<std::string> r;
  for (const MedioConfirmado& m : leer(conexion)) r.insert(m.preparado);
  return r;
}

// The prepared files and import staging folders of runs that are over.
std::vector<fs::directory_entry> abandonadosEn(const fs::path& medios) {
  std::vector<fs::directory_entry> r;
  std::error_code e;
  for (fs::directory_iterator it(medios, e), fin; !e && it != fin; it.increment(e)) {
    const NombrePropio n = clasificar_nombre(it->path().filename().string());
    if (!abandonado(n)) continue;
    const fs::file_status estado = it->symlink_status(e);
    if (e) break;
    if ((n.clase == NombrePropio::Clase::Preparado && fs::is_regular_file(estado)) ||
        (n.clase == NombrePropio::Clase::Carpeta && n.prefijo == kPrefijoPreparacion && fs::is_directory(estado)))
      r.push_back(*it);
  }
  return r;
}

// Removes the prepared files and import staging folders of runs that are over that no record
// names, the records read under the write lock: a save committed after the folder was listed
// (by a run killed right after) keeps its file.
void quitarSinRegistro(ado::Conexion& conexion, const fs::path& medios, ado::Transaccion::Modo modo) {
  const std::vector<fs::directory_entry> candidatos = abandonadosEn(medios);
  if (candidatos.empty()) return;
  ado::Transaccion transaccion(conexion, modo);
  const std::set<std::string> nombrados = preparadosNombrados(conexion);
  const auto nombraDentro = [&](const std::string& carpeta) {
    const auto it = nombrados.lower_bound(carpeta + "/");
    return it != nombrados.end() && it->compare(0, carpeta.size() + 1, carpeta + "/") == 0;
  };
  for (const fs::directory_entry& c : candidatos) {
    const std::string nombre = c.path().filename().string();
    std::error_code ignorado;
    if (clasificar_nombre(nombre).clase == NombrePropio::Clase::Preparado) {
      if (!nombrados.count(nombre)) fs::remove(c.path(), ignorado);
    } else if (!nombraDentro(nombre)) {
      fs::remove_all(c.path(), ignorado);  // a link inside is removed itself, never followed
    }
  }
  transaccion.confirmar();
}

// The media folder is not there: told when it is a link (its disk not mounted, say) or when
// recorded files wait for it.
std::vector<MedioSinColocar> sinCarpeta(ado::Conexion& conexion, const fs::path& medios, std::error_code e) {
  std::error_code ignorado;
  bool esperan = false;
  try {
    ado::Sentencia s(conexion, "SELECT 1 FROM mediosConfirmados LIMIT 1");
    esperan = s.paso();
  } catch (const std::exception&) {
    // Unreadable records: the link alone decides.
  }
  if (!esperan && !fs::is_symlink(fs::symlink_status(medios, ignorado))) return {};
  if (!e) e = fs::exists(medios, ignorado) ? std::make_error_code(std::errc::not_a_directory)
                                           : std::make_error_code(std::errc::no_such_file_or_directory);
  return {{MedioSinColocar::Causa::CarpetaNoDisponible, std::string(), false, e}};
}

bool esBloqueo(const std::exception& e) {
  const auto* error = dynamic_cast<const ado::Error*>(&e);
  return error && error->bloqueo();
}

}  // namespace

std::optional<std::string> contenido_archivo(const fs::path& archivo) {
  const int fd = ::open(archivo.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  QCryptographicHash digesto(QCryptographicHash::Sha256);
  std::string bloque(1 << 16, '\0');
  bool bien = true;
  for (;;) {
    const ssize_t n = ::read(fd, bloque.data(), bloque.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      bien = n == 0;
      break;
    }
    digesto.addData(QByteArrayView(bloque.data(), n));
  }
  ::close(fd);
  if (!bien) return std::nullopt;
  return digesto.result().toHex().toStdString();
}

std::optional<std::uint64_t> identidad_archivo(const fs::path& archivo) {
  struct stat datos {};
  if (::lstat(archivo.c_str(), &datos) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(datos.st_ino);
}

void crear_tabla_confirmados(ado::Conexion& conexion) {
  conexion.ejecutarGuion(
      "CREATE TABLE IF NOT EXISTS mediosConfirmados (Tarchivo TEXT PRIMARY KEY NOT NULL CHECK (length(Tarchivo) <= 255), "
      "Tpreparado TEXT NOT NULL CHECK (length(Tpreparado) <= 255), Nidentidad INTEGER);");
  // The table of a version that did not record the prepared file's number, digest or journal gets
  // the columns.
  bool identidad = false;
  bool contenido = false;
  bool diario = false;
  {
    ado::Sentencia columnas(conexion, "PRAGMA table_info(mediosConfirmados)");
    while (columnas.paso()) {
      identidad = identidad || columnas.texto(1) == "Nidentidad";
      contenido = contenido || columnas.texto(1) == "Tcontenido";
      diario = diario || columnas.texto(1) == "Ndiario";
    }
  }
  if (!identidad) conexion.ejecutarGuion("ALTER TABLE mediosConfirmados ADD COLUMN Nidentidad INTEGER;");
  if (!contenido)
    conexion.ejecutarGuion(
        "ALTER TABLE mediosConfirmados ADD COLUMN Tcontenido TEXT CHECK (length(Tcontenido) <= 255);");
  if (!diario) conexion.ejecutarGuion("ALTER TABLE mediosConfirmados ADD COLUMN Ndiario INTEGER;");
  crear_tabla_por_quitar(conexion);
}

void anotar_confirmado(ado::Conexion& conexion, const MedioConfirmado& medio) {
  const ado::Valor identidad =
      medio.identidad ? ado::Valor(static_cast<std::int64_t>(*medio.identidad)) : ado::Valor::nulo();
  const ado::Valor contenido = medio.contenido.empty() ? ado::Valor::nulo() : ado::Valor(medio.contenido);
  const ado::Valor diario = medio.diario ? ado::Valor(*medio.diario) : ado::Valor::nulo();
  conexion.ejecutar(
      "INSERT OR REPLACE INTO mediosConfirmados (Tarchivo, Tpreparado, Nidentidad, Tcontenido, Ndiario) VALUES (?, ?, "
      "?, ?, ?)",
      {ado::Valor(medio.archivo), ado::Valor(medio.preparado), identidad, contenido, diario});
}

Colocados colocar_bajo_bloqueo(ado::Conexion& conexion, const fs::path& medios,
                               const std::vector<MedioConfirmado>& confirmados, const std::function<void()>& mientras) {
  Colocados r;
  bool renombrados = false;
  {
    ado::Sentencia vigente(conexion, "SELECT Tpreparado, Ndiario FROM mediosConfirmados WHERE Tarchivo = ?",
                           {ado::Valor(std::string())});
    std::size_t vistos = 0;
    for (const MedioConfirmado& m : confirmados) {
      if (mientras && ++vistos % 256 == 0) mientras();
      vigente.reiniciar({ado::Valor(m.archivo)});
      const bool enPie = vigente.paso() && vigente.texto(0) == m.preparado;
      MedioConfirmado actual = m;
      actual.diario = enPie && !vigente.esNulo(1) ? std::optional<std::int64_t>(vigente.entero(1)) : std::nullopt;
      std::error_code e;
      if (!enPie) {
        // A save of this name committed later: its file is the one to keep.
        fs::remove(medios / m.preparado, e);
        continue;
      }
      if (!fila_nombra(conexion, medios / m.archivo)) {
        // The row that named it was deleted or names another file since: the file is nobody's.
        fs::remove(medios / m.preparado, e);
        r.descartados.push_back(actual);
        continue;
      }
      fs::rename(medios / m.preparado, medios / m.archivo, e);
      // The prepared file is this run's own: gone while its record stands, it was renamed by a
      // try whose transaction was lost (a save's known by its bytes, an import's by its name).
      if (e && !fs::exists(fs::symlink_status(medios / m.preparado)) && colocadoAntes(medios, m))
        e.clear();
      else if (!e)
        renombrados = true;
      if (e) {
        if (!r.fallo) r.fallo.emplace("The file cannot be written", medios / m.archivo, e);
        continue;
      }
      r.hechos.push_back(actual);
    }
  }
  if (renombrados) volcar_carpeta(medios);
  r.sinDiario = anotarColocados(conexion, r.hechos);
  borrar(conexion, r.hechos, mientras);
  borrar(conexion, r.descartados, mientras);
  return r;
}

void colocar_confirmados(ado::Conexion& conexion, const fs::path& medios, const std::vector<MedioConfirmado>& confirmados,
                         const std::function<void()>& mientras) {
  if (confirmados.empty()) return;
  // Under the write lock no other save commits between the look at a record and the rename.
  ado::Transaccion transaccion(conexion, ado::Transaccion::Modo::Inmediata);
  const Colocados r = colocar_bajo_bloqueo(conexion, medios, confirmados, mientras);
  transaccion.confirmar();
  if (r.fallo) throw *r.fallo;
}

fs::path archivo_a_mostrar(ado::Conexion& conexion, const fs::path& archivo) {
  try {
    ado::Sentencia s(conexion, "SELECT Tpreparado FROM mediosConfirmados WHERE Tarchivo = ?",
                     {ado::Valor(archivo.filename().string())});
    if (!s.paso()) return archivo;
    const MedioConfirmado m{archivo.filename().string(), std::string(s.texto(0))};
    if (duenoDe(m) && preparadoReal(archivo.parent_path(), m)) return archivo.parent_path() / m.preparado;
  } catch (const std::exception&) {
    // Unreadable records: the file of the name is what there is.
  }
  return archivo;
}

Recuperacion recuperar_confirmados(ado::Conexion& conexion, const fs::path& medios, bool esperar) {
  try {
    crear_tabla_confirmados(conexion);
  } catch (const std::exception&) {
    // A database that cannot be written: what it records is read all the same.
  }
  // A media folder that is not there (a disk not mounted behind a link) keeps its records.
  std::error_code e;
  if (!fs::is_directory(medios, e)) return {sinCarpeta(conexion, medios, e)};
  const auto modo = esperar ? ado::Transaccion::Modo::Inmediata : ado::Transaccion::Modo::SinEsperar;
  Recuperacion r;
  // Each step stands alone: what the lock or a failure keeps from one, a later run does.
  const auto paso = [&](const std::function<void()>& hacer) {
    try {
      hacer();
    } catch (const std::exception& fallo) {
      r.bloqueada = r.bloqueada || esBloqueo(fallo);
    }
  };
  paso([&] { r.sinColocar = colocarAbandonados(conexion, medios, modo); });
  paso([&] { quitarDebidos(conexion, medios, modo); });
  paso([&] { quitarSinRegistro(conexion, medios, modo); });
  return r;
}

}  // namespace editor
