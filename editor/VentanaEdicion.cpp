/*
 * Helpers for the row-editing windows. They build a window and load it while catching load
 * failures, set label and button texts from the word table, and save a row with its pending media
 * record. They also report chosen files that have gone and find the media file a row should show.
 */
#include "editor/VentanaEdicion.h"

#include <QLabel>
#include <QPushButton>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/medios/Medios.h"

namespace editor {

void montar_ventana(QWidget& ventana, const std::function<void()>& crear, const std::function<void()>& cargar) {
  crear();
  try {
    cargar();
  } catch (const std::exception& error) {
    informar_fallo(&ventana, error);
  }
}

void rotular(QWidget& ventana, std::initializer_list<TextoControl> textos) {
  for (const auto& t : textos) {
    // A name with no child, or a child that is neither a label nor a button, is skipped.
    QWidget* w = ventana.findChild<QWidget*>(QString::fromLatin1(t.control));
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(palabra(t.palabra));
    else if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(palabra(t.palabra));
  }
}

void guardar_fila(ado::Recordset& rs, bool nueva, const std::function<void()>& asignar,
                  std::optional<MedioPendiente>* medio) {
  try {
    if (nueva) rs.addNew();
    asignar();
    if (medio && *medio) rs.update([medio] { (*medio)->anotar(); }, [medio] { (*medio)->leer_anterior(); });
    else rs.update();
  } catch (...) {
    // The edit is cancelled only while the recordset is still open and editing, and the same
    // exception is then rethrown.
    if (rs.abierto() && rs.editando()) rs.cancelUpdate();
    throw;
  }
}

std::optional<QString> elegido_perdido(const QString& valor) {
  // A value of three characters or fewer counts as nothing chosen. A longer value whose file still
  // exists is not lost either.
  if (valor.size() <= 3 || std::filesystem::is_regular_file(ruta_texto(valor))) return std::nullopt;
  return valor;
}

void avisar_guardado(QWidget* dueno, const std::optional<QString>& perdido) {
  if (!perdido) return avisar(dueno, 5011, ui::Icono::Informacion);
  mensaje(dueno, texto_propio(TextoPropio::ArchivoNoCopiado, *perdido), ui::Botones::Ok, ui::Icono::Exclamacion);
}

void avisar_perdido_sin_guardar(QWidget* dueno, const QString& perdido) {
  mensaje(dueno, texto_propio(TextoPropio::ArchivoNoCopiadoNadaGuardado, perdido), ui::Botones::Ok,
          ui::Icono::Exclamacion);
}

std::optional<std::filesystem::path> medio_guardado(const char* prefijo, std::int64_t numero,
                                                    const QString& extension) {
  const auto ruta = ruta_medio(prefijo, numero, extension);
  // With no path from ruta_medio, the empty result is returned as it is. Otherwise
  // archivo_a_mostrar decides which file is shown.
  if (!ruta) return ruta;
  return archivo_a_mostrar(estado().conexion, *ruta);
}

}  // namespace editor
