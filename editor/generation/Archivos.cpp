#include "editor/generation/Archivos.h"

#include <system_error>
#include <utility>

#include "platform/text/Texto.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fallo(const char* que, const fs::path& ruta, std::errc codigo) {
  throw fs::filesystem_error(que, ruta, std::make_error_code(codigo));
}

bool oculto(const fs::path& ruta) {
  const std::string nombre = ruta.filename().string();
  return !nombre.empty() && nombre.front() == '.';
}

}  // namespace

std::string ansi(const QString& texto) { return texto::utf16ToAnsi(texto.toStdU16String()); }

fs::path ruta_temporal(const fs::path& destino) {
  return destino.parent_path() / ("." + destino.filename().string() + ".nuevo");
}

ArchivoNuevo::ArchivoNuevo(fs::path destino) : destino_(std::move(destino)), temporal_(ruta_temporal(destino_)) {
  retirar(temporal_);
  salida_.open(temporal_, std::ios::binary | std::ios::trunc);
  if (!salida_) fallo("The file cannot be created", destino_, std::errc::io_error);
}

ArchivoNuevo::~ArchivoNuevo() {
  if (confirmado_) return;
  salida_.close();
  retirar(temporal_);
}

void ArchivoNuevo::escribir(std::string_view bytes) { salida_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }

void ArchivoNuevo::linea(const QString& texto) {
  escribir(ansi(texto));
  escribir("\r\n");
}

void ArchivoNuevo::linea(std::string_view ascii) {
  escribir(ascii);
  escribir("\r\n");
}

void ArchivoNuevo::confirmar() {
  salida_.close();
  if (!salida_) fallo("The file cannot be written", destino_, std::errc::io_error);
  fs::rename(temporal_, destino_);
  confirmado_ = true;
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
  if (!archivo_real(origen)) fallo("The file does not exist", origen, std::errc::no_such_file_or_directory);
  std::error_code e;
  if (!fs::exists(fs::symlink_status(destino, e))) {
    // Nothing to replace: the copy is made in place, and removed again if it fails midway.
    // The file is created exclusively, so a file or link that appears meanwhile is not
    // written through.
    try {
      fs::copy_file(origen, destino, fs::copy_options::none);
      return;
    } catch (const fs::filesystem_error& error) {
      if (error.code() != std::errc::file_exists) {
        retirar(destino);
        throw;
      }
    }
  }
  const fs::path temporal = ruta_temporal(destino);
  retirar(temporal);
  try {
    fs::copy_file(origen, temporal, fs::copy_options::none);
    fs::rename(temporal, destino);
  } catch (...) {
    retirar(temporal);
    throw;
  }
}

CopiasEnCurso::CopiasEnCurso() {
  for (int i = 0; i < 2; ++i) hilos_.emplace_back([this](std::stop_token parar) { trabajar(parar); });
}

CopiasEnCurso::~CopiasEnCurso() {
  for (auto& h : hilos_) h.request_stop();
  hayTarea_.notify_all();
  hilos_.clear();
}

void CopiasEnCurso::copiar(fs::path origen, fs::path destino, int etiqueta) {
  {
    std::lock_guard cerrojo(mutex_);
    cola_.push_back({std::move(origen), std::move(destino), etiqueta});
  }
  hayTarea_.notify_one();
}

std::optional<CopiasEnCurso::Fallo> CopiasEnCurso::esperar() {
  std::unique_lock cerrojo(mutex_);
  terminadas_.wait(cerrojo, [this] { return cola_.empty() && copiando_ == 0; });
  return std::exchange(fallo_, std::nullopt);
}

void CopiasEnCurso::trabajar(std::stop_token parar) {
  std::unique_lock cerrojo(mutex_);
  while (hayTarea_.wait(cerrojo, parar, [this] { return !cola_.empty(); })) {
    const Tarea tarea = std::move(cola_.front());
    cola_.pop_front();
    ++copiando_;
    cerrojo.unlock();
    std::optional<Fallo> fallo;
    try {
      copiar_archivo(tarea.origen, tarea.destino);
    } catch (const std::exception& error) {
      fallo = Fallo{tarea.etiqueta, error.what()};
    } catch (...) {
      fallo = Fallo{tarea.etiqueta, "The file could not be copied"};
    }
    cerrojo.lock();
    --copiando_;
    if (fallo && (!fallo_ || fallo->etiqueta < fallo_->etiqueta)) fallo_ = std::move(fallo);
    if (cola_.empty() && copiando_ == 0) terminadas_.notify_all();
  }
}

void copiar_archivos_de(const fs::path& carpeta, const fs::path& destino) {
  for (const fs::directory_entry& e : fs::directory_iterator(carpeta)) {
    if (oculto(e.path()) || !fs::is_regular_file(e.symlink_status())) continue;
    copiar_archivo(e.path(), destino / e.path().filename());
  }
}

void copiar_carpeta(const fs::path& origen, const fs::path& destino) {
  if (!carpeta_real(origen)) fallo("The folder does not exist", origen, std::errc::no_such_file_or_directory);
  const fs::path raiz = destino / origen.filename();
  fs::create_directories(raiz);
  // The iterator does not enter linked folders; linked files are passed over here.
  for (auto it = fs::recursive_directory_iterator(origen); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status estado = it->symlink_status();
    const fs::path destinoEntrada = raiz / it->path().lexically_relative(origen);
    if (fs::is_directory(estado)) fs::create_directories(destinoEntrada);
    else if (fs::is_regular_file(estado) && !oculto(it->path())) copiar_archivo(it->path(), destinoEntrada);
  }
}

}  // namespace editor
