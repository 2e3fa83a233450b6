#include "editor/generation/PaquetePreparado.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "editor/Escritura.h"
#include "editor/generation/Archivos.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void lanzar(const fs::path& ruta, std::errc codigo) {
  throw fs::filesystem_error("The style cannot be placed", ruta, std::make_error_code(codigo));
}

struct Contenido {
  std::vector<fs::path> carpetas, archivos;  // relative; a folder before what it holds
};

// What a staging folder holds, read whole before anything is moved out of it.
Contenido contenidoDe(const fs::path& preparada) {
  Contenido c;
  for (auto it = fs::recursive_directory_iterator(preparada); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status estado = it->symlink_status();
    const fs::path relativa = it->path().lexically_relative(preparada);
    if (fs::is_directory(estado)) c.carpetas.push_back(relativa);
    else if (fs::is_regular_file(estado)) c.archivos.push_back(relativa);
  }
  return c;
}

// Whether every final place can take what is staged for it by a rename.
void comprobarDestino(const fs::path& preparada, const fs::path& destino, const Contenido& c) {
  struct stat propia {};
  if (::lstat(preparada.c_str(), &propia) != 0) lanzar(preparada, std::errc(errno));
  std::error_code e;
  for (const fs::path& relativa : c.carpetas) {
    const fs::path final = destino / relativa;
    const fs::file_status estado = fs::symlink_status(final, e);
    if (!fs::exists(estado)) continue;
    struct stat datos {};
    if (!fs::is_directory(estado) || ::lstat(final.c_str(), &datos) != 0) lanzar(final, std::errc::not_a_directory);
    if (datos.st_dev != propia.st_dev) lanzar(final, std::errc::cross_device_link);
  }
  for (const fs::path& relativa : c.archivos)
    if (fs::is_directory(fs::symlink_status(destino / relativa, e))) lanzar(destino / relativa, std::errc::is_a_directory);
}

// Moves the staged files over their final names, folders made as needed, then removes the
// staging folder. Taking up where a killed run stopped does what is left.
void moverA(const fs::path& preparada, const fs::path& destino, const Contenido& c) {
  for (const fs::path& relativa : c.carpetas) {
    const fs::path final = destino / relativa;
    const fs::file_status estado = fs::symlink_status(final);
    if (!fs::exists(estado)) fs::create_directory(final);
    else if (!fs::is_directory(estado)) lanzar(final, std::errc::not_a_directory);
  }
  for (const fs::path& relativa : c.archivos) fs::rename(preparada / relativa, destino / relativa);
  sincronizar_carpeta(destino);
  fs::remove_all(preparada);
}

}  // namespace

PaquetePreparado::PaquetePreparado(fs::path carpeta) : carpeta_(std::move(carpeta)) {
  fs::create_directories(carpeta_);
  preparada_ = carpeta_ / nombre_propio(kPrefijoPaquete);
  fs::create_directory(preparada_);
}

PaquetePreparado::~PaquetePreparado() {
  if (marcada_) return;
  std::error_code ignorado;
  fs::remove_all(preparada_, ignorado);
}

void PaquetePreparado::anadir_carpeta(const fs::path& relativa) {
  fs::create_directories(preparada_ / relativa);
}

void PaquetePreparado::anadir(const fs::path& origen, const fs::path& relativa) {
  if (relativa.has_parent_path()) fs::create_directories(preparada_ / relativa.parent_path());
  ArchivoTemporal copia(preparada_ / relativa);
  copia.copiar_de(origen);
  // The package's one flush comes before its mark.
  copia.completar(false);
  copia.colocar();
}

void PaquetePreparado::colocar() {
  const Contenido c = contenidoDe(preparada_);
  comprobarDestino(preparada_, carpeta_, c);
  sincronizar_carpeta(preparada_);
  const fs::path completa = carpeta_ / nombre_propio(kPrefijoPaqueteCompleto);
  fs::rename(preparada_, completa);
  preparada_ = completa;
  marcada_ = true;
  sincronizar_carpeta(carpeta_);
  moverA(preparada_, carpeta_, c);
}

void completar_paquetes(const fs::path& carpeta) {
  std::error_code e;
  std::vector<fs::path> completas, abandonadas;
  for (fs::directory_iterator it(carpeta, e), fin; !e && it != fin; it.increment(e)) {
    if (!carpeta_real(it->path())) continue;
    const NombrePropio n = clasificar_nombre(it->path().filename().string());
    if (n.clase != NombrePropio::Clase::Carpeta) continue;
    // This process writes one package at a time: a complete one of its own that is still
    // here failed to be placed.
    const bool terminada = abandonado(n) || n.marca == marca_propia();
    if (n.prefijo == kPrefijoPaqueteCompleto && terminada) completas.push_back(it->path());
    else if (n.prefijo == kPrefijoPaquete && abandonado(n)) abandonadas.push_back(it->path());
  }
  for (const fs::path& p : completas) {
    try {
      moverA(p, carpeta, contenidoDe(p));
    } catch (const std::exception&) {
      // Left for a later run.
    }
  }
  for (const fs::path& p : abandonadas) fs::remove_all(p, e);
}

}  // namespace editor
