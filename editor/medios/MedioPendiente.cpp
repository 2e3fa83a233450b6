#include "editor/medios/MedioPendiente.h"

#include <QString>
#include <cstring>
#include <exception>
#include <utility>

#include "editor/Estado.h"
#include "editor/generation/DiarioMedios.h"
#include "editor/medios/MediosEnEspera.h"
#include "editor/medios/MediosNombrados.h"
#include "editor/medios/MediosPorQuitar.h"

namespace editor {

namespace fs = std::filesystem;

namespace {

const fs::path& conCarpeta(const fs::path& destino) {
  fs::create_directories(destino.parent_path());
  return destino;
}

// Whether the media journal records the files of a prefix: article pictures, content pictures
// and documents; covers and logos are never journalled.
bool seAnota(const char* prefijo) {
  for (const char* p : {kArticulo, kContenido, kDocumento})
    if (std::strcmp(p, prefijo) == 0) return true;
  return false;
}

}  // namespace

MedioPendiente::MedioPendiente(const fs::path& origen, const fs::path& destino, std::optional<Caja> caja)
    : medio_(origen, conCarpeta(destino), caja) {
  medio_.preparar();
}

MedioConfirmado MedioPendiente::confirmado() const {
  return {medio_.destino().filename().string(), medio_.temporal().filename().string(), std::nullopt, contenido_,
          diario_};
}

void MedioPendiente::leer_anterior() {
  anterior_.reset();
  const auto nombre = leer_nombre_medio(medio_.destino().filename().string());
  if (!nombre) return;
  const auto extension = extension_nombrada(estado().conexion, nombre->prefijo, nombre->numero);
  if (!extension || *extension == nombre->extension) return;
  anterior_ = medio_.destino().parent_path() /
              (std::string(nombre->prefijo) + std::to_string(nombre->numero) + "." + *extension);
}

void MedioPendiente::anotar() {
  // The file is known by its bytes, wherever the folder is copied: read back as it is now.
  if (contenido_.empty()) contenido_ = contenido_archivo(medio_.temporal()).value_or(std::string());
  const auto nombre = leer_nombre_medio(medio_.destino().filename().string());
  diario_.reset();
  if (nombre && seAnota(nombre->prefijo) && estado().catalogoActivo != 0) diario_ = estado().catalogoActivo;
  ado::Conexion& conexion = estado().conexion;
  anotar_confirmado(conexion, confirmado());
  porQuitar_.clear();
  sinDiario_.clear();
  if (anterior_) {
    // A change of letter case only names the same published file: its "PUT" replaces it, and a
    // "DEL" of the other case could remove the new one where names ignore case.
    const bool otroArchivo =
        QString::fromStdString(anterior_->extension().string())
            .compare(QString::fromStdString(medio_.destino().extension().string()), Qt::CaseInsensitive) != 0;
    const PorQuitar debidos = deber_quitar(conexion, {*anterior_}, estado().catalogoActivo,
                                           diario_ && otroArchivo ? Anotar::Intentados : Anotar::Nada);
    porQuitar_ = debidos.archivos;
    sinDiario_ = debidos.sinDiario;
  }
  medio_.conservar();
}

void MedioPendiente::confirmar() { confirmar({this}); }

void MedioPendiente::confirmar(const std::vector<MedioPendiente*>& medios) {
  if (medios.empty()) return;
  std::vector<MedioConfirmado> confirmados;
  std::vector<fs::path> anteriores;
  for (MedioPendiente* m : medios) {
    confirmados.push_back(m->confirmado());
    anteriores.insert(anteriores.end(), m->porQuitar_.begin(), m->porQuitar_.end());
    // Told once the change is stored, never while the write lock is held.
    for (const QString& archivo : std::exchange(m->sinDiario_, {})) avisar_diario_fallido(archivo);
  }
  std::vector<PasoMedios> pasos{paso_colocar(medios.front()->destino().parent_path(), confirmados)};
  // A file of the former extension that stays is harmless: its failure is not told.
  if (!anteriores.empty()) pasos.push_back(callado(paso_quitar(anteriores)));
  if (auto fallo = encargar_medios(std::move(pasos))) std::rethrow_exception(fallo);
}

}  // namespace editor
