#pragma once
// A catalogue open in the catalogue window, with rows of sections and contents made by the
// tests, and the lists read back as the user sees them.
#include <QStringList>
#include <QTableView>

#include "EntornoDatos.h"
#include "editor/FormDatos.h"

namespace prueba {

class CatalogoAbierto : public EditorAbierto {
 protected:
  static constexpr std::int64_t kCatalogo = 500;

  void SetUp() override;
  void seccion(std::int64_t numero, const std::string& nombre, std::int64_t orden, std::int64_t catalogo = kCatalogo);
  void contenido(std::int64_t numero, std::int64_t seccion, const std::string& titulo, const std::string& imagen = "",
                 std::int64_t orden = 0, const std::string& texto = "");
  // The content's picture file in the working folder.
  fs::path imagen(std::int64_t contenido, const std::string& extension = "jpg") const;
  editor::FormDatos* abrir();
  editor::FormDatos* datos() const;
  // Column 1 of every row of a grid, in its order.
  static QStringList columna(const QTableView& rejilla, int c = 1);
  // The user selects a row of a grid.
  static void seleccionar(QTableView& rejilla, int fila);
  // The section's journal lines, "PUT conimg_5.jpg" ... in file name order.
  std::vector<std::string> diario();
};

}  // namespace prueba
