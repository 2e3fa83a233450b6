#include "editor/generation/MediosPreparados.h"

#include <chrono>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>

#include "editor/Escritura.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// Where each media prefix's row keeps the number and the extension.
struct Dueno {
  const char* prefijo;
  const char* consulta;
};
constexpr Dueno kDuenos[] = {
    {kArticulo, "SELECT 1 FROM articulos WHERE Narticul = ? AND Tfoto = ?"},
    {kContenido, "SELECT 1 FROM contenidoSecciones WHERE Nconteni = ? AND Timagen = ?"},
    {kPortada, "SELECT 1 FROM datosCatalogo WHERE Ncatalog = ? AND Timagen = ?"},
    {kLogoImpresion, "SELECT 1 FROM datosEmpresa WHERE Nempresa = ? AND Tlogo = ?"},
    {kLogo, "SELECT 1 FROM datosEmpresa WHERE Nempresa = ? AND Tlogo = ?"},
    {kDocumento, "SELECT 1 FROM documentos WHERE Ndocumen = ? AND Textensi = ?"},
};

}  // namespace

bool fila_nombra_medio(ado::Conexion& conexion, const std::string& nombre) {
  for (const Dueno& d : kDuenos) {
    const std::size_t largo = std::strlen(d.prefijo);
    if (nombre.compare(0, largo, d.prefijo) != 0) continue;
    const std::size_t punto = nombre.find('.', largo);
    if (punto == std::string::npos || punto == largo || punto - largo > 10) return false;
    std::int64_t numero = 0;
    for (std::size_t i = largo; i < punto; ++i) {
      if (nombre[i] < '0' || nombre[i] > '9') return false;
      numero = numero * 10 + (nombre[i] - '0');
    }
    ado::Recordset rs;
    rs.abrir(d.consulta, conexion, {ado::Valor(numero), ado::Valor(nombre.substr(punto + 1))});
    return !rs.eof();
  }
  return false;
}

void recuperar_medios_preparados(ado::Conexion& conexion, const fs::path& carpetaMedios, const fs::path& preparada) {
  std::error_code e;
  bool quedan = false;
  for (fs::directory_iterator it(preparada, e), fin; !e && it != fin; it.increment(e)) {
    const std::string nombre = it->path().filename().string();
    // A file still under a temporary name was being written when the run stopped.
    const bool completo = fs::is_regular_file(it->symlink_status(e)) &&
                          clasificar_nombre(nombre).clase == NombrePropio::Clase::Ajeno;
    if (!completo) continue;
    try {
      if (!fila_nombra_medio(conexion, nombre)) continue;
    } catch (const std::exception&) {
      // Without the answer nothing is thrown away.
      return;
    }
    std::error_code movido;
    fs::rename(it->path(), carpetaMedios / nombre, movido);
    quedan = quedan || static_cast<bool>(movido);
  }
  // The placed files keep their names before the folder that held them goes.
  try {
    volcar_carpeta(carpetaMedios);
  } catch (const std::exception&) {
    quedan = true;
  }
  if (!e && !quedan) fs::remove_all(preparada, e);
}

MediosPreparados::MediosPreparados(fs::path carpetaMedios) : medios_(std::move(carpetaMedios)) {}

MediosPreparados::~MediosPreparados() {
  trabajos_.reset();
  if (!carpeta_.empty() && !conservar_) {
    std::error_code ignorado;
    fs::remove_all(carpeta_, ignorado);
  }
}

void MediosPreparados::anadir(fs::path origen, std::string nombre, std::optional<Caja> caja, int etiqueta) {
  if (carpeta_.empty()) {
    fs::create_directories(medios_);
    const fs::path carpeta = medios_ / nombre_propio(kPrefijoPreparacion);
    fs::create_directory(carpeta);
    carpeta_ = carpeta;
    trabajos_.emplace(std::thread::hardware_concurrency());
  }
  escritos_.push_back(nombre);
  trabajos_->encargar([this, origen = std::move(origen), nombre = std::move(nombre), caja] { hacer(origen, nombre, caja); },
                      etiqueta);
}

void MediosPreparados::hacer(const fs::path& origen, const std::string& nombre, std::optional<Caja> caja) const {
  try {
    // Its name in the staging folder is flushed with the files, by esperar().
    MedioNuevo medio(origen, carpeta_ / nombre, caja, false);
    medio.colocar(false);
  } catch (const fs::filesystem_error& error) {
    // Named by its final name: the staging folder is nothing the user knows.
    if (error.path1().parent_path() == carpeta_)
      throw fs::filesystem_error("The file cannot be written", medios_ / nombre, error.code());
    throw;
  }
}

std::vector<MediosPreparados::Fallo> MediosPreparados::esperar(const std::function<void()>& mientras) {
  std::vector<Fallo> fallos = trabajos_ ? trabajos_->esperar(mientras) : std::vector<Fallo>{};
  // Every file is on the disk before any of them can take its final name; the caller goes on
  // meanwhile.
  if (fallos.empty() && !carpeta_.empty()) {
    auto volcado = std::async(std::launch::async, [this] {
      std::vector<fs::path> archivos;
      archivos.reserve(escritos_.size());
      for (const std::string& nombre : escritos_) archivos.push_back(carpeta_ / nombre);
      volcar_archivos(archivos);
      // And their names there: the next start places them once their rows are stored.
      volcar_carpeta(carpeta_);
    });
    while (volcado.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready)
      if (mientras) mientras();
    try {
      volcado.get();
    } catch (const std::exception& error) {
      fallos.push_back({-1, error.what(), std::current_exception()});
    }
  }
  return fallos;
}

void MediosPreparados::colocar(const std::function<void()>& mientras) {
  if (carpeta_.empty()) return;
  std::optional<fs::filesystem_error> fallo;
  std::size_t hechos = 0;
  for (const std::string& nombre : escritos_) {
    std::error_code e;
    fs::rename(carpeta_ / nombre, medios_ / nombre, e);
    if (e && !fallo) fallo.emplace("The file cannot be written", medios_ / nombre, e);
    if (mientras && ++hechos % 256 == 0) mientras();
  }
  // The renames reach the disk before the staging folder goes.
  try {
    volcar_carpeta(medios_);
  } catch (const fs::filesystem_error& error) {
    if (!fallo) fallo.emplace(error);
  }
  if (fallo) {
    conservar_ = true;
    throw *fallo;
  }
  std::error_code ignorado;
  fs::remove_all(carpeta_, ignorado);
  carpeta_.clear();
  escritos_.clear();
}

}  // namespace editor
