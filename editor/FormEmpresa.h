#pragma once
// formEmpresa: creates a company or changes a stored one, with its two logo pictures.
#include <QWidget>
#include <cstdint>

#include "platform/ado/Recordset.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace editor {

class ImagenElegida;

class FormEmpresa : public QWidget {
  Q_OBJECT
 public:
  // The company the next company dialog loads: set by the open-company dialog just before it
  // opens the dialog, taken (and reset to 0) by Load.
  static std::int32_t empresaACargar;

  // Load: places the window, sets the captions and reads the company `empresaACargar` (0: a
  // new company). A failure is shown and the window stays with what was done.
  FormEmpresa();
  ~FormEmpresa() override;

  std::int32_t Nempresa = 0;
  ado::Recordset rsDatosEmpresa;

  void botonCambiarImagen_Click();
  // The picture chosen, read off the window's thread.
  ImagenElegida& eleccion() { return *eleccion_; }
  // Validates, writes the logo files and the row, refreshes the lists that show companies and
  // closes the dialog. A refusal or failure leaves it open as typed.
  void botonModificarNuevo_Click();
  void botonCancelar_Click();

  QLineEdit* Tempresa;
  QPlainTextEdit* Mdirecci;
  QLineEdit* Tweb;
  QLineEdit* Temail;
  QLineEdit* Tlogo;  // hidden: a chosen logo's full path, or the stored extension
  QLabel* logoEmpresa;
  QPushButton* botonCambiarImagen;
  QPushButton* botonModificarNuevo;
  QPushButton* botonCancelar;

 protected:
  void closeEvent(QCloseEvent* evento) override;  // Unload

 private:
  ImagenElegida* eleccion_ = nullptr;
  void crearControles();
  void Form_Load();
  void guardar();
  void refrescarListas();
};

}  // namespace editor
