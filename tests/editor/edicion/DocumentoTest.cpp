/*
 * Tests how the article dialog handles documents: adding, validating, replacing, viewing, deleting
 * and reordering the documents of article 7, and how the document dialog tracks the article
 * dialog. Every test starts from the fixture, which seeds the database, stores one file and opens
 * the article dialog. File choices are queued in the environment's dialog list before the change
 * button is pressed. The tests then read the message list, file journal, shell calls and table
 * rows to check the effects.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>

#include "EntornoEdicion.h"
#include "editor/BotonGiro.h"
#include "editor/Estado.h"
#include "editor/FormArticulo.h"
#include "editor/FormDocumento.h"
#include "editor/Formularios.h"

namespace {

using namespace prueba;
using editor::FormArticulo;
using editor::FormDocumento;

// Article 7 of family 1 open in the article dialog, with document 70 (pdf, file present) and
// document 71 (doc, file missing).
class Documento : public Edicion {
 protected:
  // Only document 70 gets a stored file, so 71 serves as the document whose copy is missing in the
  // view and delete tests.
  void SetUp() override {
    Edicion::SetUp();
    familia(1, 1000, "Muebles");
    articulo(7, 1, "REF-7");
    documento(70, 7, "pdf", "Manual");
    documento(71, 7, "doc", "Ficha");
    escribirTexto(medios() / "file_70.pdf", "viejo");
    abrir("#1#");
    pulsar(datos, "botonModificarArticulo");
    articulo_ = ventana<FormArticulo>("formArticulo");
  }
  // Yields null once the dialog has closed, so tests look it up again after each press instead of
  // keeping the pointer.
  FormDocumento* dialogo() { return ventana<FormDocumento>("formDocumento"); }
  // Rewinds before the search so the row is found whatever the current position of the recordset.
  void seleccionar(std::int64_t documento) {
    articulo_->rsDocumentos.moveFirst();
    articulo_->rsDocumentos.find("Ndocumen", ado::Valor(documento));
  }
  // The queued path is what the next file dialog returns; queuing std::nullopt instead stands for
  // a cancelled dialog.
  void elegir(const fs::path& ruta) {
    entorno.dialogos.archivos.push_back(QString::fromStdString(ruta.string()));
    pulsar(dialogo(), "botonCambiarDocumento");
  }
  // Only the document number is bound; the column name is spliced into the SQL text, and a null
  // value comes back as "<null>".
  std::string campo(const char* c, std::int64_t documento) {
    return valor(std::string("SELECT ") + c + " FROM documentos WHERE Ndocumen = ?", {ado::Valor(documento)})
        .textoO("<null>");
  }
  FormArticulo* articulo_ = nullptr;
};

// From "manual.docx" the last three characters give the extension "ocx", so the copy is named
// file_<n>.ocx.
TEST_F(Documento, ANewDocumentIsCopiedUnderItsNumberWithoutTheExecuteBit) {
  pulsar(articulo_, "botonNuevo");
  ASSERT_NE(dialogo(), nullptr);
  EXPECT_EQ(dialogo()->windowTitle(), w(1504));
  // The view button is hidden for a document that has no stored copy yet.
  EXPECT_FALSE(dialogo()->botonVer->isVisibleTo(dialogo()));
  const fs::path fuente = fuera() / "manual.docx";
  escribirTexto(fuente, "contenido");
  fs::permissions(fuente, fs::perms::owner_all);
  elegir(fuente);
  dialogo()->Tdocumen->setText("Manual \"pro\"");
  dialogo()->Mdocumen->setPlainText("desc");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos().back(), w(5011));
  EXPECT_EQ(dialogo(), nullptr);
  // The new row is found by its extension because no seeded document has "ocx".
  const std::int64_t n = valor("SELECT Ndocumen FROM documentos WHERE Textensi = 'ocx'").entero();
  // Each double quote in the title is stored as two single quotes.
  EXPECT_EQ(campo("Tdocumen", n), "Manual ''pro''");
  EXPECT_EQ(campo("Narticul", n), "7");
  // A new document's order value equals its own number, which places it after the existing ones.
  EXPECT_EQ(campo("Norden", n), std::to_string(n));
  const fs::path copia = medios() / ("file_" + std::to_string(n) + ".ocx");
  EXPECT_EQ(leerTexto(copia), "contenido");
  // The source had owner_all (0700), but the copy gets 0644, so the execute bits are not carried
  // over.
  EXPECT_EQ(fs::status(copia).permissions(), fs::perms(0644));
  EXPECT_EQ(diario(), std::vector<std::string>{"PUT " + copia.filename().string()});
  // The article dialog's grid shows it at once.
  EXPECT_EQ(articulo_->rsDocumentos.recordCount(), 3);
  // Column 1 of the grid holds the title, and column 3 stays hidden.
  EXPECT_EQ(articulo_->rejillaDocumentos->model()->headerData(1, Qt::Horizontal).toString(), w(1408));
  EXPECT_TRUE(articulo_->rejillaDocumentos->isColumnHidden(3));
}

TEST_F(Documento, Validation) {
  struct Caso {
    QString nombre;
    bool archivo;
    int palabra;
  };
  // Names of 255 characters and blank names are saved, 256 characters are refused, and a missing
  // file is refused even with a valid name.
  const Caso casos[] = {{"", true, 5039}, {QString(256, 'n'), true, 5040}, {"n", false, 5041},
                        {QString(255, 'n'), true, 5011}, {"  ", true, 5011}};
  escribirTexto(fuera() / "a.txt");
  // A file whose last three characters are no extension of letters and digits is refused.
  escribirTexto(fuera() / "datos.gz");
  pulsar(articulo_, "botonNuevo");
  // Drains pending messages so the next check sees only those raised by the file choice.
  nuevosTextos();
  elegir(fuera() / "datos.gz");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5037)});
  // A refused file leaves the extension field empty.
  EXPECT_EQ(dialogo()->Textensi->text(), "");
  for (const auto& k : casos) {
    SCOPED_TRACE(k.palabra);
    pulsar(articulo_, "botonNuevo");
    if (k.archivo) elegir(fuera() / "a.txt");
    // Sets a different text first, so the field really changes before the case value is set, even
    // when that value is empty.
    dialogo()->Tdocumen->setText(k.nombre + "x");
    dialogo()->Tdocumen->setText(k.nombre);
    const long antes = cuenta("SELECT COUNT(*) FROM documentos");
    nuevosTextos();
    pulsar(dialogo(), "botonModificarNuevo");
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(k.palabra)});
    // Only the accepted cases, those expecting word 5011, add a row.
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos"), antes + (k.palabra == 5011 ? 1 : 0));
  }
}

TEST_F(Documento, ReplacingTheFile) {
  escribirTexto(fuera() / "nuevo.pdf", "nuevo pdf");
  escribirTexto(fuera() / "nuevo.doc", "nuevo doc");
  seleccionar(70);
  pulsar(articulo_, "botonModificar");
  EXPECT_EQ(dialogo()->windowTitle(), w(1505));
  EXPECT_EQ(dialogo()->Tdocumen->text(), "Manual");
  // Saving stays disabled until something is changed, and the cancelled choice below keeps it that
  // way.
  EXPECT_FALSE(dialogo()->botonModificarNuevo->isEnabled());
  // Cancelling the file dialog changes nothing.
  entorno.dialogos.archivos.push_back(std::nullopt);
  pulsar(dialogo(), "botonCambiarDocumento");
  EXPECT_EQ(dialogo()->Textensi->text(), "pdf");
  EXPECT_FALSE(dialogo()->botonModificarNuevo->isEnabled());
  elegir(fuera() / "nuevo.pdf");
  pulsar(dialogo(), "botonModificarNuevo");
  // Same extension: the stored copy is overwritten in place.
  EXPECT_EQ(leerTexto(medios() / "file_70.pdf"), "nuevo pdf");
  EXPECT_EQ(diario(), std::vector<std::string>{"PUT file_70.pdf"});

  seleccionar(70);
  pulsar(articulo_, "botonModificar");
  elegir(fuera() / "nuevo.doc");
  pulsar(dialogo(), "botonModificarNuevo");
  // A new extension deletes the old copy, stores one under the new extension and updates Textensi.
  EXPECT_FALSE(fs::exists(medios() / "file_70.pdf"));
  EXPECT_EQ(leerTexto(medios() / "file_70.doc"), "nuevo doc");
  EXPECT_EQ(campo("Textensi", 70), "doc");
  EXPECT_EQ(diario(), (std::vector<std::string>{"DEL file_70.pdf", "PUT file_70.doc"}));

  // A change of the name alone touches no file.
  seleccionar(70);
  pulsar(articulo_, "botonModificar");
  dialogo()->Tdocumen->setText("Otro");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(campo("Tdocumen", 70), "Otro");
  EXPECT_EQ(diario().size(), 2u);
}

// A chosen file removed before the save: a new document is not stored (it needs a file) and the
// dialog stays for another choice; a stored one keeps its file and the rest is saved. The
// message names the file either way.
TEST_F(Documento, AChosenFileThatIsGoneAtSave) {
  const fs::path ido = fuera() / "ido.pdf";
  const QString ruta = QString::fromStdString(ido.string());
  escribirTexto(ido);
  pulsar(articulo_, "botonNuevo");
  elegir(ido);
  dialogo()->Tdocumen->setText("Ido");
  // The file is removed after it was chosen, so it only goes missing when the save checks it.
  fs::remove(ido);
  nuevosTextos();
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{QStringLiteral("No se ha podido copiar el archivo '%1' porque ya no "
                                                                "existe. Elija otro archivo.")
                                                     .arg(ruta)});
  ASSERT_NE(dialogo(), nullptr);
  EXPECT_EQ(dialogo()->Tdocumen->text(), "Ido");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos"), 2);
  // The failed add leaves no pending edit and no extra row in the recordset.
  EXPECT_FALSE(articulo_->rsDocumentos.editando());
  EXPECT_EQ(articulo_->rsDocumentos.recordCount(), 2);
  // Saving again gives the same message as a new document without a file, so the vanished choice
  // was dropped.
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5041)});

  seleccionar(70);
  pulsar(articulo_, "botonModificar");
  escribirTexto(ido);
  elegir(ido);
  dialogo()->Tdocumen->setText("Manual nuevo");
  fs::remove(ido);
  nuevosTextos();
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{QStringLiteral("Se han guardado los datos, pero no se ha podido "
                                                                "copiar el archivo '%1' porque ya no existe.")
                                                     .arg(ruta)});
  EXPECT_EQ(dialogo(), nullptr);
  EXPECT_EQ(campo("Tdocumen", 70), "Manual nuevo");
  // The stored extension and the old content "viejo" are untouched; only the title was saved.
  EXPECT_EQ(campo("Textensi", 70), "pdf");
  EXPECT_EQ(leerTexto(medios() / "file_70.pdf"), "viejo");
  EXPECT_TRUE(diario().empty());
}

TEST_F(Documento, ViewOpensTheStoredCopyThroughTheShell) {
  // The dialog keeps to its document when the grid moves to another.
  seleccionar(70);
  pulsar(articulo_, "botonModificar");
  seleccionar(71);
  // Opens document 70's copy even though the grid now points at 71.
  pulsar(dialogo(), "botonVer");
  ASSERT_EQ(entorno.shell.abiertos.size(), 1u);
  EXPECT_EQ(editor::ruta_texto(entorno.shell.abiertos[0]), medios() / "file_70.pdf");

  // This dialog opens on 71, whose file is missing, so a message appears and the shell is not
  // called again.
  pulsar(articulo_, "botonModificar");
  nuevosTextos();
  pulsar(dialogo(), "botonVer");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5038)});
  EXPECT_EQ(entorno.shell.abiertos.size(), 1u);
}

TEST_F(Documento, DeletingDocuments) {
  seleccionar(71);
  nuevosTextos();
  // Document 71 has no stored file: its row goes and no file operation is journaled.
  pulsar(articulo_, "botonEliminarDocumento");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5036)});
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos"), 1);
  EXPECT_TRUE(diario().empty());
  seleccionar(70);
  // Deleting 70 removes both its row and its stored copy.
  pulsar(articulo_, "botonEliminarDocumento");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos"), 0);
  EXPECT_FALSE(fs::exists(medios() / "file_70.pdf"));
  EXPECT_EQ(diario(), std::vector<std::string>{"DEL file_70.pdf"});
  // The empty list was loaded again: modify and delete have nothing to act on.
  EXPECT_TRUE(articulo_->rsDocumentos.eof());
  nuevosTextos();
  pulsar(articulo_, "botonModificar");
  pulsar(articulo_, "botonEliminarDocumento");
  // Both buttons answer with the same message when the list is empty.
  EXPECT_EQ(nuevosTextos(), (std::vector<QString>{w(5029), w(5029)}));
}

TEST_F(Documento, TheArrowsReorderTheDocumentsAndKeepTheMovedOneSelected) {
  documento(72, 7, "txt", "Precios");
  // Reloads the grid so the document seeded just before shows as the third row.
  articulo_->carga_rejilla_documentos();
  nuevosTextos();
  ASSERT_TRUE(articulo_->SpinButton1->isEnabled());
  auto nombres = [this]() {
    QStringList r;
    const QAbstractItemModel* m = articulo_->rejillaDocumentos->model();
    for (int f = 0; f < m->rowCount(); ++f) r << m->index(f, 1).data().toString();
    return r.join(',');
  };
  ASSERT_EQ(nombres(), "Manual,Ficha,Precios");
  const struct {
    std::int64_t seleccion;
    bool arriba;  // the upper arrow moves one place later
    const char* orden;
    int filaDespues;
  } pasos[] = {
      {71, true, "Manual,Precios,Ficha", 2},   // one place later
      {71, true, "Manual,Precios,Ficha", 2},   // the last row goes no further
      {71, false, "Manual,Ficha,Precios", 1},  // and back
      {71, false, "Ficha,Manual,Precios", 0},  // one place earlier
      {71, false, "Ficha,Manual,Precios", 0},  // the first row goes no further
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(nombres().toStdString());
    seleccionar(p.seleccion);
    (p.arriba ? articulo_->SpinButton1->arriba() : articulo_->SpinButton1->abajo())->click();
    EXPECT_EQ(nombres(), p.orden);
    EXPECT_EQ(articulo_->rejillaDocumentos->currentIndex().row(), p.filaDespues);
    EXPECT_EQ(articulo_->rsDocumentos.campo("Ndocumen").entero(), p.seleccion);
    EXPECT_TRUE(articulo_->SpinButton1->isEnabled());
  }
  // Only the two old values were exchanged: a new document still sorts last.
  EXPECT_EQ(valor("SELECT group_concat(Norden) FROM (SELECT Norden FROM documentos ORDER BY Ndocumen)").texto(),
            "71,70,72");
  EXPECT_TRUE(nuevosTextos().empty());
}

// Moves the document while its dialog is open; the save must still write 70 and leave 71 alone.
TEST_F(Documento, AMoveKeepsAnOpenDocumentDialogOnItsDocument) {
  seleccionar(70);
  pulsar(articulo_, "botonModificar");
  // Calls the handler directly instead of clicking the arrow.
  articulo_->SpinButton1_SpinUp();
  ASSERT_NE(dialogo(), nullptr);
  dialogo()->Tdocumen->setText("Manual 2");
  pulsar(dialogo(), "botonModificarNuevo");
  EXPECT_EQ(campo("Tdocumen", 70), "Manual 2");
  EXPECT_EQ(campo("Tdocumen", 71), "Ficha");
}

// Cancelling the article dialog while a new-document dialog is open closes both, leaving only the
// start and data windows.
TEST_F(Documento, ClosingTheArticleDialogClosesTheDocumentDialog) {
  pulsar(articulo_, "botonNuevo");
  pulsar(articulo_, "botonCancelar");
  EXPECT_EQ(dialogo(), nullptr);
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
}

}  // namespace
