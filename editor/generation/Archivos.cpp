#include "editor/generation/Archivos.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/text/Texto.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void lanzarFallo(const char* que, const fs::path& ruta, std::errc codigo) {
  throw fs::filesystem_error(que, ruta, std::make_error_code(codigo));
}

bool oculto(const fs::path& ruta) {
  const std::string nombre = ruta.filename().string();
  return !nombre.empty() && nombre.front() == '.';
}

// A write refused because the disk (or the user's quota) is full.
bool sinEspacio(const fs::filesystem_error& error) {
  const std::error_code c = error.code();
  return c.category() == std::generic_category() && (c.value() == ENOSPC || c.value() == EDQUOT);
}

}  // namespace

std::string ansi(const QString& texto) { return texto::utf16ToAnsi(texto.toStdU16String()); }

ArchivoNuevo::ArchivoNuevo(fs::path destino) : archivo_(std::move(destino)) {}

void ArchivoNuevo::escribir(std::string_view bytes) {
  if (fallo_) return;
  try {
    archivo_.escribir(bytes);
  } catch (...) {
    fallo_ = std::current_exception();
  }
}

void ArchivoNuevo::linea(const QString& texto) {
  escribir(ansi(texto));
  escribir("\r\n");
}

void ArchivoNuevo::linea(std::string_view ascii) {
  escribir(ascii);
  escribir("\r\n");
}

void ArchivoNuevo::confirmar() {
  if (fallo_) std::rethrow_exception(fallo_);
  archivo_.completar();
  archivo_.colocar();
}

void retirar(const fs::path& archivo) noexcept {
  std::error_code ignorado;
  fs::remove(archivo, ignorado);
}

bool archivo_real(const fs::path& ruta) {
  std::error_code e;
  return fs::is_regular_file(fs::symlink_status(ruta, e));
}

bool carpeta_real(const fs::path& ruta) {
  std::error_code e;
  return fs::is_directory(fs::symlink_status(ruta, e));
}

void copiar_archivo(const fs::path& origen, const fs::path& destino) {
  if (!archivo_real(origen)) lanzarFallo("The file does not exist", origen, std::errc::no_such_file_or_directory);
  copiar_seguro(origen, destino);
}

namespace {

// How many completed copies are flushed together.
constexpr std::size_t kLote = 1024;

}  // namespace

void CopiasEnCurso::copiar(fs::path origen, fs::path destino, int etiqueta) {
  copias_.encargar([this, origen = std::move(origen), destino = std::move(destino),
                    etiqueta] { copiarUna(origen, destino, etiqueta); },
                   etiqueta);
}

void CopiasEnCurso::copiarUna(const fs::path& origen, const fs::path& destino, int etiqueta) {
  if (!archivo_real(origen)) lanzarFallo("The file does not exist", origen, std::errc::no_such_file_or_directory);
  if (empezarJuntas()) {
    bool sinSitio = false;
    try {
      ArchivoTemporal copia(destino, fs::symlink_status(origen).permissions() & fs::perms::all);
      copia.copiar_de(origen);
      copia.completar(false);
      // Counted among those under way until its batch places it.
      std::lock_guard cerrojo(mutex_);
      lote_.push_back({etiqueta, std::move(copia)});
      if (lote_.size() >= kLote || lleno_) entregar();
      return;
    } catch (const fs::filesystem_error& error) {
      sinSitio = sinEspacio(error);
      if (!sinSitio) {
        terminarJuntas(false);
        throw;
      }
    } catch (...) {
      terminarJuntas(false);
      throw;
    }
    terminarJuntas(sinSitio);
  }
  // The disk is full: once the copies under way have ended and taken their places, freeing
  // the space of the files they replace, the copies go on one at a time, each placed as soon
  // as it is whole.
  std::lock_guard unaAUna(unaAUna_);
  {
    std::unique_lock cerrojo(mutex_);
    entregar();
    sinJuntas_.wait(cerrojo, [this] { return juntas_ == 0; });
  }
  copiar_archivo(origen, destino);
}

void CopiasEnCurso::entregar() {
  if (lote_.empty()) return;
  auto lote = std::make_shared<Lote>(std::exchange(lote_, {}));
  const int etiqueta = lote->front().etiqueta;
  volcados_.encargar([this, lote] { volcarLote(*lote); }, etiqueta);
}

