/*
 * Builds a new encrypted database from a schema script, and reads the database password from an
 * INI file. crearBase runs the whole script on a side file inside one transaction and renames that
 * file into place only after the commit, so a run that fails leaves no destination file behind.
 */
#include "tools/crear_base/CreadorBase.h"

#include <QSettings>
#include <QString>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/ado/Conexion.h"

namespace herramientas {

Resultado crearBase(const std::filesystem::path& esquema, const std::filesystem::path& destino,
                    const std::string& clave) {
  if (std::filesystem::exists(destino)) return Resultado::YaExistia;
  std::ifstream archivo(esquema);
  if (!archivo) throw std::runtime_error("Cannot read the schema " + esquema.string());
  std::stringstream texto;
  texto << archivo.rdbuf();

  std::filesystem::create_directories(destino.parent_path());
  auto nueva = destino;
  // For example, "datos/datos.mdb" is built as "datos/datos.mdb.nueva"; the next line clears any
  // such file that an interrupted run left.
  nueva += ".nueva";
  std::filesystem::remove(nueva);
  try {
    ado::Conexion conexion;
    conexion.abrir(nueva, clave, ado::Conexion::Modo::Crear);
    ado::Transaccion t(conexion);
    conexion.ejecutarGuion(texto.str());
    t.confirmar();
  } catch (...) {
    std::filesystem::remove(nueva);
    throw;
  }
  // The rename comes after the try block, so the connection is already closed when the finished
  // file moves into place.
  std::filesystem::rename(nueva, destino);
  return Resultado::Creada;
}

std::string leerClave(const std::filesystem::path& configuracion) {
  QSettings ajustes(QString::fromStdString(configuracion.string()), QSettings::IniFormat);
  // A missing key gives an invalid QVariant, which converts to an empty string.
  return ajustes.value("baseDatos/clave").toString().toStdString();
}

}  // namespace herramientas
