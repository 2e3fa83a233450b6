#pragma once
// formDatos: the catalogue window, the hub of editing one catalogue. Tab 0 holds the basic
// data and its save, tab 1 the family tree with the article grid of the selected family, tab 2
// the sections and their contents. Other windows reach its public members.
#include <QString>
#include <QWidget>
#include <cstdint>

#include "editor/Orden.h"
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

class BotonGiro;
class ImagenElegida;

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
  // Lists the companies anew after companies changed, keeping the selected one (none when it
  // was deleted).
  void refrescar_combo_empresa();

  // The sections of the catalogue and the contents of the selected section (tab 2). Each
  // reload reopens the same recordset and leaves its first row current. Throw on failure.
  void carga_secciones();
  void carga_contenidos();
  // The section whose contents the contents list shows (0: none).
  std::int64_t seccionDeContenidos() const { return seccionDeContenidos_; }
  // The contents list follows the selected section when it shows another one's (after a
  // section was added, renamed or deleted); an open content dialog closes with it.
  void seguir_seccion();
  // A new current section: unless a section is being moved or the section dialog is open,
  // the contents list is reloaded and the content dialog closed.
  void rejillaSecciones_RowColChange();
  void botonNuevaSeccion_Click();
  void botonModificarSeccion_Click();
  void botonEliminarSeccion_Click();
  void botonNuevoContenido_Click();
  void botonModificarContenido_Click();
  void botonEliminarContenido_Click();

  // Display order: SpinUp moves the selected row one place later, SpinDown one place earlier.
  void SpinButton1_SpinUp();  // articles
  void SpinButton1_SpinDown();
  void SpinButton2_SpinUp();  // sections
  void SpinButton2_SpinDown();
  void SpinButton3_SpinUp();  // contents
  void SpinButton3_SpinDown();
  void SpinButton4_SpinUp();  // families among their siblings
  void SpinButton4_SpinDown();

  // Events.
  void SSTab1_Click(int anterior);
  void botonCambiarImagen_Click();
  // The picture chosen, read off the window's thread.
  ImagenElegida& eleccion() { return *eleccion_; }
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
  // Spin buttons: articles, sections, contents, families.
  BotonGiro* SpinButton1;
  BotonGiro* SpinButton2;
  BotonGiro* SpinButton3;
  BotonGiro* SpinButton4;

 protected:
  void closeEvent(QCloseEvent* evento) override;  // Unload

 private:
  ImagenElegida* eleccion_ = nullptr;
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

  void conectarGiro(BotonGiro* giro, void (FormDatos::*arriba)(), void (FormDatos::*abajo)());
  void moverArticulo(Sentido sentido);
  void moverSeccion(Sentido sentido);
  void moverContenido(Sentido sentido);
  void moverFamilia(Sentido sentido);

  ado::ModeloRecordset* modeloArticulos_ = nullptr;
  ado::ModeloRecordset* modeloSecciones_ = nullptr;
  ado::ModeloRecordset* modeloContenidos_ = nullptr;
  std::int64_t seccionDeContenidos_ = 0;
  bool moviendoSeccion_ = false;
  int pestanaAnterior_ = 0;
  bool construyendoArbol_ = false;
};

}  // namespace editor