void CopiasEnCurso::volcarLote(Lote& lote) {
  std::vector<fs::path> rutas;
  rutas.reserve(lote.size());
  for (const Completa& c : lote) rutas.push_back(c.archivo.temporal());
  const std::vector<std::exception_ptr> volcados = volcar_cada_archivo(rutas);
  std::vector<Fallo> fallos;
  std::vector<std::pair<fs::path, int>> carpetas;
  for (std::size_t i = 0; i < lote.size(); ++i) {
    try {
      if (volcados[i]) std::rethrow_exception(volcados[i]);
      lote[i].archivo.colocar(false);
      const fs::path carpeta = lote[i].archivo.destino().parent_path();
      if (std::none_of(carpetas.begin(), carpetas.end(), [&](const auto& c) { return c.first == carpeta; }))
        carpetas.emplace_back(carpeta, lote[i].etiqueta);
    } catch (const std::exception& error) {
      fallos.push_back({lote[i].etiqueta, error.what(), std::current_exception()});
    }
  }
  const int hechas = static_cast<int>(lote.size());
  // What failed goes with its temporary file.
  lote.clear();
  {
    std::lock_guard cerrojo(mutex_);
    fallos_.insert(fallos_.end(), fallos.begin(), fallos.end());
    for (auto& c : carpetas)
      if (std::none_of(carpetas_.begin(), carpetas_.end(), [&](const auto& d) { return d.first == c.first; }))
        carpetas_.push_back(std::move(c));
    juntas_ -= hechas;
  }
  sinJuntas_.notify_all();
}

bool CopiasEnCurso::empezarJuntas() {
  std::lock_guard cerrojo(mutex_);
  if (lleno_) return false;
  ++juntas_;
  return true;
}

void CopiasEnCurso::terminarJuntas(bool sinSitio) {
  {
    std::lock_guard cerrojo(mutex_);
    if (sinSitio) lleno_ = true;
    --juntas_;
  }
  sinJuntas_.notify_all();
}

std::vector<CopiasEnCurso::Fallo> CopiasEnCurso::esperar() {
  std::vector<Fallo> fallos = copias_.esperar();
  {
    std::lock_guard cerrojo(mutex_);
    entregar();
  }
  for (Fallo& f : volcados_.esperar()) fallos.push_back(std::move(f));
  std::vector<std::pair<fs::path, int>> carpetas;
  {
    std::lock_guard cerrojo(mutex_);
    for (Fallo& f : fallos_) fallos.push_back(std::move(f));
    fallos_.clear();
    carpetas = std::exchange(carpetas_, {});
    lleno_ = false;
  }
  // The new names reach the disk before the copies count as made.
  for (const auto& [carpeta, etiqueta] : carpetas) {
    try {
      volcar_carpeta(carpeta);
    } catch (const std::exception& error) {
      fallos.push_back({etiqueta, error.what(), std::current_exception()});
    }
  }
  std::stable_sort(fallos.begin(), fallos.end(), [](const Fallo& a, const Fallo& b) { return a.etiqueta < b.etiqueta; });
  return fallos;
}

namespace {

// Runs `hacer`; a failure goes to `fallo` when there is one. False when it failed.
template <class F>
bool probar(const FalloDeCopia& fallo, F hacer) {
  if (!fallo) {
    hacer();
    return true;
  }
  try {
    hacer();
    return true;
  } catch (const std::exception& error) {
    fallo(error);
    return false;
  }
}

void copiarUno(const fs::path& origen, const fs::path& destino, const FalloDeCopia& fallo) {
  probar(fallo, [&] { copiar_archivo(origen, destino); });
}

bool crearCarpeta(const fs::path& carpeta, const FalloDeCopia& fallo) {
  return probar(fallo, [&] { fs::create_directories(carpeta); });
}

}  // namespace

void copiar_archivos_de(const fs::path& carpeta, const fs::path& destino, const FalloDeCopia& fallo) {
  for (const fs::directory_entry& e : fs::directory_iterator(carpeta)) {
    if (oculto(e.path()) || !fs::is_regular_file(e.symlink_status())) continue;
    copiarUno(e.path(), destino / e.path().filename(), fallo);
  }
}

void copiar_carpeta(const fs::path& origen, const fs::path& destino, const FalloDeCopia& fallo) {
  if (!carpeta_real(origen)) lanzarFallo("The folder does not exist", origen, std::errc::no_such_file_or_directory);
  const fs::path raiz = destino / origen.filename();
  if (!crearCarpeta(raiz, fallo)) return;
  // The iterator does not enter linked folders; linked files are passed over here. Hidden
  // entries, such as what a killed run left, are nobody's content: neither they nor what a
  // hidden folder holds are copied.
  for (auto it = fs::recursive_directory_iterator(origen); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status estado = it->symlink_status();
    const fs::path destinoEntrada = raiz / it->path().lexically_relative(origen);
    if (oculto(it->path())) {
      if (fs::is_directory(estado)) it.disable_recursion_pending();
    } else if (fs::is_directory(estado)) {
      // What a folder that cannot be made would hold cannot be copied either.
      if (!crearCarpeta(destinoEntrada, fallo)) it.disable_recursion_pending();
    } else if (fs::is_regular_file(estado)) {
      copiarUno(it->path(), destinoEntrada, fallo);
    }
  }
}

}  // namespace editor
