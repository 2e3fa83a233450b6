#pragma once
// formDatos: the catalogue window, the hub of editing one catalogue. Tab 0 holds the basic
// data and its save, tab 1 the family tree with the article grid of the selected family, tab 2
// the sections and their contents. Other windows reach its public members.
#include <QString>
#include <QWidget>
#include <cstdint>

#include "platform/ado/Recordset.h"

namespace ado {
class ModeloRecordset;
}

class QComboBox;
class QLabel;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

class FormDatos : public QWidget {
  Q_OBJECT
 public:
  // Load: the catalogue `catalogoActivo` (0: a new, empty catalogue). A failure is shown and the
  // window stays with what was done.
  FormDatos();
  ~FormDatos() override;

  // The catalogue's row (none for a new catalogue), the articles of the selected family, the
  // sections and the contents of the selected section.
  ado::Recordset rsDatosCatalogo;
  ado::Recordset rsArticulos;
  ado::Recordset rsSecciones;
  ado::Recordset rsContenidos;
  std::int32_t familiaActiva = 0;
  std::int32_t articuloActivo = 0;

  // Makes the selected tree node current: familiaActiva, the article list, the frame caption;
  // closes the dialogs that acted on the former selection. Throws on failure.
  void simular_Estructura_Click();
  // Rebuilds the family tree from the database, selects the node keyed `keySel` (none when
  // empty) and makes the selection current. Throws on failure (a key that names no node).
  void generar_estructura(const QString& keySel);
  // Refills the company combo and selects the company numbered `empresa_sel` (entry 0 when
  // none is).
  void generar_combo_empresa(std::int32_t empresa_sel);

  // Events.
  void SSTab1_Click(int anterior);
  void botonCambiarImagen_Click();
  void botonNuevo_Click();
  void botonModificarNuevo_Click();
  void Testilo_Change();
  // The family and article buttons of tab 1 (FormDatosEdicion.cpp).
  void botonNuevaEstructura_Click();
  void botonModificarEstructura_Click();
  void botonEliminarEstructura_Click();
  void botonMoverFamilia_Click();
  void botonNuevoArticulo_Click();
  void botonModificarArticulo_Click();
  void botonEliminarArticulo_Click();
  void botonMoverArticulo_Click();

  QTabWidget* SSTab1;
  // Tab 0.
  QLineEdit* Tcatalog;
  QLineEdit* Falta;
  QComboBox* Tidioma;
  QComboBox* Nempresa;
  QPlainTextEdit* Mcatalog;
  QComboBox* Testilo;
  QLineEdit* Timagen;  // hidden: empty, the stored extension, or a chosen picture's full path
  QLabel* imagenPortada;
  QLabel* imagenEstilo;
  QPushButton* botonCambiarImagen;
  QPushButton* botonNuevo;
  QPushButton* botonModificarNuevo;
  // Tab 1.
  QTreeWidget* estructura;
  QTableView* rejillaArticulos;
  QGroupBox* marcoArticulos;
  QGroupBox* marcoFamilias;
  // Tab 2.
  QTableView* rejillaSecciones;
  QTableView* rejillaContenidos;
  QGroupBox* marcoSecciones;
  QGroupBox* marcoContenidos;

 protected:
  void closeEvent(QCloseEvent* evento) override;  // Unload

 private:
  void crearControles();
  QWidget* crearPestanaDatos();
  QWidget* crearPestanaArticulos();
  QWidget* crearPestanaSecciones();
  void Form_Load();
  void generar_combo_idioma(const QString& codigo);
  void guardar();
  void alCambiarNodo();
  void estructura_Collapse(QTreeWidgetItem* nodo);
  void habilitarGuardar();
  void conectarBotonesEdicion();
  bool raizSeleccionada() const;

  ado::ModeloRecordset* modeloArticulos_ = nullptr;
  int pestanaAnterior_ = 0;
  bool construyendoArbol_ = false;
};

}  // namespace editor
