#pragma once
// formAbrirCatalogo: lists every stored catalogue, newest first, and opens the chosen one in
// the catalogue window.
#include <QWidget>

#include "platform/ado/Recordset.h"

class QGroupBox;
class QPushButton;
class QTableView;

namespace editor {

class FormAbrirCatalogo : public QWidget {
  Q_OBJECT
 public:
  FormAbrirCatalogo();  // Load
  ~FormAbrirCatalogo() override;

  // Every catalogue: Ncatalog, Tcatalog, Falta (shown dd/mm/yyyy), Tidioma, titled by words
  // 1603 to 1606, newest date first.
  ado::Recordset rsCatalogos;

  void botonAbrir_Click();

  QGroupBox* Frame1;
  QTableView* rejillaCatalogos;
  QPushButton* botonAbrir;

 private:
  void Form_Load();
};

}  // namespace editor
