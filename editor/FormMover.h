#pragma once
// formMover: moves a family (with everything under it) to another place in the family tree,
// or an article into another family. The row it moves is the one it was opened for, the one
// its caption names.
#include <QString>
#include <QWidget>
#include <cstdint>

class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

class FormDatos;

class FormMover : public QWidget {
  Q_OBJECT
 public:
  // Load: places the dialog, sets its captions and fills its tree with the root selected.
  FormMover();

  // The mode, set by the opener after the dialog loaded: hides the other mode's button and
  // sets the caption.
  void mover_familia(std::int32_t familia, const QString& nombre);
  void mover_articulo(std::int32_t articulo, std::int32_t familia, const QString& referencia);

  // Fills the dialog's tree like the catalogue window's, selecting `keySel`.
  void generar_estructura(const QString& keySel);

  void botonMover_Click();
  void botonMoverArticulo_Click();

  // True when `origen` is met on the way from `nodo` up to its tree's root, the root itself
  // excluded (keys are compared, so the two may belong to different trees).
  static bool es_descendiente(const QTreeWidgetItem* nodo, const QString& origen);

  QGroupBox* Frame1;
  QTreeWidget* estructura;
  QPushButton* botonMover;
  QPushButton* botonMoverArticulo;

 private:
  void Form_Load();
  static FormDatos& datos();
  // Word 5055 (or another refusal) with the warning icon.
  void rechazar(int palabra);

  std::int32_t familia_ = 0;   // the family moved, or the family the moved article is in
  std::int32_t articulo_ = 0;  // the article moved (article mode)
};

}  // namespace editor
