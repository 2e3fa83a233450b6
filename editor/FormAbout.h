#pragma once
// formAbout: the About box: what the program is, its version, where to get support, and the
// product's web page, opened in the desktop's browser by a click on its address.
#include <QString>
#include <QWidget>
#include <filesystem>

class QLabel;
class QPushButton;

namespace editor {

// The version of a build as "major.minor.revision", plain decimal numbers.
QString texto_version(int mayor, int menor, int revision);
// The version of this build.
QString version_programa();

// The product's addresses, settings of the program folder's configuration "Tolvane.ini"
// (section "producto", values "web" and "soporte"); the shipped ones when a value is absent.
struct DatosProducto {
  QString web;
  QString soporte;
};
DatosProducto datos_producto(const std::filesystem::path& carpetaPrograma);

class FormAbout : public QWidget {
  Q_OBJECT
 public:
  FormAbout();

  // Opens the product's web page in a new browser window; an address that cannot be opened
  // changes nothing.
  void Label3_Click();
  void botonAceptar_Click();

  QLabel* Image1;
  QLabel* lblDescription;
  QLabel* version;
  QLabel* Label2;
  QLabel* lblDisclaimer;
  QLabel* Label1;
  QLabel* Label3;
  QPushButton* botonAceptar;

 private:
  void Form_Load();
  QString web_;
};

}  // namespace editor
