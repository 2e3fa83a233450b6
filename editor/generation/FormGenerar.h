#pragma once
// formGenerar: what goes into a generated catalogue or an article export: six article-field
// boxes and the families of the open catalogue, each with its tick. Its generate face offers
// preview and generate, its export face export alone; the face is the mode the folder chooser
// reads. It hosts the image-header control the writers read picture sizes with.
#include <QString>
#include <QWidget>
#include <memory>

#include "editor/generation/Generacion.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTreeView;

namespace editor {

class ArbolGeneracion;
class MedidorFotoscan;
class ModeloGeneracion;

class FormGenerar : public QWidget {
  Q_OBJECT
 public:
  // Load: places the window, closes the catalogue import, sets the captions and builds the tree
  // of the current catalogue, wholly ticked. Throws when the catalogue or the image-header
  // control cannot be had (the window is then not opened).
  FormGenerar();
  ~FormGenerar() override;

  // Rebuilds the tree from the database; with a key, selects that node and ticks the whole
  // tree. Throws when the catalogue has no row or the key names no node.
  void generar_estructura(const QString& clave);

  // What the writers read.
  const ArbolGeneracion& arbol() const;
  Campos campos() const;
  // The writers' context for the current catalogue, logging into the progress window.
  Generacion generacion();
  // Generate face (true) or export face.
  bool modoGenerar() const;

  void botonPrevisualizar_Click();
  void botonGenerar_Click();
  void botonExportar_Click();

  QGroupBox* Frame1;
  QGroupBox* Frame2;
  QCheckBox* checkTreferen;
  QCheckBox* checkTarticul;
  QCheckBox* checkMarticul;
  QCheckBox* checkTprecio;
  QCheckBox* checkTfoto;
  QCheckBox* checkDocumentos;
  QTreeView* estructura;
  QPushButton* botonPrevisualizar;
  QPushButton* botonGenerar;
  QPushButton* botonExportar;
  ModeloGeneracion* modelo;
  std::unique_ptr<MedidorFotoscan> fotoscanctl;

 private:
  void crearControles();
  void Form_Load();
  void abrirSelector(int titulo);
};

}  // namespace editor
