#pragma once
// formAbrirEmpresa: lists every company; opens the selected one in the company dialog or
// deletes it when no catalogue uses it.
#include <QWidget>

#include "platform/ado/Recordset.h"

class QGroupBox;
class QPushButton;
class QTableView;

namespace editor {

class FormAbrirEmpresa : public QWidget {
  Q_OBJECT
 public:
  FormAbrirEmpresa();  // Load
  ~FormAbrirEmpresa() override;

  // Every company by name: Nempresa, Tempresa, Tlogo (titled by words 1703 to 1705).
  ado::Recordset rsEmpresas;

  void botonAbrir_Click();
  void botonEliminar_Click();
  void botonCancelar_Click();

  QTableView* rejillaEmpresas;
  QGroupBox* marco;
  QPushButton* botonAbrir;
  QPushButton* botonEliminar;
  QPushButton* botonCancelar;

 private:
  void Form_Load();
  void eliminar();
};

}  // namespace editor
