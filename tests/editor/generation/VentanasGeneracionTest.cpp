// The generation dialog, the folder chooser and the progress window, used as a user would.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <set>

#include "EntornoGeneracion.h"
#include "editor/Estado.h"
#include "editor/FormInicio.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormGenerar.h"
#include "editor/generation/FormProgreso.h"
#include "editor/generation/FormSelCarpeta.h"
#include "editor/generation/ModeloGeneracion.h"

namespace {

using namespace prueba;
using editor::FormGenerar;
using editor::FormProgreso;
using editor::FormSelCarpeta;

// Builds a bare window holding a single QLineEdit named "carpeta", owned by the window through its
// parent. The last test registers it under two form names so that the folder handed back by the
// chooser can be read with findChild.
QWidget* ventanaConCarpeta() {
  auto* w = new QWidget;
  auto* carpeta = new QLineEdit(w);
  carpeta->setObjectName(QStringLiteral("carpeta"));
  (new QVBoxLayout(w))->addWidget(carpeta);
  return w;
}

// Fixture for the dialog tests. Each test starts from a filled catalogue, the required files in
// place and an empty destination folder, and each test drives the windows through their buttons
// and menu handlers.
class Ventanas : public Generando {
 protected:
  void SetUp() override {
    Generando::SetUp();
    llenarCatalogo();
    ponerRequeridos();
    // The destination is a sibling of the program folder, not inside it. For example, "/t/prog"
    // gives "/t/prog_destino". The chooser refuses the program folder and its "files" subfolder
    // with message 5075, so a folder inside them could not be used here.
    destino = programa().string() + "_destino";
    fs::create_directories(destino);
  }
  // Besides deleting the destination, this clears whatever a test registered under these three
  // window names, so that no registration carries over to the next test.
  void TearDown() override {
    fs::remove_all(destino);
    for (const char* v : {"formExportarEstilo", "formImportarCsv", "formImportarCatalogo"})
      editor::anularVentana(QString::fromLatin1(v));
  }
  // The start form comes from the shared editor state, so its menu handlers act on the same state
  // the tests change, such as catalogoActivo.
  editor::FormInicio& inicio() { return *editor::estado().formInicio; }
  template <class T>
  T* ventana(const char* nombre) {
    // qobject_cast yields nullptr both when no form of that name is open and when it is of another
    // class. The tests rely on this to assert that a window did not open.
    return qobject_cast<T*>(editor::buscar_formulario(QString::fromLatin1(nombre)));
  }
  FormGenerar* generar() {
    // Opens the dialog the way the menu does. When the handler refuses, for instance with no
    // active catalogue, the lookup returns nullptr.
    inicio().menuGenerar_Click();
    return ventana<FormGenerar>("formGenerar");
  }
  FormProgreso* progreso() { return ventana<FormProgreso>("formProgreso"); }
  // The chooser opened from the dialog, standing on `carpeta`.
  FormSelCarpeta* elegir(FormGenerar* g, const fs::path& carpeta) {
    (g->modoGenerar() ? g->botonGenerar : g->botonExportar)->click();
    auto* s = ventana<FormSelCarpeta>("formSelCarpeta");
    // The path is set only when a chooser actually opened; otherwise nullptr goes back to the
    // caller.
    if (s) s->setPath(QString::fromStdString(carpeta.string()));
    return s;
  }
  std::set<std::string> nombres(const fs::path& carpeta) {
    std::set<std::string> r;
    // Only the folder's own entries, not its subfolders, and in a set, so that the comparison
    // ignores the iteration order.
    for (const auto& e : fs::directory_iterator(carpeta)) r.insert(e.path().filename().string());
    return r;
  }
  // A catalogue whose generation has no problem: its logos, cover and style are there.
  void catalogoLimpio() {
    // Catalogue 21, with its cover written just after, gives a run without missing-file notes.
    // Setting it active makes the menu handlers work on it rather than on the default catalogue.
    base().ejecutar("INSERT INTO datosCatalogo (Ncatalog, Tcatalog, Nempresa, Tidioma, Testilo, Mcatalog, Timagen) "
                    "VALUES (21, 'Limpio', 10, 'es', 'Prueba', '', 'jpg')");
    crearImagen(salida() / "files" / "portada_21.jpg", 30, 20);
    editor::estado().catalogoActivo = 21;
  }

