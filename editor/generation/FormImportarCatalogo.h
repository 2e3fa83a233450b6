#pragma once
// formImportarCatalogo: the import of a catalogue in the XML format 1.0 or 2.0 into the open
// catalogue, or the way to the import of articles from delimited text (formImportarCsv), which
// reads this window's file and separator.
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace editor {

class FormImportarCatalogo : public QWidget {
  Q_OBJECT
 public:
  FormImportarCatalogo();  // Load

  // The source: 0 format 1.0, 1 format 2.0, 2 delimited text.
  int opcion() const;
  void Option1_Click(int indice);
  void botonXml_Click();
  void botonAceptar_Click();
  void botonCancelar_Click();

  QGroupBox* frameOpciones;
  QRadioButton* Option1[3];
  QLabel* etiquetaXml;
  QLabel* Label1;
  QLineEdit* fileXml;
  QPushButton* botonXml;
  QLabel* etiquetaSeparador;
  QLabel* Label3;
  QLineEdit* separador;
  QPushButton* botonAceptar;
  QPushButton* botonCancelar;

 private:
  void crearControles();
  void Form_Load();
  void importarXml(bool version2);
};

}  // namespace editor
