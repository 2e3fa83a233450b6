/*
 * Drives the editor's main window, built by editor::Main over a prueba::Entorno. The environment's
 * dialogs record every message and answer from the queued respuestas list, and its shell records
 * what it opens. The fixture registers four test windows before Main so that menu and toolbar
 * commands can open them. It then reaches each command by object name through menu() and boton().
 * The tests check the menu and toolbar layout and texts, the catalogue commands enabled and
 * disabled as a group, the question asked before other windows close, window modes, missing
 * windows and help, clipboard commands and exit; a last test builds its own environment with
 * toolbar pictures on disk.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>

#include <filesystem>
#include <fstream>

#include "EntornoEditor.h"
#include "editor/Arranque.h"
#include "editor/FormInicio.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace {

using editor::FormInicio;

// Each test gets a fresh environment and a main window built in SetUp; f points at that window and
// is only valid once SetUp has succeeded.
class FormInicioTest : public ::testing::Test {
 protected:
  prueba::Entorno entorno;
  FormInicio* f = nullptr;

  void SetUp() override {
    // Written before Main runs, so start-up reads this setting.
    entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
    // Registering these names with the test window factory lets abrir_formulario and the menu
    // commands create these windows.
    for (const char* v : {"formDatos", "formAbrirCatalogo", "formGenerar", "formEmpresa"})
      editor::registrarVentana(QString::fromLatin1(v), prueba::ventanaDePrueba);
    // An ASSERT in SetUp stops the test before f is read if start-up fails.
    ASSERT_TRUE(editor::Main(entorno.servicios()));
    f = editor::estado().formInicio.data();
  }
  // m and b return the menu action and the toolbar action with the given object name.
  QAction* m(const char* nombre) { return f->menu(QString::fromLatin1(nombre)); }
  QAction* b(const char* clave) { return f->boton(QString::fromLatin1(clave)); }
  std::vector<QString> abiertos() {
    std::vector<QString> r;
    for (QWidget* w : editor::formularios_abiertos()) r.push_back(w->objectName());
    return r;
  }
  // True only when all five catalogue menu commands and both the delete and generate buttons are
  // enabled; menuNuevo, botonNuevo and botonAbrir are outside this group and are checked
  // separately.
  bool catalogoActivado() {
    for (const char* n : {"menuActualizar", "menuEliminar", "menuGenerar", "menuExportarCatalogo", "menuImportarCatalogo"})
      if (!m(n)->isEnabled()) return false;
    return b("botonEliminar")->isEnabled() && b("botonGenerar")->isEnabled();
  }
  // True only when every command of the same group is disabled; the negation of catalogoActivado
  // would also accept a mixed state, so this is checked on its own.
  bool catalogoDesactivado() {
    for (const char* n : {"menuActualizar", "menuEliminar", "menuGenerar", "menuExportarCatalogo", "menuImportarCatalogo"})
      if (m(n)->isEnabled()) return false;
    return !b("botonEliminar")->isEnabled() && !b("botonGenerar")->isEnabled();
  }
};

TEST_F(FormInicioTest, MenusToolbarAndTextsInOrder) {
  EXPECT_EQ(f->windowTitle(), QStringLiteral("Tolvane!"));
  QStringList barra;
  // Top-level entries as objectName=text, in the order the bar holds them.
  for (QAction* a : f->menuBar()->actions()) barra << a->objectName() + "=" + a->text();
  EXPECT_EQ(barra, QStringList({"MenuCatalogo=Catálogo", "menuEdicion=Edición", "menuEmpresa=Empresa",
                                "menuHerramientas=Herramientas", "menuIdioma=Cambiar idioma", "menuAyuda=Ayuda"}));
  QStringList catalogo;
  // Separators become "-" so their positions are checked along with the item texts.
  for (QAction* a : m("MenuCatalogo")->menu()->actions()) catalogo << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(catalogo, QStringList({"Nuevo", "Abrir", "Previsualizar/Generar", "Actualizar web", "-", "Eliminar", "-",
                                   "Salir"}));
  EXPECT_EQ(m("menuExportarCatalogo")->text(), QStringLiteral("artículos"));
  EXPECT_EQ(m("menuImportar")->text(), QStringLiteral("Importar..."));
  EXPECT_EQ(m("menuIndice")->text(), QStringLiteral("Índice"));
  // findChildren reaches the actions inside every submenu, so this covers all menu commands, not
  // only the top-level ones.
  for (QAction* a : f->menuBar()->findChildren<QAction*>()) EXPECT_TRUE(a->shortcut().isEmpty());

  QStringList botones;
  // Toolbar buttons are compared by name and tool tip, with one separator between the delete and
  // generate buttons.
  for (QAction* a : f->barra()->actions()) botones << (a->isSeparator() ? "-" : a->objectName() + "=" + a->toolTip());
  EXPECT_EQ(botones, QStringList({"botonNuevo=Nuevo", "botonAbrir=Abrir", "botonEliminar=Eliminar", "-",
                                  "botonGenerar=Previsualizar/Generar"}));
}

TEST_F(FormInicioTest, CatalogueCommandsSwitchTogether) {
  // Right after start-up no catalogue is open: the catalogue group is off while the new and open
  // buttons stay on.
  EXPECT_TRUE(catalogoDesactivado());
  EXPECT_TRUE(b("botonNuevo")->isEnabled());
  EXPECT_TRUE(b("botonAbrir")->isEnabled());
  editor::habilitar_menus_catalogo();
  EXPECT_TRUE(catalogoActivado());
  EXPECT_TRUE(m("menuNuevo")->isEnabled());
  editor::deshabilitar_menus_catalogo();
  EXPECT_TRUE(catalogoDesactivado());
  // A language change runs Load again; the texts follow the new base.
  editor::estado().baseIdioma = 11000;
  // Load is called directly on the window that is already shown, to rebuild the menu and toolbar
  // texts from the new base.
  f->MDIForm_Load();
  EXPECT_EQ(m("menuSalir")->text(), QStringLiteral("Atera"));
  EXPECT_EQ(b("botonNuevo")->toolTip(), QStringLiteral("Berria"));
}

TEST_F(FormInicioTest, NewCatalogueWithOnlyTheMainWindow) {
  editor::habilitar_menus_catalogo();
  // With only the main window open no question is asked; formDatos opens titled "Nuevo" and the
  // catalogue group turns off.
  m("menuNuevo")->trigger();
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
  EXPECT_EQ(editor::buscar_formulario(QStringLiteral("formDatos"))->windowTitle(), QStringLiteral("Nuevo"));
  EXPECT_TRUE(catalogoDesactivado());
}

TEST_F(FormInicioTest, NewCatalogueAsksBeforeClosingOtherWindows) {
  editor::abrir_formulario(QStringLiteral("formDatos"));
  QWidget* dialogo = editor::abrir_formulario(QStringLiteral("formEmpresa"));
  QWidget* datos = editor::buscar_formulario(QStringLiteral("formDatos"));
  editor::habilitar_menus_catalogo();

  // The first question gets Cancel: the warning is shown once and nothing changes, with the same
  // formDatos pointer and the catalogue group still on.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  f->tbrMain_ButtonClick(QStringLiteral("botonNuevo"));
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  const auto& pregunta = entorno.dialogos.mensajes[0];
  EXPECT_EQ(pregunta.texto, QStringLiteral("Esta operación cerrará todos los formularios abiertos"));
  EXPECT_EQ(pregunta.titulo, QStringLiteral("Tolvane!"));
  EXPECT_EQ(pregunta.botones, ui::Botones::OkCancelar);
  EXPECT_EQ(pregunta.icono, ui::Icono::Ninguno);
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos", "formEmpresa"}));
  EXPECT_EQ(editor::buscar_formulario(QStringLiteral("formDatos")), datos);
  EXPECT_TRUE(catalogoActivado());

  // With Ok the menu command acts as the button did: it closes formDatos and formEmpresa and opens
  // a new formDatos, so the pointer differs from the old one.
  entorno.dialogos.respuestas = {ui::Respuesta::Ok};
  m("menuNuevo")->trigger();
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
  QWidget* nuevo = editor::buscar_formulario(QStringLiteral("formDatos"));
  EXPECT_NE(nuevo, datos);
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formEmpresa")));
  EXPECT_EQ(nuevo->windowTitle(), QStringLiteral("Nuevo"));
  EXPECT_TRUE(catalogoDesactivado());
  (void)dialogo;
}

TEST_F(FormInicioTest, OpeningAgainClosesAndOpensAfresh) {
  m("menuAbrir")->trigger();
  QWidget* primera = editor::buscar_formulario(QStringLiteral("formAbrirCatalogo"));
  ASSERT_NE(primera, nullptr);
  // Text typed into the first instance lets the check below tell a new window from the old one
  // reused.
  static_cast<QLineEdit*>(primera->findChild<QLineEdit*>())->setText(QStringLiteral("escrito"));
  f->tbrMain_ButtonClick(QStringLiteral("botonAbrir"));
  QWidget* segunda = editor::buscar_formulario(QStringLiteral("formAbrirCatalogo"));
  EXPECT_NE(segunda, primera);
  EXPECT_TRUE(segunda->findChild<QLineEdit*>()->text().isEmpty());
  // Two windows are the main window plus one open-catalogue dialog: the first instance did not
  // stay open beside the second.
  EXPECT_EQ(abiertos().size(), 2u);

  m("menuEmpresaNuevo")->trigger();
  EXPECT_EQ(editor::buscar_formulario(QStringLiteral("formEmpresa"))->windowTitle(), QStringLiteral("Nueva"));
}

TEST_F(FormInicioTest, GenerationWindowInExportAndGenerateModes) {
  editor::habilitar_menus_catalogo();
  // In export mode formGenerar shows only its export button.
  m("menuExportarCatalogo")->trigger();
  QWidget* g = editor::buscar_formulario(QStringLiteral("formGenerar"));
  ASSERT_NE(g, nullptr);
  // isHidden reads the widget's own hidden flag, so the check works whether or not the window
  // itself is shown.
  auto visible = [](QWidget* w, const char* n) { return !w->findChild<QWidget*>(QString::fromLatin1(n))->isHidden(); };
  EXPECT_EQ(g->windowTitle(), QStringLiteral("Exportar..."));
  EXPECT_FALSE(visible(g, "botonGenerar"));
  EXPECT_FALSE(visible(g, "botonPrevisualizar"));
  EXPECT_TRUE(visible(g, "botonExportar"));

  // The generate button reopens formGenerar in generate mode, so the window is looked up again
  // rather than reusing g.
  f->tbrMain_ButtonClick(QStringLiteral("botonGenerar"));
  g = editor::buscar_formulario(QStringLiteral("formGenerar"));
  EXPECT_TRUE(visible(g, "botonGenerar"));
  EXPECT_TRUE(visible(g, "botonPrevisualizar"));
  EXPECT_FALSE(visible(g, "botonExportar"));
  // An unknown button key opens nothing: the count stays at the main window plus formGenerar.
  f->tbrMain_ButtonClick(QStringLiteral("botonDesconocido"));
  EXPECT_EQ(abiertos().size(), 2u);
}

// A window that this version does not have is announced, not opened.
TEST_F(FormInicioTest, MissingWindowsSaySo) {
  editor::habilitar_menus_catalogo();
  // Each of these commands shows one information message and opens no window; the messages are
  // cleared per command so the count is exact for each.
  for (const char* n : {"menuImportarEstilos", "menuActualizar", "menuImportarCatalogo"}) {
    entorno.dialogos.mensajes.clear();
    m(n)->trigger();
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u) << n;
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto, editor::textoVentanaNoDisponible());
    EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Informacion);
  }
  // After the three commands only the main window is open.
  EXPECT_EQ(abiertos().size(), 1u);

  // No help file: the message names the file looked for, and nothing is opened.
  entorno.dialogos.mensajes.clear();
  m("menuIndice")->trigger();
  EXPECT_TRUE(entorno.shell.abiertos.empty());
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto, QStringLiteral("No se encuentra el archivo de ayuda '%1'")
                                                    .arg(editor::estado().archivoAyuda));
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);

  // Once the espanol help file exists under the program folder, the same command hands its path to
  // the shell and adds no message, so the count stays at the earlier one.
  std::filesystem::create_directories(entorno.programa.carpeta() / "ayuda" / "espanol");
  std::ofstream(entorno.programa.carpeta() / "ayuda" / "espanol" / "ayuda_espanol.chm") << "ayuda";
  m("menuIndice")->trigger();
  ASSERT_EQ(entorno.shell.abiertos.size(), 1u);
  EXPECT_TRUE(entorno.shell.abiertos[0].endsWith(QStringLiteral("ayuda/espanol/ayuda_espanol.chm")));
  EXPECT_EQ(entorno.dialogos.mensajes.size(), 1u);
}

TEST_F(FormInicioTest, ClipboardCommandsOnTheActiveControl) {
  QClipboard* portapapeles = QApplication::clipboard();
  portapapeles->setText(QStringLiteral("antes"));
  m("menuPegar")->trigger();  // no window: nothing happens
  m("menuCopiar")->trigger();
  EXPECT_EQ(portapapeles->text(), QStringLiteral("antes"));

  // With formDatos open and its line edit focused, the clipboard commands act on that control.
  QWidget* w = editor::abrir_formulario(QStringLiteral("formDatos"));
  auto* texto = w->findChild<QLineEdit*>();
  texto->setFocus();
  texto->setText(QStringLiteral("hola mundo"));
  texto->setSelection(0, 5);
  // Cutting characters 0 to 5 of "hola mundo" moves "hola " to the clipboard and leaves "mundo".
  m("menuCortar")->trigger();
  EXPECT_EQ(portapapeles->text(), QStringLiteral("hola "));
  EXPECT_EQ(texto->text(), QStringLiteral("mundo"));
  texto->setSelection(0, 5);
  // Pasting over the selected "mundo" replaces it with the clipboard's "hola ".
  m("menuPegar")->trigger();
  EXPECT_EQ(texto->text(), QStringLiteral("hola "));
  texto->selectAll();
  m("menuCopiar")->trigger();
  EXPECT_EQ(portapapeles->text(), QStringLiteral("hola "));
}

TEST_F(FormInicioTest, ExitAsksAndCancelKeepsAnEmptyMainWindow) {
  editor::abrir_formulario(QStringLiteral("formDatos"));
  editor::abrir_formulario(QStringLiteral("formEmpresa"));
  editor::habilitar_menus_catalogo();
  // A cancelled exit still closes every other window and turns off the catalogue group, leaving
  // only a visible, empty main window.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  m("menuSalir")->trigger();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto, QStringLiteral("¿Desea salir de Tolvane!?"));
  EXPECT_EQ(entorno.dialogos.mensajes[0].titulo, QStringLiteral("Tolvane!"));
  EXPECT_EQ(entorno.dialogos.mensajes[0].botones, ui::Botones::OkCancelar);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(abiertos(), std::vector<QString>{"formInicio"});
  EXPECT_TRUE(catalogoDesactivado());

  entorno.dialogos.respuestas = {ui::Respuesta::Ok};
  // With Ok queued, close() is accepted: it returns true and the main window is hidden.
  EXPECT_TRUE(f->close());
  EXPECT_FALSE(f->isVisible());
}

}  // namespace

namespace {

// With the button pictures in the program folder the toolbar shows pictures; a button's text,
// seen where the toolbar has no room for it, is its tool tip's word, never its key.
TEST(BarraConImagenes, ButtonTextsAreTheirWords) {
  prueba::Entorno entorno;
  entorno.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
  // For each of the three picture states, one 16×16 PNG per toolbar button is written under
  // img/<state> before Main loads them.
  for (const char* sub : {"normal", "desactivado", "resaltado"}) {
    const auto carpeta = entorno.programa.carpeta() / "img" / sub;
    std::filesystem::create_directories(carpeta);
    for (const char* imagen : {"imgNuevo", "imgAbrir", "imgEliminar", "imgGenerar"}) {
      QPixmap p(16, 16);
      p.fill(Qt::darkBlue);
      ASSERT_TRUE(p.save(QString::fromStdString((carpeta / (std::string(imagen) + ".png")).string())));
    }
  }
  ASSERT_TRUE(editor::Main(entorno.servicios()));
  FormInicio* f = editor::estado().formInicio.data();
  // With the pictures found, the toolbar shows icons only.
  EXPECT_EQ(f->barra()->toolButtonStyle(), Qt::ToolButtonIconOnly);
  QStringList textos;
  for (QAction* a : f->barra()->actions()) {
    if (a->isSeparator()) continue;
    EXPECT_FALSE(a->icon().isNull());
    EXPECT_EQ(a->text(), a->toolTip());
    textos << a->text();
  }
  EXPECT_EQ(textos, QStringList({"Nuevo", "Abrir", "Eliminar", "Previsualizar/Generar"}));
}

}  // namespace