  fs::path destino;
};

TEST_F(Ventanas, GenerateFaceCaptionsAndTree) {
  FormGenerar* g = generar();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->windowTitle(), "Previsualizar/Generar");
  EXPECT_EQ(g->Frame1->title(), w(2101));
  EXPECT_EQ(g->Frame2->title(), w(2102));
  // Every box starts checked. The reference and name boxes are disabled, so those two columns
  // cannot be turned off, while the other four are enabled.
  const std::vector<std::pair<QCheckBox*, const char*>> cajas = {
      {g->checkTreferen, "Referencia"}, {g->checkTarticul, "Nombre"}, {g->checkMarticul, "Descripción"},
      {g->checkTprecio, "Precio"},      {g->checkTfoto, "Imagen"},    {g->checkDocumentos, "Listado de documentos"}};
  for (const auto& [caja, texto] : cajas) {
    EXPECT_EQ(caja->text(), QString::fromUtf8(texto));
    EXPECT_TRUE(caja->isChecked()) << texto;
    EXPECT_EQ(caja->isEnabled(), caja != g->checkTreferen && caja != g->checkTarticul) << texto;
  }
  EXPECT_FALSE(g->botonPrevisualizar->isHidden());
  EXPECT_FALSE(g->botonGenerar->isHidden());
  EXPECT_TRUE(g->botonExportar->isHidden());
  EXPECT_TRUE(g->modoGenerar());

  auto* m = g->modelo;
  const QModelIndex raiz = m->index(0, 0);
  EXPECT_EQ(m->data(raiz, Qt::DisplayRole).toString(), QString::fromUtf8("Catálogo"));
  // The root's UserRole carries "#20#", a value separate from the caption shown.
  EXPECT_EQ(m->data(raiz, Qt::UserRole).toString(), "#20#");
  EXPECT_EQ(g->estructura->currentIndex(), raiz);
  EXPECT_TRUE(g->estructura->isExpanded(raiz));
  // Only the root is expanded at first; the family in row 1 stays collapsed.
  EXPECT_FALSE(g->estructura->isExpanded(m->index(1, 0, raiz)));
  EXPECT_EQ(m->rowCount(raiz), 4);
  for (int i = 0; i < g->arbol().size(); ++i) EXPECT_TRUE(g->arbol().nodo(i).marcado) << i;

