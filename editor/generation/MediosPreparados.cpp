#include "editor/generation/MediosPreparados.h"

#include <chrono>
#include <future>
#include <system_error>
#include <utility>

#include "editor/medios/Escritura.h"
#include "editor/medios/MediosEnEspera.h"

namespace editor {
namespace fs = std::filesystem;

MediosPreparados::MediosPreparados(fs::path carpetaMedios) : medios_(std::move(carpetaMedios)) {}

MediosPreparados::~MediosPreparados() {
  trabajos_.reset();
  if (!carpeta_.empty() && !conservar_) {
    std::error_code ignorado;
    fs::remove_all(carpeta_, ignorado);
  }
}

MedioConfirmado MediosPreparados::anadir(fs::path origen, std::string nombre, std::optional<Caja> caja, int etiqueta) {
  if (carpeta_.empty()) {
    fs::create_directories(medios_);
    const fs::path carpeta = medios_ / nombre_propio(kPrefijoPreparacion);
    fs::create_directory(carpeta);
    carpeta_ = carpeta;
    trabajos_.emplace(std::thread::hardware_concurrency());
  }
  escritos_.push_back(nombre);
  MedioConfirmado confirmado{nombre, (carpeta_.filename() / nombre).string()};
  trabajos_->encargar(
      [this, origen = std::move(origen), nombre = std::move(nombre), caja] { hacer(origen, nombre, caja); },
      etiqueta);
  return confirmado;
}

void MediosPreparados::hacer(const fs::path& origen, const std::string& nombre, std::optional<Caja> caja) const {
  // A picture (named as one) is checked from the bytes written, fitted or copied (MedioNuevo).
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

void MediosPreparados::colocar() {
  if (carpeta_.empty()) return;
  std::vector<MedioConfirmado> confirmados;
  confirmados.reserve(escritos_.size());
  for (const std::string& nombre : escritos_) confirmados.push_back({nombre, (carpeta_.filename() / nombre).string()});
  // Committed: from here on what is not placed stays staged for the next start.
  conservar_ = true;
  const fs::path carpeta = std::exchange(carpeta_, {});
  escritos_.clear();
  // Each file is journalled as its record says when it is placed. The staging folder goes once
  // every file in it is placed; a failure keeps it.
  const PasoMedios quitarCarpeta = [carpeta] {
    std::error_code ignorado;
    fs::remove_all(carpeta, ignorado);
    return true;
  };
  if (auto fallo = encargar_medios({paso_colocar(medios_, std::move(confirmados)), quitarCarpeta}))
    std::rethrow_exception(fallo);
}

}  // namespace editor
