#pragma once
// formArticulo: enters a new article into the family selected in the catalogue window, or
// changes a stored one: its texts, its picture (fitted into 360 by 270) and the list of its
// documents. It writes through the catalogue window's article list, so the grid there shows a
// save at once.
#include <QWidget>
#include <cstdint>
#include <optional>

#include "platform/ado/Recordset.h"

namespace ado {
class ModeloRecordset;
}

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace editor {

class BotonGiro;
class FormDatos;
class ImagenElegida;
enum class Sentido;

class FormArticulo : public QWidget {
  Q_OBJECT
 public:
  // Load: the article `formDatos.articuloActivo` (0: a new one in `formDatos.familiaActiva`).
  FormArticulo();
  ~FormArticulo() override;

  // The article's documents; the document that the document dialog edits (0: a new one).
  ado::Recordset rsDocumentos;
  std::int32_t documentoActivo = 0;

  // The article this dialog edits: 0 until a new article is first saved.
  std::int32_t articulo() const { return articulo_; }

  // (Re)opens the documents list of the article and shows it in the grid.
  void carga_rejilla_documentos();

  // Asks for a picture and reads it; it shows, and is taken for the save, once read.
  void botonCambiarImagen_Click();
  ImagenElegida& eleccion() { return *eleccion_; }
  // Validates and stores the article (and a newly chosen picture); the dialog stays open.
  void botonModificarNuevo_Click();
  void botonEliminarFoto_Click();
  void botonCancelar_Click();
  // The documents area.
  void botonNuevo_Click();
  void botonModificar_Click();
  void botonEliminarDocumento_Click();
  // The spin button beside the documents: the upper arrow moves the selected document one
  // place later, the lower one place earlier.
  void SpinButton1_SpinUp();
  void SpinButton1_SpinDown();

  QLineEdit* Treferen;
  QLineEdit* Tarticul;
  QPlainTextEdit* Marticul;
  QLineEdit* Tprecio;
  QLineEdit* Tfoto;  // hidden: empty, the stored extension, or a chosen picture's full path
  QLabel* fotoArticulo;
  QPushButton* botonCambiarImagen;
  QPushButton* botonEliminarFoto;
  QPushButton* botonModificarNuevo;
  QPushButton* botonCancelar;
  QTableView* rejillaDocumentos;
  QPushButton* botonNuevo;
  QPushButton* botonModificar;
  QPushButton* botonEliminarDocumento;
  BotonGiro* SpinButton1;

 protected:
  void closeEvent(QCloseEvent* evento) override;  // Unload

 private:
  void crearControles();
  void Form_Load();
  // Stores the row and a chosen picture; the chosen file when it had gone and was not copied.
  std::optional<QString> guardar();
  // The box shows the stored picture of the article, or nothing.
  void mostrarFotoGuardada(std::int32_t numero, const QString& extension);
  // Stands the catalogue window's article list on this article's row; throws when it is gone.
  ado::Recordset& filaDelArticulo();
  // The documents area is usable exactly when the article is stored and its list is loaded.
  void habilitarDocumentos();
  void abrirDocumento(std::int32_t documento, int palabraTitulo);
  void moverDocumento(Sentido sentido);
  static FormDatos& datos();

  ImagenElegida* eleccion_ = nullptr;  // the picture chosen, read off the window's thread
  std::int32_t articulo_ = 0;
  std::int32_t familia_ = 0;
  bool moviendoDocumento_ = false;  // the spin button stays off while a move runs
  ado::ModeloRecordset* modeloDocumentos_ = nullptr;
};

}  // namespace editor