  // A click on a family's box goes through the propagation.
  const QModelIndex jardin = m->index(1, 0, raiz);
  // Unchecking the family in row 1 also unchecks its first child and turns the root unchecked. The
  // family in row 0 keeps its mark, so the change spreads down to the children and up to the root
  // without touching siblings.
  ASSERT_TRUE(m->setData(jardin, Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(m->data(raiz, Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(m->data(m->index(0, 0, jardin), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(m->data(m->index(0, 0, raiz), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_TRUE(m->flags(jardin) & Qt::ItemIsUserCheckable);
}

TEST_F(Ventanas, ExportFaceAndOpeningClosesTheCatalogueImport) {
  // ventanaDePrueba stands in for the catalogue import so that the test can check that opening the
  // export closes it.
  editor::registrarVentana(QStringLiteral("formImportarCatalogo"), ventanaDePrueba);
  editor::abrir_formulario(QStringLiteral("formImportarCatalogo"));
  inicio().menuExportarCatalogo_Click();
  auto* g = ventana<FormGenerar>("formGenerar");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->windowTitle(), "Exportar...");
  EXPECT_TRUE(g->botonPrevisualizar->isHidden());
  EXPECT_TRUE(g->botonGenerar->isHidden());
  EXPECT_FALSE(g->botonExportar->isHidden());
  EXPECT_FALSE(g->modoGenerar());
  EXPECT_FALSE(editor::formulario_abierto(QStringLiteral("formImportarCatalogo")));
}

TEST_F(Ventanas, WithoutACatalogueTheDialogDoesNotOpen) {
  // With no active catalogue, the handler shows one critical message and opens no dialog.
  editor::estado().catalogoActivo = 0;
  EXPECT_EQ(generar(), nullptr);
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
}

TEST_F(Ventanas, PreviewWithProblemsStillStartsTheViewer) {
  FormGenerar* g = generar();
  g->botonPrevisualizar->click();
  // procesar() lets the queued work finish before the files and the started programs are checked.
  procesar();
  for (const char* f : {"tree_nested.xml", "secciones.xml", "estilo.xml"}) EXPECT_TRUE(fs::exists(salida() / f)) << f;
  ASSERT_EQ(entorno.shell.iniciados.size(), 1u);
  // The preview starts the viewer program "catalogo" in the output folder with no arguments, not
  // through the shell's open action.
  EXPECT_EQ(entorno.shell.iniciados[0].programa, QString::fromStdString((salida() / "catalogo").string()));
  EXPECT_TRUE(entorno.shell.iniciados[0].argumentos.isEmpty());
  EXPECT_EQ(entorno.shell.iniciados[0].carpeta, QString::fromStdString(salida().string()));
  EXPECT_EQ(entorno.shell.abiertos.size(), 0u);
  EXPECT_FALSE(editor::formulario_abierto("formGenerar"));

  FormProgreso* p = progreso();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->enProgreso);
  EXPECT_EQ(p->windowTitle(), "Previsualizar");
  EXPECT_EQ(p->etiquetaResultado->text(), QString::fromUtf8("Se ha producido algún error al generar el catálogo"));
  EXPECT_FALSE(p->botonDetalle->isHidden());
  EXPECT_TRUE(p->botonCancelar->isHidden());
  QString falta = w(5062);
  // Each missing file gives message 5062 with "[FOTO]" replaced by its name, and each note ends
  // with CR LF. The default catalogue lacks three files: a document, an article image and one more
  // image.
  EXPECT_EQ(p->notas(), falta.replace("[FOTO]", "file_5001.doc") + "\r\n" + w(5062).replace("[FOTO]", "artimg_1001.jpg") +
                            "\r\n" + w(5062).replace("[FOTO]", "conimg_402.jpg") + "\r\n");
  // The window is 1230 twips tall until "detail" is clicked and 6200 twips after. The detail
  // button then hides and the cancel button shows.
  const int compacto = p->parentWidget()->height();
  EXPECT_EQ(compacto, editor::twipsAPixeles(1230));
  p->botonDetalle->click();
  EXPECT_EQ(p->parentWidget()->height(), editor::twipsAPixeles(6200));
  EXPECT_TRUE(p->botonDetalle->isHidden());
  EXPECT_FALSE(p->botonCancelar->isHidden());
  EXPECT_EQ(p->textoNotas->toPlainText().split('\n').size(), 3);
  p->botonCancelar->click();
  EXPECT_FALSE(editor::formulario_abierto("formProgreso"));
}

TEST_F(Ventanas, ACleanRunAndTheBusyWindow) {
  catalogoLimpio();
  FormGenerar* g = generar();
  g->botonPrevisualizar->click();
  // The progress window is checked without procesar(), so it is already there right after the
  // click.
  FormProgreso* p = progreso();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->notas(), "");
  EXPECT_EQ(p->etiquetaResultado->text(), QString::fromUtf8("Catálogo generado correctamente"));
  EXPECT_TRUE(p->botonDetalle->isHidden());
  EXPECT_FALSE(p->botonCancelar->isHidden());

  // While busy the window refuses to close, by its button or its frame.
  p->enProgreso = true;
  p->botonCancelar->click();
  EXPECT_FALSE(editor::cerrar_formulario(p));
  EXPECT_TRUE(editor::formulario_abierto("formProgreso"));
  // Two messages: one from the cancel button and one from the refused cerrar_formulario. Only the
  // first one is checked.
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto, "Espera a que termine el proceso");
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Ninguno);
  EXPECT_EQ(entorno.dialogos.mensajes[0].titulo, "Tolvane!");
  p->enProgreso = false;
  // A note written to the current log must not appear in the next run's window.
  editor::anotar_progreso("viejo");

  // A new run starts from a new window with an empty log.
  generar()->botonPrevisualizar->click();
  procesar();
  EXPECT_NE(progreso(), p);
  EXPECT_EQ(progreso()->notas(), "");
}

TEST_F(Ventanas, ChooserRefusesAndKeepsEverythingOpen) {
  FormGenerar* g = generar();
  // Root gives message 5072. The program folder and its "files" subfolder both give message 5075.
  const std::pair<fs::path, int> casos[] = {{"/", 5072}, {programa(), 5075}, {salida() / "files", 5075}};
  for (const auto& [carpeta, palabra] : casos) {
    entorno.dialogos.mensajes.clear();
    FormSelCarpeta* s = elegir(g, carpeta);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), w(2103));
    s->botonModificarNuevo->click();
    ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u) << carpeta;
    EXPECT_EQ(entorno.dialogos.mensajes[0].texto, w(palabra));
    EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Exclamacion);
    EXPECT_TRUE(editor::formulario_abierto("formSelCarpeta"));
    EXPECT_TRUE(editor::formulario_abierto("formGenerar"));
    EXPECT_FALSE(editor::formulario_abierto("formProgreso"));
  }
  // None of the refused choices wrote anything into the output folder.
  EXPECT_FALSE(fs::exists(salida() / "tree_nested.xml"));
}

TEST_F(Ventanas, ChooserDriveThatIsGoneAndCancel) {
  FormSelCarpeta* s = elegir(generar(), destino);
  // An entry for a drive that does not exist. Choosing it gives a critical message and leaves the
  // path where it was.
  s->Drive1->addItem(QStringLiteral("/no/hay/tal/unidad"));
  s->Drive1->setCurrentIndex(s->Drive1->count() - 1);
  s->Drive1_Change();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].texto, "Unidad no disponible");
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
  EXPECT_EQ(s->Path(), QString::fromStdString(destino.string()));
  s->Drive1->setCurrentIndex(0);
  s->Drive1_Change();
  // Entry 0 of the drive list is the root here.
  EXPECT_EQ(s->Path(), "/");
  s->botonCancelar->click();
  EXPECT_FALSE(editor::formulario_abierto("formSelCarpeta"));
  EXPECT_TRUE(editor::formulario_abierto("formGenerar"));
}

