#pragma once
// formImportarCsv: imports the records of a delimited text file as articles of one family of
// the open catalogue. The file and its separator are those of formImportarCatalogo when this
// window loads, which reads the file's header; the records are read when the import runs.
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "editor/generation/ImportarCsv.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace editor {

class FormImportarCsv : public QWidget {
  Q_OBJECT
 public:
  FormImportarCsv();  // Load: a failure is shown and the window stays with what was built

  // Fills the five lists from the header (the file's bytes): word 2505 (value 0), then each
  // field name (its 1-based position), as a message shows it. A header of more fields than a
  // list takes is refused (FalloImportacion).
  void generar_combos(std::string_view cabecera);
  void botonCarpeta_Click();
  void botonAceptar_Click();
  void botonCancelar_Click();

  QTreeWidget* estructura;
  QGroupBox* marcoFamilias;
  QGroupBox* marcoCampos;
  QComboBox* Treferen;
  QComboBox* Tarticul;
  QComboBox* Marticul;
  QComboBox* Tprecio;
  QComboBox* Tfoto;
  QLabel* etiquetaTref;
  QLabel* etiquetaTarticul;
  QLabel* etiquetaMarticul;
  QLabel* etiquetaTprecio;
  QLabel* etiquetaTfoto;
  QLineEdit* carpeta;
  QLabel* etiquetaCarpeta;
  QPushButton* botonCarpeta;
  QLabel* etiquetaDatos;
  QPushButton* botonAceptar;
  QPushButton* botonCancelar;

 private:
  void crearControles();
  void Form_Load();
  int valor(const QComboBox& lista) const;

  std::filesystem::path archivo_;
  std::optional<Separador> separador_;
  std::int64_t campos_ = 0;
};

}  // namespace editor
