#pragma once
// formInicio: the editor's main window, a multiple-document window whose menus and toolbar
// lead to every other window.
#include <QMainWindow>
#include <QString>
#include <map>

class QAction;
class QMdiArea;
class QMenu;
class QToolBar;

namespace editor {

class FormInicio : public QMainWindow {
  Q_OBJECT
 public:
  FormInicio();

  // Load: every caption and tool tip in the editor's language, and no catalogue current.
  // Run again after a change of language.
  void MDIForm_Load();

  QMdiArea* areaHijas() const { return mdi_; }
  // A menu item by its name ("menuNuevo", ...), a toolbar button by its key ("botonNuevo", ...).
  QAction* menu(const QString& nombre) const;
  QAction* boton(const QString& clave) const;
  // The toolbar's buttons left to right, separators included.
  QToolBar* barra() const { return tbrMain_; }

  // The catalogue commands on or off, in their order.
  void habilitarCatalogo(bool habilitar);

  // Commands other windows reach.
  void menuNuevo_Click();
  void menuEmpresaNuevo_Click();
  void menuGenerar_Click();
  void menuExportarCatalogo_Click();
  void menuEliminar_Click();
  void menuActualizar_Click();
  void menuCopiar_Click();
  void menuCortar_Click();
  void menuPegar_Click();
  // A toolbar button's click, by its key.
  void tbrMain_ButtonClick(const QString& clave);

 protected:
  void closeEvent(QCloseEvent* evento) override;

 private:
  QMenu* nuevoMenu(QMenu* padre, const QString& nombre);
  QAction* nuevaAccion(QMenu* padre, const QString& nombre, void (FormInicio::*accion)());
  void crearMenus();
  void crearBarra();
  void menuIndice_Click();
  void avisarNoDisponible();

  QMdiArea* mdi_;
  QToolBar* tbrMain_ = nullptr;
  std::map<QString, QAction*> acciones_;
  std::map<QString, QMenu*> menus_;
  std::map<QString, QAction*> botones_;
};

}  // namespace editor
