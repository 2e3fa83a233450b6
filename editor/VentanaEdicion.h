#pragma once
// What the windows that edit catalogue rows share: naming their controls, their texts from the
// word table, handlers whose failures are shown, the text form of fields, and the save of a
// row with the media file it names.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>

#include "editor/Formularios.h"
#include "editor/medios/MedioPendiente.h"
#include "platform/ado/Recordset.h"

namespace editor {

// Length in characters (code points), as the stored text limits count it.
inline qsizetype caracteres(const QString& texto) { return texto.toUcs4().size(); }
inline ado::Valor valorTexto(const QString& texto) { return ado::Valor(texto.toStdString()); }
inline QString textoCampo(const ado::Valor& v) { return QString::fromStdString(v.textoO()); }

// Gives a control the object name the window and tests look it up by.
template <typename T>
T* nombrado(T* control, const char* nombre) {
  control->setObjectName(QString::fromLatin1(nombre));
  return control;
}

// Builds the window's controls, then loads it; a failure of the load is shown and the window
// stays as built.
void montar_ventana(QWidget& ventana, const std::function<void()>& crear, const std::function<void()>& cargar);

// A slot running handler `h` of `ventana`; a failure is shown, not passed on.
template <class Ventana>
auto manejador(Ventana* ventana, void (Ventana::*h)()) {
  return [ventana, h]() {
    try {
      (ventana->*h)();
    } catch (const std::exception& error) {
      informar_fallo(ventana, error);
    }
  };
}

// The word a label or button named `control` shows.
struct TextoControl {
  const char* control;
  int palabra;
};
void rotular(QWidget& ventana, std::initializer_list<TextoControl> textos);

// Stores the current row of `rs` after `asignar` filled it (a new row is added first when
// `nueva`), in one transaction with the record of the pending media file it names, when there
// is one, and of the removal of the file it named before (MedioPendiente::anotar); on a failure
// no half-made row stays behind in the list.
void guardar_fila(ado::Recordset& rs, bool nueva, const std::function<void()>& asignar,
                  std::optional<MedioPendiente>* medio = nullptr);

// The full path a window's hidden file box holds when the file chosen there (a text longer than
// an extension) has gone since it was chosen, so that it can no longer be copied; nothing
// otherwise.
std::optional<QString> elegido_perdido(const QString& valor);
// Word 5011 after a save; when a chosen file had gone, the text that says it could not be copied
// and that the rest was saved.
void avisar_guardado(QWidget* dueno, const std::optional<QString>& perdido);
// When a chosen file has gone and nothing can be saved without it.
void avisar_perdido_sin_guardar(QWidget* dueno, const QString& perdido);

// The stored media file of a row, as a window shows it: ruta_medio, or while the committed save
// of that file waits to be placed (another program holds the database), the file it prepared.
std::optional<std::filesystem::path> medio_guardado(const char* prefijo, std::int64_t numero, const QString& extension);

}  // namespace editor
