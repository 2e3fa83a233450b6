/*
 * Builds the editor's main window: a multiple-document area, a menu bar and a toolbar, with every
 * menu item, submenu and toolbar action registered by name in acciones_, menus_ or botones_ so
 * MDIForm_Load and other windows can find them. The constructor builds everything before
 * MDIForm_Load runs, and Load uses each item it looks up without a null check. Many handlers open
 * another window by name; the edit commands act on the focused control of the active child window.
 * Closing closes the child windows first, oldest first, and then asks for confirmation.
 */
#include "editor/FormInicio.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>

#include "editor/EliminarCatalogo.h"
#include "editor/Estado.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/medios/MediosEnEspera.h"
#include "platform/ui/Dialogos.h"

namespace editor {
namespace {

// Captions of the menu items and the words they show, in the order Load sets them.
struct Texto {
  // Object name of the menu item, submenu or toolbar action, as registered in crearMenus or
  // crearBarra.
  const char* nombre;
  // Word number passed to palabra for the caption.
  int palabra;
};
// Every name here must be created by crearMenus, since MDIForm_Load uses the looked-up item
// directly. The style and catalogue items of the export and import submenus share words 1031 and
// 1032, so both submenus show the same two captions.
constexpr Texto kMenus[] = {
    {"MenuCatalogo", 1001}, {"menuNuevo", 1002},  {"menuAbrir", 1003},
    {"menuGenerar", 1004},  {"menuActualizar", 1005}, {"menuEliminar", 1007},
    {"menuSalir", 1008},    {"menuEmpresa", 1020}, {"menuEmpresaNuevo", 1021},
    {"menuEmpresaModificar", 1022}, {"menuHerramientas", 1030}, {"menuExportar", 1033},
    {"menuImportar", 1034}, {"menuExportarEstilos", 1031}, {"menuExportarCatalogo", 1032},
    {"menuImportarEstilos", 1031}, {"menuImportarCatalogo", 1032}, {"menuIdioma", 1050},
    {"menuAyuda", 1051},    {"menuEmpezar", 1052}, {"menuIndice", 1053},
    {"menuAcerca", 1054},   {"menuEdicion", 1060}, {"menuCopiar", 1061},
    {"menuCortar", 1062},   {"menuPegar", 1063},
};
// Keys created by crearBarra; botonActualizar has no entry because the toolbar has no such button.
constexpr Texto kBotones[] = {
    {"botonNuevo", 1002}, {"botonAbrir", 1003}, {"botonEliminar", 1007}, {"botonGenerar", 1004}};
// Menu items habilitarCatalogo switches together; each must exist in acciones_, as its result is
// used unchecked.
constexpr const char* kMenusCatalogo[] = {"menuActualizar", "menuEliminar", "menuGenerar",
                                          "menuExportarCatalogo", "menuImportarCatalogo"};
// Toolbar buttons switched with the catalogue menu items.
constexpr const char* kBotonesCatalogo[] = {"botonEliminar", "botonGenerar"};

// Loads <program folder>/img/normal/<imagen>.png, plus the same file name from the desactivado and
// resaltado folders for the disabled and active states. For "imgNuevo" the normal picture is
// img/normal/imgNuevo.png. When the normal picture is missing, it returns a null icon without
// trying the other two, and crearBarra then falls back to text.
QIcon icono(const char* imagen) {
  const auto carpeta = estado().carpetaPrograma() / "img";
  const QString archivo = QString::fromLatin1(imagen) + ".png";
  // The folder is joined as a filesystem path, and the file name is then appended with '/'.
  auto ruta = [&](const char* sub) { return QString::fromStdString((carpeta / sub).string()) + '/' + archivo; };
  QIcon i;
  const QPixmap normal(ruta("normal"));
  if (normal.isNull()) return i;
  i.addPixmap(normal, QIcon::Normal);
  i.addPixmap(QPixmap(ruta("desactivado")), QIcon::Disabled);
  i.addPixmap(QPixmap(ruta("resaltado")), QIcon::Active);
  return i;
}

// The active control of the window active inside the main window.
QWidget* controlActivo(QMdiArea* mdi) {
  // No active child window, or one with no widget, gives null; focusWidget itself may also be
  // null, so callers must handle null.
  QMdiSubWindow* sub = mdi->activeSubWindow();
  if (!sub || !sub->widget()) return nullptr;
  return sub->widget()->focusWidget();
}

// A combo box counts only when it has a line edit (editable); otherwise null is returned and the
// edit commands do nothing for it.
QLineEdit* lineaDe(QWidget* w) {
  if (auto* l = qobject_cast<QLineEdit*>(w)) return l;
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
  return nullptr;
}

}  // namespace

// WA_DeleteOnClose means the window object is destroyed once closeEvent accepts the close.
FormInicio::FormInicio() : mdi_(new QMdiArea(this)) {
  setObjectName(QStringLiteral("formInicio"));
  setAttribute(Qt::WA_DeleteOnClose);
  setCentralWidget(mdi_);
  // A window that closes hands over to the one used before it (each window's frame prefers the
  // window that opened it), never to the first one opened just because it came first.
  mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  // Menu bar order follows creation order in crearMenus; the toolbar comes after the menus.
  crearMenus();
  crearBarra();
  resize(1000, 720);
}

// With no parent the menu goes on the menu bar. The menu and its menu action are both registered
// under the same name, so menu(nombre) also finds submenus and their enabled state can be switched
// through the action.
QMenu* FormInicio::nuevoMenu(QMenu* padre, const QString& nombre) {
  QMenu* m = padre ? padre->addMenu(QString()) : menuBar()->addMenu(QString());
  m->setObjectName(nombre);
  m->menuAction()->setObjectName(nombre);
  menus_[nombre] = m;
  acciones_[nombre] = m->menuAction();
  return m;
}

// Registers a named item and binds a member-function handler through a lambda that captures the
// member pointer.
QAction* FormInicio::nuevaAccion(QMenu* padre, const QString& nombre, void (FormInicio::*accion)()) {
  QAction* a = padre->addAction(QString());
  a->setObjectName(nombre);
  acciones_[nombre] = a;
  connect(a, &QAction::triggered, this, [this, accion]() { (this->*accion)(); });
  return a;
}

// abrir makes a handler that opens a window by its object name. simple only creates and registers
// an item, and conectar attaches any handler to it.
void FormInicio::crearMenus() {
  auto abrir = [](const char* ventana) {
    return [ventana]() { abrir_formulario(QString::fromLatin1(ventana)); };
  };
  auto conectar = [this](QAction* a, std::function<void()> f) { connect(a, &QAction::triggered, this, std::move(f)); };
  auto simple = [this](QMenu* padre, const char* nombre) {
    QAction* a = padre->addAction(QString());
    a->setObjectName(QString::fromLatin1(nombre));
    acciones_[a->objectName()] = a;
    return a;
  };

  QMenu* catalogo = nuevoMenu(nullptr, QStringLiteral("MenuCatalogo"));
  nuevaAccion(catalogo, QStringLiteral("menuNuevo"), &FormInicio::menuNuevo_Click);
  conectar(simple(catalogo, "menuAbrir"), abrir("formAbrirCatalogo"));
  nuevaAccion(catalogo, QStringLiteral("menuGenerar"), &FormInicio::menuGenerar_Click);
  nuevaAccion(catalogo, QStringLiteral("menuActualizar"), &FormInicio::menuActualizar_Click);
  // Separators get names but are not registered, so menu() never returns them.
  catalogo->addSeparator()->setObjectName(QStringLiteral("menuLinea"));
  nuevaAccion(catalogo, QStringLiteral("menuEliminar"), &FormInicio::menuEliminar_Click);
  catalogo->addSeparator()->setObjectName(QStringLiteral("menuLinea2"));
  // Exit goes through close(), so the checks in closeEvent apply to it too.
  conectar(simple(catalogo, "menuSalir"), [this]() { close(); });

  QMenu* edicion = nuevoMenu(nullptr, QStringLiteral("menuEdicion"));
  nuevaAccion(edicion, QStringLiteral("menuCopiar"), &FormInicio::menuCopiar_Click);
  nuevaAccion(edicion, QStringLiteral("menuCortar"), &FormInicio::menuCortar_Click);
  nuevaAccion(edicion, QStringLiteral("menuPegar"), &FormInicio::menuPegar_Click);

  QMenu* empresa = nuevoMenu(nullptr, QStringLiteral("menuEmpresa"));
  nuevaAccion(empresa, QStringLiteral("menuEmpresaNuevo"), &FormInicio::menuEmpresaNuevo_Click);
  conectar(simple(empresa, "menuEmpresaModificar"), abrir("formAbrirEmpresa"));

  QMenu* herramientas = nuevoMenu(nullptr, QStringLiteral("menuHerramientas"));
  QMenu* exportar = nuevoMenu(herramientas, QStringLiteral("menuExportar"));
  conectar(simple(exportar, "menuExportarEstilos"), abrir("formExportarEstilo"));
  nuevaAccion(exportar, QStringLiteral("menuExportarCatalogo"), &FormInicio::menuExportarCatalogo_Click);
  QMenu* importar = nuevoMenu(herramientas, QStringLiteral("menuImportar"));
  conectar(simple(importar, "menuImportarEstilos"), abrir("formImportarEstilo"));
  conectar(simple(importar, "menuImportarCatalogo"), abrir("formImportarCatalogo"));

  // The language item is a bare action on the menu bar, not a submenu, so it is only in acciones_
  // and MDIForm_Load sets its caption with setText.
  QAction* idioma = menuBar()->addAction(QString());
  idioma->setObjectName(QStringLiteral("menuIdioma"));
  acciones_[idioma->objectName()] = idioma;
  conectar(idioma, abrir("formIdioma"));

  QMenu* ayuda = nuevoMenu(nullptr, QStringLiteral("menuAyuda"));
  conectar(simple(ayuda, "menuEmpezar"), []() { mostrar_formulario(QStringLiteral("formAyudaInicio")); });
  nuevaAccion(ayuda, QStringLiteral("menuIndice"), &FormInicio::menuIndice_Click);
  conectar(simple(ayuda, "menuAcerca"), []() { mostrar_formulario(QStringLiteral("formAbout")); });
}

// An entry with a null key adds a separator, so the toolbar shows Nuevo, Abrir and Eliminar, then
// a separator, then Generar.
void FormInicio::crearBarra() {
  tbrMain_ = addToolBar(QString());
  tbrMain_->setObjectName(QStringLiteral("tbrMain"));
  tbrMain_->setMovable(false);
  const struct {
    const char* clave;
    const char* imagen;
  } botones[] = {{"botonNuevo", "imgNuevo"}, {"botonAbrir", "imgAbrir"}, {"botonEliminar", "imgEliminar"},
                 {nullptr, nullptr}, {"botonGenerar", "imgGenerar"}};
  // Icons are shown only if every button's normal picture loaded. If, for example, imgEliminar.png
  // is missing, all four buttons switch to text-only.
  bool conImagenes = true;
  for (const auto& b : botones) {
    if (!b.clave) {
      tbrMain_->addSeparator();
      continue;
    }
    QAction* a = tbrMain_->addAction(QString());
    a->setObjectName(QString::fromLatin1(b.clave));
    // The key is also stored as the action's data so code holding only the QAction can recover it.
    a->setData(QString::fromLatin1(b.clave));
    const QIcon i = icono(b.imagen);
    conImagenes = conImagenes && !i.isNull();
    a->setIcon(i);
    botones_[a->objectName()] = a;
    const QString clave = a->objectName();
    // The key is captured by value, so the click handler does not depend on the action object's
    // name later.
    connect(a, &QAction::triggered, this, [this, clave]() { tbrMain_ButtonClick(clave); });
  }
  tbrMain_->setToolButtonStyle(conImagenes ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
}

// Unknown names give null.
QAction* FormInicio::menu(const QString& nombre) const {
  auto it = acciones_.find(nombre);
  return it == acciones_.end() ? nullptr : it->second;
}

// Unknown keys give null.
QAction* FormInicio::boton(const QString& clave) const {
  auto it = botones_.find(clave);
  return it == botones_.end() ? nullptr : it->second;
}

// Titles are set through menus_ first because submenus are registered in both maps, and a QMenu's
// title is what the menu bar shows. Plain items take setText on their action.
void FormInicio::MDIForm_Load() {
  setWindowTitle(palabra(1000));
  for (const auto& t : kMenus) {
    const QString texto = palabra(t.palabra);
    const QString nombre = QString::fromLatin1(t.nombre);
    if (auto it = menus_.find(nombre); it != menus_.end()) it->second->setTitle(texto);
    else menu(nombre)->setText(texto);
  }
  for (const auto& b : kBotones) {
    QAction* a = boton(QString::fromLatin1(b.nombre));
    const QString texto = palabra(b.palabra);
    // The words are the button's text too: shown without pictures and in the overflow menu.
    a->setText(texto);
    a->setToolTip(texto);
  }
  // Leaves the editor with no catalogue current.
  estado().catalogoActivo = 0;
}

// Only the items named in kMenusCatalogo and kBotonesCatalogo are switched; Nuevo, Abrir and the
// rest stay as they are.
void FormInicio::habilitarCatalogo(bool habilitar) {
  for (const char* m : kMenusCatalogo) menu(QString::fromLatin1(m))->setEnabled(habilitar);
  for (const char* b : kBotonesCatalogo) boton(QString::fromLatin1(b))->setEnabled(habilitar);
}

// Keys that match no branch do nothing.
void FormInicio::tbrMain_ButtonClick(const QString& clave) {
  if (clave == QLatin1String("botonNuevo")) menuNuevo_Click();
  else if (clave == QLatin1String("botonAbrir")) abrir_formulario(QStringLiteral("formAbrirCatalogo"));
  else if (clave == QLatin1String("botonEliminar")) menuEliminar_Click();
  else if (clave == QLatin1String("botonGenerar")) menuGenerar_Click();
  else if (clave == QLatin1String("botonActualizar")) menuActualizar_Click();
}

void FormInicio::menuNuevo_Click() {
  // The list includes the main window, so more than one entry means child windows are open. The
  // user may cancel with word 5042; otherwise each child is closed, and one that refuses stops the
  // whole command before the new window opens.
  if (formularios_abiertos().size() > 1) {
    const auto r = estado().dialogos().mensaje(this, palabra(5042), estado().tituloPrograma, ui::Botones::OkCancelar,
                                               ui::Icono::Ninguno);
    if (r != ui::Respuesta::Ok) return;
    // Always the one loaded earliest after the main window, until only the main window is left.
    for (auto abiertos = formularios_abiertos(); abiertos.size() > 1; abiertos = formularios_abiertos())
      if (!cerrar_formulario(abiertos[1])) return;
  }
  // The window may not be shown (null), in which case only the catalogue commands are switched
  // off.
  if (QWidget* datos = mostrar_formulario(QStringLiteral("formDatos"))) datos->setWindowTitle(palabra(1002));
  // Done after formDatos is shown, so the new catalogue starts with the catalogue commands off.
  deshabilitar_menus_catalogo();
}

void FormInicio::menuEmpresaNuevo_Click() {
  // The caption is set only when the window was opened.
  if (QWidget* w = abrir_formulario(QStringLiteral("formEmpresa"))) w->setWindowTitle(palabra(1021));
}

void FormInicio::menuGenerar_Click() {
  // formGenerar serves both generating and exporting; hiding its export button makes it the
  // generate window. A missing button is skipped.
  if (QWidget* w = abrir_formulario(QStringLiteral("formGenerar")))
    if (auto* b = w->findChild<QWidget*>(QStringLiteral("botonExportar"))) b->setVisible(false);
}

void FormInicio::menuExportarCatalogo_Click() {
  // The same window with its generate and preview buttons hidden and caption 1033 becomes the
  // export window.
  if (QWidget* w = abrir_formulario(QStringLiteral("formGenerar"))) {
    for (const char* nombre : {"botonGenerar", "botonPrevisualizar"})
      if (auto* b = w->findChild<QWidget*>(QString::fromLatin1(nombre))) b->setVisible(false);
    w->setWindowTitle(palabra(1033));
  }
}

void FormInicio::avisarNoDisponible() {
  estado().dialogos().mensaje(this, textoVentanaNoDisponible(), estado().tituloPrograma, ui::Botones::Ok,
                              ui::Icono::Informacion);
}

void FormInicio::menuEliminar_Click() { eliminar_catalogo(this); }

// The web update belongs to a window outside this system: the item is switched with the
// catalogue commands and says that it is not available.
void FormInicio::menuActualizar_Click() { avisarNoDisponible(); }

void FormInicio::menuIndice_Click() {
  // The help file is opened only when ayuda_presente finds it.
  if (ayuda_presente(this, estado().archivoAyuda)) abrir_archivo(this, estado().archivoAyuda);
}

// With a line edit that has no selection, the clipboard is set to empty text. Other kinds of
// control, or no focused control, leave the clipboard unchanged.
void FormInicio::menuCopiar_Click() {
  QWidget* w = controlActivo(mdi_);
  QClipboard* portapapeles = QApplication::clipboard();
  if (auto* l = lineaDe(w)) portapapeles->setText(l->selectedText());
  else if (auto* t = qobject_cast<QTextEdit*>(w)) portapapeles->setText(t->textCursor().selectedText());
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) portapapeles->setText(p->textCursor().selectedText());
}

void FormInicio::menuCortar_Click() {
  QWidget* w = controlActivo(mdi_);
  QClipboard* portapapeles = QApplication::clipboard();
  if (auto* l = lineaDe(w)) {
    portapapeles->setText(l->selectedText());
    // del() without a selection would delete the character after the cursor, so it runs only when
    // text is selected.
    if (l->hasSelectedText()) l->del();
  } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
    portapapeles->setText(t->textCursor().selectedText());
    // textCursor returns a copy, but the copy edits the same document, so the selection is removed
    // from the control.
    t->textCursor().removeSelectedText();
  } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
    portapapeles->setText(p->textCursor().selectedText());
    p->textCursor().removeSelectedText();
  }
}

