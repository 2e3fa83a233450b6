/*
 * Records every dialog call and answers from queues a test fills beforehand. Opening, saving and
 * choosing a folder all draw from the one archivos queue and log their titles to titulosArchivo,
 * so their answers are queued in the order those dialogs will be asked.
 */
#include "platform/ui/DialogosGrabados.h"

namespace ui {

Respuesta DialogosGrabados::mensaje(QWidget*, const QString& texto, const QString& titulo, Botones botones,
                                    Icono icono) {
  mensajes.push_back({texto, titulo, botones, icono});
  // The box is recorded before the hook runs, so the hook already finds it in mensajes.
  if (alMensaje) alMensaje(mensajes.back());
  if (respuestas.empty()) return (botones == Botones::SiNo || botones == Botones::SiNoCancelar) ? Respuesta::Si : Respuesta::Ok;
  const Respuesta r = respuestas.front();
  respuestas.pop_front();
  return r;
}

std::optional<QString> DialogosGrabados::siguienteArchivo(const QString& titulo) {
  titulosArchivo.push_back(titulo);
  if (archivos.empty()) return std::nullopt;
  // A queued empty optional is used up like a name and answers as a cancelled dialog.
  const bool elegido = archivos.front().has_value();
  const QString r = elegido ? *archivos.front() : QString();
  archivos.pop_front();
  if (!elegido) return std::nullopt;
  return r;
}

std::optional<QString> DialogosGrabados::abrirArchivo(QWidget*, const QString& titulo, const QString&) {
  return siguienteArchivo(titulo);
}

std::optional<QString> DialogosGrabados::guardarArchivo(QWidget*, const QString& titulo, const QString&) {
  return siguienteArchivo(titulo);
}

std::optional<QString> DialogosGrabados::elegirCarpeta(QWidget*, const QString& titulo) {
  return siguienteArchivo(titulo);
}

void DialogosGrabados::ayuda(const QString& archivo, int tema) { ayudas.push_back({archivo, tema}); }

}  // namespace ui
