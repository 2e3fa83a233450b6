#pragma once
// formImportarCsv: imports the records of a delimited text file as articles of one family of
// the open catalogue. The file and its separator are those of formImportarCatalogo when this
// window loads.
#include <QWidget>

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

  // Fills the five lists from the header: word 2505 (value 0), then each field name (its
  // 1-based position).
  void generar_combos(const QString& cabecera);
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

  ArchivoDelimitado archivo_;
  QString separador_;
  int campos_ = 0;
};

}  // namespace editor