void FormInicio::menuPegar_Click() {
  QWidget* w = controlActivo(mdi_);
  const QString texto = QApplication::clipboard()->text();
  // Both insert calls replace any selected text with the clipboard text at the cursor.
  if (auto* l = lineaDe(w)) l->insert(texto);
  else if (auto* t = qobject_cast<QTextEdit*>(w)) t->textCursor().insertText(texto);
  else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->textCursor().insertText(texto);
}

void FormInicio::closeEvent(QCloseEvent* evento) {
  // The child windows go first, each running its own Unload.
  for (auto abiertos = formularios_abiertos(); abiertos.size() > 1; abiertos = formularios_abiertos()) {
    // The list is fetched again after each close because closing changes it. A child that refuses
    // keeps the main window open and leaves the remaining children open.
    if (!cerrar_formulario(abiertos[1])) {
      evento->ignore();
      return;
    }
  }
  const auto r =
      estado().dialogos().mensaje(this, palabra(5001), palabra(1000), ui::Botones::OkCancelar, ui::Icono::Ninguno);
  if (r == ui::Respuesta::Ok) {
    // Pending media are reported before the close is accepted and the window is deleted.
    avisar_medios_pendientes(this);
    evento->accept();
    return;
  }
  evento->ignore();
  // The child windows are already closed, so no catalogue window is open; the catalogue commands
  // are switched off to match.
  deshabilitar_menus_catalogo();
}

}  // namespace editor
