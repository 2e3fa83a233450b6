#include "editor/generation/PaquetePreparado.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "editor/medios/Escritura.h"
#include "editor/generation/Archivos.h"
#include "editor/generation/EstadoPaquete.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

// Inside a staging folder: the package's entries as they will stand in the final folder, and
// the record of the final places, written at the mark.
constexpr const char* kContenido = "contenido";
constexpr const char* kRegistro = "estado";
// More than any package's record can take.
constexpr std::uintmax_t kRegistroMaximo = 16u << 20;

[[noreturn]] void lanzar(const fs::path& ruta, std::errc codigo) {
  throw fs::filesystem_error("The style cannot be placed", ruta, std::make_error_code(codigo));
}

struct Contenido {
  std::vector<fs::path> carpetas, archivos;  // relative; a folder before what it holds
};

// What a staging folder holds, read whole before anything is moved out of it.
Contenido contenidoDe(const fs::path& contenido) {
  Contenido c;
  for (auto it = fs::recursive_directory_iterator(contenido); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status estado = it->symlink_status();
    const fs::path relativa = it->path().lexically_relative(contenido);
    if (fs::is_directory(estado)) c.carpetas.push_back(relativa);
    else if (fs::is_regular_file(estado)) c.archivos.push_back(relativa);
  }
  // In one order whatever the folder's: a folder still comes before what it holds.
  std::sort(c.carpetas.begin(), c.carpetas.end());
  std::sort(c.archivos.begin(), c.archivos.end());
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

bool dentroDe(const fs::path& carpeta, const fs::path& relativa) {
  const auto [a, b] = std::mismatch(carpeta.begin(), carpeta.end(), relativa.begin(), relativa.end());
  return a == carpeta.end();
}

// Moves the staged files of a complete package over their final names, each only where the
// final place is as the record has it (a folder that is the user's now takes nothing), then
// removes the staging folder. Taking up where a stopped run ended does what is left. The
// places in `siguientes` are left to the package written next. The places kept as the user
// has them.
std::vector<fs::path> terminar(const fs::path& preparada, const fs::path& destino, const EstadoPaquete& registro,
                               const std::set<fs::path>& siguientes) {
  const Contenido c = contenidoDe(preparada / kContenido);
  const auto marcado = [&](const fs::path& relativa) {
    const auto it = registro.lugares.find(relativa);
    return it == registro.lugares.end() ? std::nullopt : std::optional<EstadoLugar>(it->second);
  };
  std::vector<fs::path> conservados, ajenas;  // ajenas: folders that are the user's now
  std::vector<fs::path> tocadas{destino};
  const auto tocar = [&](const fs::path& carpeta) {
    if (std::find(tocadas.begin(), tocadas.end(), carpeta) == tocadas.end()) tocadas.push_back(carpeta);
  };
  const auto ajena = [&](const fs::path& relativa) {
    return std::any_of(ajenas.begin(), ajenas.end(), [&](const fs::path& a) { return dentroDe(a, relativa); });
  };
  for (const fs::path& relativa : c.carpetas) {
    if (ajena(relativa)) continue;
    const fs::path final = destino / relativa;
    const auto m = marcado(relativa);
    const EstadoLugar ahora = estado_lugar(final);
    if (!m || !lugar_intacto(*m, ahora, true)) {
      ajenas.push_back(relativa);
      if (!siguientes.contains(relativa)) conservados.push_back(relativa);
    } else if (ahora.tipo == EstadoLugar::Tipo::Nada) {
      fs::create_directory(final);
      tocar(final.parent_path());
    }
  }
  for (const fs::path& relativa : c.archivos) {
    if (ajena(relativa) || siguientes.contains(relativa)) continue;
    const fs::path final = destino / relativa;
    const auto m = marcado(relativa);
    if (m && lugar_intacto(*m, estado_lugar(final), false)) {
      fs::rename(preparada / kContenido / relativa, final);
      tocar(final.parent_path());
    } else {
      conservados.push_back(relativa);
    }
  }
  for (const fs::path& carpeta : tocadas) volcar_carpeta(carpeta);
  // Unmarked first, so that whatever a stop leaves of it is removed by the next run.
  const fs::path vacia = destino / nombre_propio(kPrefijoPaquete);
  fs::rename(preparada, vacia);
  std::error_code ignorado;
  fs::remove_all(vacia, ignorado);
  return conservados;
}

// The record of a complete staging folder; nothing when it cannot be read whole.
std::optional<EstadoPaquete> registroDe(const fs::path& preparada) {
  const fs::path archivo = preparada / kRegistro;
  std::error_code e;
  if (!archivo_real(archivo) || fs::file_size(archivo, e) > kRegistroMaximo || e) return std::nullopt;
  std::ifstream f(archivo, std::ios::binary);
  const std::string texto((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return std::nullopt;
  return leer_estado_paquete(texto);
}

}  // namespace

PaquetePreparado::PaquetePreparado(fs::path carpeta, fs::path estilo)
    : carpeta_(std::move(carpeta)), estilo_(std::move(estilo)) {
  fs::create_directories(carpeta_);
  preparada_ = carpeta_ / nombre_propio(kPrefijoPaquete);
  fs::create_directory(preparada_);
  fs::create_directory(preparada_ / kContenido);
}

PaquetePreparado::~PaquetePreparado() {
  if (marcada_) return;
  std::error_code ignorado;
  fs::remove_all(preparada_, ignorado);
}

void PaquetePreparado::anadir_carpeta(const fs::path& relativa) {
  fs::create_directories(preparada_ / kContenido / relativa);
}

void PaquetePreparado::anadir(const fs::path& origen, const fs::path& relativa) {
  const fs::path staged = preparada_ / kContenido / relativa;
  if (relativa.has_parent_path()) fs::create_directories(staged.parent_path());
  ArchivoTemporal copia(staged);
  copia.copiar_de(origen);
  // The package's files are flushed together, before its mark.
  copia.completar(false);
  copia.colocar(false);
  archivos_.push_back(staged);
}

void PaquetePreparado::colocar() {
  const Contenido c = contenidoDe(preparada_ / kContenido);
  comprobarDestino(preparada_, carpeta_, c);
  EstadoPaquete registro{estilo_, {}};
  for (const auto* lista : {&c.carpetas, &c.archivos})
    for (const fs::path& relativa : *lista) registro.lugares[relativa] = estado_lugar(carpeta_ / relativa);
  ArchivoTemporal estado(preparada_ / kRegistro);
  estado.escribir(texto_estado_paquete(registro));
  estado.completar(false);
  estado.colocar(false);
  archivos_.push_back(preparada_ / kRegistro);
  // Every file and every name of the package is on the disk before the mark.
  volcar_archivos(archivos_);
  for (const fs::path& relativa : c.carpetas) volcar_carpeta(preparada_ / kContenido / relativa);
  volcar_carpeta(preparada_ / kContenido);
  volcar_carpeta(preparada_);
  const fs::path completa = carpeta_ / nombre_propio(kPrefijoPaqueteCompleto);
  fs::rename(preparada_, completa);
  preparada_ = completa;
  marcada_ = true;
  volcar_carpeta(carpeta_);
  terminar(preparada_, carpeta_, registro, {});
}

void completar_paquetes(const fs::path& carpeta, const PaqueteSiguiente* siguiente, bool deSiguiente,
                        const AvisoPaquete& aviso) {
  struct Completa {
    fs::path ruta;
    EstadoPaquete registro;
  };
  std::error_code e;
  std::vector<Completa> completas;
  std::vector<fs::path> abandonadas;
  for (fs::directory_iterator it(carpeta, e), fin; !e && it != fin; it.increment(e)) {
    if (!carpeta_real(it->path())) continue;
    const NombrePropio n = clasificar_nombre(it->path().filename().string());
    if (n.clase != NombrePropio::Clase::Carpeta) continue;
    // This process writes one package at a time: a complete one of its own that is still
    // here failed to be placed.
    const bool terminada = abandonado(n) || n.marca == marca_propia();
    if (n.prefijo == kPrefijoPaqueteCompleto && terminada) {
      auto registro = registroDe(it->path());
      if (!registro || (deSiguiente && (!siguiente || registro->estilo != siguiente->estilo))) continue;
      completas.push_back({it->path(), std::move(*registro)});
    } else if (n.prefijo == kPrefijoPaquete && abandonado(n)) {
      abandonadas.push_back(it->path());
    }
  }
  for (const Completa& c : completas) {
    const bool mismo = siguiente && c.registro.estilo == siguiente->estilo;
    std::vector<fs::path> conservados;
    try {
      conservados = terminar(c.ruta, carpeta, c.registro, mismo ? siguiente->lugares : std::set<fs::path>{});
    } catch (const std::exception&) {
      // Left for a later run.
      continue;
    }
    if (!conservados.empty() && aviso) aviso({c.registro.estilo, carpeta, std::move(conservados)});
  }
  for (const fs::path& p : abandonadas) fs::remove_all(p, e);
}

}  // namespace editor
