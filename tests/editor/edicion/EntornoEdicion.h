#pragma once
// An open catalogue (1000 of company 7) with the catalogue window on tab 1, and the rows,
// files and clicks the tests of the family, move, article and document windows share.
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

#include "EntornoDatos.h"
#include "editor/FormDatos.h"
#include "editor/Ventanas.h"

namespace prueba {

class Edicion : public EditorAbierto {
 protected:
  void SetUp() override;

  void familia(std::int64_t numero, std::int64_t padre, const std::string& nombre, std::int64_t orden = 0);
  void articulo(std::int64_t numero, std::int64_t familia, const std::string& referencia,
                const std::string& foto = "", std::int64_t orden = 0);
  void documento(std::int64_t numero, std::int64_t articulo, const std::string& extension,
                 const std::string& nombre = "doc");
  // Opens the catalogue window with the node of `clave` selected.
  editor::FormDatos* abrir(const QString& clave = QStringLiteral("#1000#"));
  // A window by name, cast to its class (null when not open).
  template <typename T>
  T* ventana(const char* nombre) {
    return qobject_cast<T*>(editor::buscar_formulario(QString::fromLatin1(nombre)));
  }
  // Clicks a named button of a window, as the user does.
  void pulsar(QWidget* ventana, const char* boton);
  // The journal's rows of the catalogue as "COMMAND file", sorted.
  std::vector<std::string> diario();
  // The file names in "salida/files", sorted.
  std::vector<std::string> archivos();
  // The words of the messages shown since the last call (by Spanish number when known).
  std::vector<QString> nuevosTextos();

  editor::FormDatos* datos = nullptr;

 private:
  std::size_t vistos_ = 0;
};

}  // namespace prueba
