#pragma once
// formSelCarpeta: the folder chooser, a drive list and a folder list. For the style export and
// the article import it only hands the chosen folder back; for the generation dialog it runs
// the generation or the export into the chosen folder under the progress window.
#include <QString>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QPushButton;
class QTreeView;

namespace editor {

class FormSelCarpeta : public QWidget {
  Q_OBJECT
 public:
  // Load: places the window, sets the captions and starts at the root of the first drive.
  FormSelCarpeta();

  // The chosen folder, without a trailing separator except for a root.
  QString Path() const { return ruta_; }
  void setPath(const QString& ruta);

  void Drive1_Change();
  void botonModificarNuevo_Click();
  void botonCancelar_Click();

  QComboBox* Drive1;
  QTreeView* directorios;
  QPushButton* botonModificarNuevo;
  QPushButton* botonCancelar;

 private:
  bool devolver(const QString& ventana);

  QFileSystemModel* carpetas_;
  QString ruta_;
};

}  // namespace editor
