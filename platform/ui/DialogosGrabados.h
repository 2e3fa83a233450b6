#pragma once
// The recording double of ui::Dialogos: every call is kept, answers come from queues set by the
// test (a message box answers Ok, or Si, when its queue is empty; a file dialog is cancelled).
#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/Dialogos.h"

namespace ui {

class DialogosGrabados final : public Dialogos {
 public:
  struct Mensaje {
    QString texto;
    QString titulo;
    Botones botones;
    Icono icono;
  };
  struct Ayuda {
    QString archivo;
    int tema;
  };

  std::deque<Respuesta> respuestas;
  std::deque<std::optional<QString>> archivos;
  std::vector<Mensaje> mensajes;
  std::vector<QString> titulosArchivo;
  std::vector<Ayuda> ayudas;
  TextosBotones textosBotones;
  // Called with each message box as it is recorded (a benchmark times what comes after it).
  std::function<void(const Mensaje&)> alMensaje;

  void ponerTextosBotones(const TextosBotones& textos) override { textosBotones = textos; }

  Respuesta mensaje(QWidget* dueno, const QString& texto, const QString& titulo, Botones botones,
                    Icono icono) override;
  std::optional<QString> abrirArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) override;
  std::optional<QString> guardarArchivo(QWidget* dueno, const QString& titulo, const QString& filtro) override;
  std::optional<QString> elegirCarpeta(QWidget* dueno, const QString& titulo) override;
  void ayuda(const QString& archivo, int tema) override;

 private:
  std::optional<QString> siguienteArchivo(const QString& titulo);
};

}  // namespace ui
