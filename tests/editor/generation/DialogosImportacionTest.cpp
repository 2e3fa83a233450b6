/*
 * Tests the import and style-package dialogs. The first tests drive the catalogue import dialog:
 * the options that show or hide the separator, the checks on the chosen file and its folders, and
 * the fact that an XML import closes the dialog whether or not it succeeds. PaqueteEstilo keeps
 * packages in a temporary folder outside the program folder. It exports a style through the folder
 * chooser, imports it into a second program environment started with editor::Main, and shows that
 * faulty packages are refused before anything is copied.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "EntornoImportacion.h"
#include "editor/Arranque.h"
#include "editor/FormDatos.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormSelCarpeta.h"
#include "editor/generation/FormExportarEstilo.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarEstilo.h"
#include "editor/generation/Importacion.h"

namespace {

using namespace prueba;

// Opens the import dialog after the base fixture. abierto() checks whether it is still registered
// as an open window.
class DialogoImportar : public ImportacionAbierta {
 protected:
  editor::FormImportarCatalogo* d = nullptr;
  void SetUp() override {
    ImportacionAbierta::SetUp();
    d = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
    ASSERT_NE(d, nullptr);
  }
  bool abierto() { return editor::buscar_formulario("formImportarCatalogo") != nullptr; }
};

TEST_F(DialogoImportar, OptionsShowTheSeparatorForDelimitedTextOnly) {
  // The dialog opens with option 1 checked and ";" as the separator.
  EXPECT_TRUE(d->Option1[1]->isChecked());
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Importar..."));
  EXPECT_EQ(d->separador->text(), QStringLiteral(";"));
  const struct {
    int opcion;
    bool separador;
    int palabra;
  } casos[] = {{2, true, 2203}, {0, false, 2202}, {2, true, 2203}, {1, false, 2202}};
  for (const auto& c : casos) {
    d->Option1[c.opcion]->click();
    EXPECT_EQ(d->separador->isVisibleTo(d), c.separador);
    EXPECT_EQ(d->etiquetaSeparador->isVisibleTo(d), c.separador);
    EXPECT_EQ(d->Label3->isVisibleTo(d), c.separador);
    EXPECT_EQ(d->etiquetaXml->text(), w(c.palabra));
  }
  entorno.dialogos.archivos.push_back(QStringLiteral("/x/elegido.xml"));
  d->botonXml_Click();
  EXPECT_EQ(d->fileXml->text(), QStringLiteral("/x/elegido.xml"));
  // The file queue is empty now, so the chooser returns nothing and the earlier path stays.
  d->botonXml_Click();  // cancelled
  EXPECT_EQ(d->fileXml->text(), QStringLiteral("/x/elegido.xml"));
}

// What Accept refuses, and with which words; the dialog stays open for a correction.
TEST_F(DialogoImportar, AcceptChecksTheFileAndItsFolders) {
  escribirTexto(origen() / "dos" / "tree_nested.xml", "<a/>");
  escribirTexto(origen() / "uno" / "viejo.xml", "<a/>");
  fs::create_directories(origen() / "uno" / "img");
  // "dos" holds only the XML file. "uno" holds an img folder but no files or fscommand folder.
  const QString dos = QString::fromStdString((origen() / "dos").string());
  const QString uno = QString::fromStdString((origen() / "uno").string());
  const struct {
    int opcion;
    QString archivo;
    QString mensaje;
  } casos[] = {
      {1, "", w(5078)},
      {0, dos + "/no.xml", w(5079)},
      {2, dos + "/no.txt", w(5079)},
      {1, dos + "/tree_nested.xml", w(5081).replace("[FILE]", dos + "/files")},
      {0, uno + "/viejo.xml", w(5081).replace("[FILE]", uno + "/fscommand")},
  };
  for (const auto& c : casos) {
    entorno.dialogos.mensajes.clear();
    d->Option1[c.opcion]->click();
    d->fileXml->setText(c.archivo);
    d->botonAceptar_Click();
    EXPECT_EQ(textos(), std::vector<QString>{c.mensaje}) << c.archivo.toStdString();
    EXPECT_EQ(entorno.dialogos.mensajes.at(0).icono, ui::Icono::Exclamacion);
    EXPECT_TRUE(abierto());
  }
  entorno.dialogos.mensajes.clear();
  // With the same file and option that gave the folder message, only the no-catalogue text
  // appears, so the catalogue check runs before the folder checks.
  editor::estado().catalogoActivo = 0;
  d->botonAceptar_Click();
  EXPECT_EQ(textos(), std::vector<QString>{editor::texto_sin_catalogo()});
}

// An XML import closes the dialog whatever its result; only success says so.
TEST_F(DialogoImportar, XmlImportsCloseTheDialog) {
  // The files folder exists, so these imports get past the folder check.
  fs::create_directories(origen() / "files");
  escribirTexto(origen() / "bueno.xml",
                "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<TREE_MENU_NESTED>\r\n<TREE ref=\"1\">F\xe1\r\n"
                "</TREE>\r\n</TREE_MENU_NESTED>\r\n");
  // A TREE element that is never closed.
  escribirTexto(origen() / "roto.xml", "<?xml version=\"1.0\"?>\r\n<TREE_MENU_NESTED>\r\n<TREE>\r\n");
  d->fileXml->setText(QString::fromStdString((origen() / "roto.xml").string()));
  d->botonAceptar_Click();
  ASSERT_EQ(textos().size(), 1u);
  // Only the first 40 characters of word 5080 are compared against the message's start.
  EXPECT_TRUE(textos()[0].startsWith(w(5080).left(40)));
  EXPECT_FALSE(abierto());
  // The dialog closed on the failure. Events are processed so the close completes before a fresh
  // dialog is opened.
  procesar();
  entorno.dialogos.mensajes.clear();
  d = qobject_cast<editor::FormImportarCatalogo*>(editor::abrir_formulario("formImportarCatalogo"));
  d->fileXml->setText(QString::fromStdString((origen() / "bueno.xml").string()));
  d->botonAceptar_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5082)});
  EXPECT_EQ(entorno.dialogos.mensajes.at(0).icono, ui::Icono::Informacion);
  EXPECT_FALSE(abierto());
  // The name is stored as text decoded from the encoding that the file declares.
  EXPECT_EQ(valor("SELECT Tfamilia FROM estructuraCatalogo"), ado::Valor("F\u00e1"));
}

// A style travels: exported from one program folder, imported into a fresh one.
class PaqueteEstilo : public EditorAbierto {
 protected:
  // A temporary folder outside the program folder, where packages are written and read.
  QTemporaryDir fuera_;
  fs::path paquetes() const { return fs::path(fuera_.path().toStdString()); }
  fs::path estilos() const { return entorno.programa.carpeta() / "estilos"; }
  // Each file's content is its path relative to the style folder, so a copy can be matched to its
  // source.
  static void crearEstilo(const fs::path& carpeta, const std::string& nombre, std::vector<std::string> archivos) {
    escribirTexto(carpeta / (nombre + ".xml"), "<estilo>TAG_NOMBRE</estilo>");
    fs::create_directories(carpeta / nombre);
    for (const auto& a : archivos) escribirTexto(carpeta / nombre / a, nombre + "/" + a);
  }
  static std::vector<std::string> completos() {
    // The list includes a nested file, so copying must keep subfolders.
    return {"demo.jpg", "barra.jpg", "adelante.swf", "atras.swf", "fondo.jpg", "extra/nota.txt"};
  }
};

TEST_F(PaqueteEstilo, ExportThenImportIntoAFreshProgramFolder) {
  crearEstilo(estilos(), "Azul", completos());
  // demo.jpg is replaced with a real 40 by 30 image, so the preview can load a pixmap.
  crearImagen(estilos() / "Azul" / "demo.jpg", 40, 30);
  auto* e = qobject_cast<editor::FormExportarEstilo*>(editor::abrir_formulario("formExportarEstilo"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Testilo->currentIndex(), 0);
  // Refusals first: no style, no folder, folders the chooser refuses.
  e->botonAceptar_Click();
  e->Testilo->setCurrentIndex(e->Testilo->findText("Azul"));
  EXPECT_FALSE(e->imagenEstilo->pixmap().isNull());
  e->botonAceptar_Click();
  // The folder chooser refuses the program folder and hands another folder back.
  auto elegir = [&](const fs::path& carpeta) {
    e->botonCarpeta_Click();
    auto* selector = qobject_cast<editor::FormSelCarpeta*>(editor::buscar_formulario("formSelCarpeta"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->windowTitle(), w(2105));
    selector->setPath(QString::fromStdString(carpeta.string()));
    selector->botonModificarNuevo_Click();
  };
  // Choosing the program's own styles folder leaves the folder field empty, and the chooser stays
  // open, so it is closed by hand.
  elegir(estilos());
  EXPECT_TRUE(e->carpeta->text().isEmpty());
  editor::cerrar_formulario(editor::buscar_formulario("formSelCarpeta"));
  elegir(paquetes());
  EXPECT_EQ(e->carpeta->text(), QString::fromStdString(paquetes().string()));
  // All messages so far, in the order they were shown.
  EXPECT_EQ(textos(), (std::vector<QString>{w(5008), w(2105), w(5075)}));
  entorno.dialogos.mensajes.clear();
  escribirTexto(paquetes() / "otro.txt", "se queda");
  e->botonAceptar_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5083).replace("[CARPETA]", QString::fromStdString(paquetes().string()))});
  EXPECT_EQ(leerTexto(paquetes() / "Azul" / "extra" / "nota.txt"), "Azul/extra/nota.txt");
  // A file already in the destination is left as it was.
  EXPECT_EQ(leerTexto(paquetes() / "otro.txt"), "se queda");

  // A fresh program folder, the catalogue window open with its style list.
  prueba::Entorno otro;
  // The second environment is set up like the first one, then started. Its messages land in
  // otro.dialogos, not in entorno.
  otro.ajustes.writeText("Tolvane2.0", "ocultarAyudaInicio", "1");
  ASSERT_TRUE(editor::Main(otro.servicios()));
  auto* datos = qobject_cast<editor::FormDatos*>(editor::abrir_formulario("formDatos"));
  ASSERT_NE(datos, nullptr);
  auto* i = qobject_cast<editor::FormImportarEstilo*>(editor::abrir_formulario("formImportarEstilo"));
  ASSERT_NE(i, nullptr);
  // Accepting before a package is chosen gives 5078, the first of the two words checked below.
  i->botonAceptar_Click();
  // The queued path is what botonCarpeta_Click takes as the chosen package.
  otro.dialogos.archivos = {QString::fromStdString((paquetes() / "Azul.xml").string())};
  i->botonCarpeta_Click();
  i->botonAceptar_Click();
  const fs::path instalado = otro.programa.carpeta() / "estilos";
  std::vector<QString> vistos;
  for (const auto& m : otro.dialogos.mensajes) vistos.push_back(m.texto);
  EXPECT_EQ(vistos, (std::vector<QString>{editor::palabra(5078), editor::palabra(5086)
                                                                      .replace("[ESTILO]", "Azul")
                                                                      .replace("[CARPETA]", QString::fromStdString(paquetes().string()))}));
  EXPECT_EQ(leerTexto(instalado / "Azul.xml"), "<estilo>TAG_NOMBRE</estilo>");
  EXPECT_EQ(leerTexto(instalado / "Azul" / "extra" / "nota.txt"), "Azul/extra/nota.txt");
  // The catalogue window that is already open lists the new style without being reopened.
  EXPECT_NE(datos->Testilo->findText("Azul"), -1);
  EXPECT_EQ(editor::buscar_formulario("formImportarEstilo"), nullptr);
}

// A package is checked whole before anything is copied: the first missing file by name, a
// link leading out, a name that is no plain name.
TEST_F(PaqueteEstilo, ImportRefusesIncompleteOrHostilePackages) {
  // SinBarra lacks barra.jpg. Vacio has an empty folder, so the first required name, demo.jpg, is
  // reported.
  crearEstilo(paquetes(), "SinBarra", {"demo.jpg", "adelante.swf", "atras.swf", "fondo.jpg"});
  crearEstilo(paquetes(), "Vacio", {});
  crearEstilo(paquetes(), "Enlace", completos());
  // The target of the link lies beside the package folder, outside it.
  escribirTexto(paquetes().parent_path() / (paquetes().filename().string() + "_secreto"), "secreto");
  fs::create_symlink(paquetes().parent_path() / (paquetes().filename().string() + "_secreto"),
                     paquetes() / "Enlace" / "robado.txt");
  // A style name that contains a backslash.
  crearEstilo(paquetes(), "a\\b", completos());
  const struct {
    std::string plantilla;
    QString mensaje;
  } casos[] = {
      {"SinBarra.xml", w(5062).replace("[FOTO]", "barra.jpg")},
      {"Vacio.xml", w(5062).replace("[FOTO]", "demo.jpg")},
      {"Enlace.xml", editor::texto_ruta_fuera(QString::fromStdString((paquetes() / "Enlace" / "robado.txt").string()))},
      {"a\\b.xml", editor::texto_nombre_estilo("a\\b")},
  };
  auto* i = qobject_cast<editor::FormImportarEstilo*>(editor::abrir_formulario("formImportarEstilo"));
  for (const auto& c : casos) {
    entorno.dialogos.mensajes.clear();
    i->fileXml->setText(QString::fromStdString((paquetes() / c.plantilla).string()));
    i->botonAceptar_Click();
    EXPECT_EQ(textos(), std::vector<QString>{c.mensaje}) << c.plantilla;
    // The styles folder never comes into being, so no refused package copied even one file.
    EXPECT_FALSE(fs::exists(estilos())) << c.plantilla;
  }
}

}  // namespace