TEST_F(Ventanas, ChooserGeneratesIntoTheChosenFolder) {
  FormSelCarpeta* s = elegir(generar(), destino);
  s->botonModificarNuevo->click();
  procesar();
  // A generation writes these eight entries: the viewer, the three XML files, the image, the
  // "files" folder and the "estilo" entry.
  EXPECT_EQ(nombres(destino), (std::set<std::string>{"catalogo", "catalogo.swf", "nofoto.jpg", "tree_nested.xml",
                                                     "secciones.xml", "estilo.xml", "files", "estilo"}));
  EXPECT_FALSE(editor::formulario_abierto("formSelCarpeta"));
  EXPECT_FALSE(editor::formulario_abierto("formGenerar"));
  FormProgreso* p = progreso();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->windowTitle(), "Generar");
  EXPECT_FALSE(p->enProgreso);
  EXPECT_TRUE(entorno.shell.iniciados.empty());  // a generation never starts the viewer
  // The catalogue's movie reads a stored CR LF as an LF.
  EXPECT_NE(bytes(destino / "tree_nested.xml").find("L\xEDnea 1\nL\xEDnea 2"), std::string::npos);
}

TEST_F(Ventanas, ChooserExports) {
  inicio().menuExportarCatalogo_Click();
  FormSelCarpeta* s = elegir(ventana<FormGenerar>("formGenerar"), destino);
  EXPECT_EQ(s->windowTitle(), w(2104));
  s->botonModificarNuevo->click();
  procesar();
  // An export writes only the tree and its files. Its notes name two missing files, not the three
  // a preview reports.
  EXPECT_EQ(nombres(destino), (std::set<std::string>{"files", "tree_nested.xml"}));
  EXPECT_EQ(progreso()->windowTitle(), "Exportar");
  // An export keeps every CR, for the import to read back the text as it was stored.
  EXPECT_NE(bytes(destino / "tree_nested.xml").find("L\xEDnea 1&#13;\nL\xEDnea 2"), std::string::npos);
  EXPECT_EQ(progreso()->notas(), w(5062).replace("[FOTO]", "file_5001.doc") + "\r\n" +
                                     w(5062).replace("[FOTO]", "artimg_1001.jpg") + "\r\n");
}

TEST_F(Ventanas, AFailedRunIsReportedAndTheWindowsStay) {
  fs::remove_all(destino);
  // A regular file sits where the destination folder should be, so the run fails. One critical
  // message appears, no progress window opens and both dialogs stay open.
  escribirTexto(destino, "un archivo, no una carpeta");
  FormSelCarpeta* s = elegir(generar(), destino);
  s->botonModificarNuevo->click();
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 1u);
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Critico);
  EXPECT_EQ(entorno.dialogos.mensajes[0].titulo, "Tolvane!");
  EXPECT_FALSE(editor::formulario_abierto("formProgreso"));
  EXPECT_TRUE(editor::formulario_abierto("formSelCarpeta"));
  EXPECT_TRUE(editor::formulario_abierto("formGenerar"));
  fs::remove(destino);
}

// The chooser is opened on its own while both the style export and the CSV import are open.
TEST_F(Ventanas, ChooserHandsTheFolderBackToTheStyleExportFirst) {
  editor::registrarVentana(QStringLiteral("formExportarEstilo"), ventanaConCarpeta);
  editor::registrarVentana(QStringLiteral("formImportarCsv"), ventanaConCarpeta);
  auto* csv = editor::abrir_formulario(QStringLiteral("formImportarCsv"));
  auto* estilo = editor::abrir_formulario(QStringLiteral("formExportarEstilo"));
  auto* s = qobject_cast<FormSelCarpeta*>(editor::abrir_formulario(QStringLiteral("formSelCarpeta")));
  s->setPath(QStringLiteral("/"));
  s->botonModificarNuevo->click();  // refused as ever
  // A refused folder hands nothing back.
  EXPECT_EQ(estilo->findChild<QLineEdit*>("carpeta")->text(), "");
  s->setPath(QString::fromStdString(destino.string()));
  s->botonModificarNuevo->click();
  EXPECT_EQ(estilo->findChild<QLineEdit*>("carpeta")->text(), QString::fromStdString(destino.string()));
  // With both forms open, only the style export receives the folder. The chooser closes, no run
  // starts and the destination stays empty.
  EXPECT_EQ(csv->findChild<QLineEdit*>("carpeta")->text(), "");
  EXPECT_FALSE(editor::formulario_abierto("formSelCarpeta"));
  EXPECT_FALSE(editor::formulario_abierto("formProgreso"));
  EXPECT_EQ(nombres(destino).size(), 0u);
}

}  // namespace
