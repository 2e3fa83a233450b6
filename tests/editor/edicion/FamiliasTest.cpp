/*
 * Tests the family dialogs of the catalogue window: creating families under the selected node, the
 * name checks shared by the new and rename dialogs, the root's refusals, and deletion. Familias
 * adds helpers that read the selection and stored names and that save a name through a dialog.
 * BorrarFamilia builds a three-level tree with articles, documents and media files, so each test
 * can check that rows, files and journal lines leave together, including files that are missing,
 * read-only or cannot be removed.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidget>

#include "EntornoEdicion.h"
#include "editor/ArbolFamilias.h"
#include "editor/DialogoFamilia.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"

namespace {

using namespace prueba;

class Familias : public Edicion {
 protected:
  // Returns the key of the tree's selected item, in the "#number#" form, for example "#1#".
  QString nodoActual() { return editor::clave_de(*datos->estructura->currentItem()); }
  std::string nombreDe(std::int64_t familia) {
    return valor("SELECT Tfamilia FROM estructuraCatalogo WHERE Nfamilia = ?", {ado::Valor(familia)}).textoO("<none>");
  }
  // Opens a family dialog from its button and saves the name typed into it.
  void guardarNombre(const char* boton, const char* dialogo, const QString& nombre) {
    // The dialog's save button has the same name as the main window's new-family button, so both
    // steps click "botonNuevaEstructura". A failed assertion returns from this helper only.
    pulsar(datos, boton);
    auto* d = ventana<editor::DialogoFamilia>(dialogo);
    ASSERT_NE(d, nullptr);
    d->Tfamilia->setText(nombre);
    pulsar(d, "botonNuevaEstructura");
  }
};

TEST_F(Familias, NewFamilyUnderTheSelectedNodeStoresTheNameAsTyped) {
  familia(1, 1000, "Muebles");
  abrir();
  guardarNombre("botonNuevaEstructura", "formNuevaFamilia", "Top \"A\" 'b'");
  // The name holds both kinds of quote and is bound as a parameter. A new family keeps it exactly
  // as typed.
  EXPECT_EQ(valor("SELECT Npadre FROM estructuraCatalogo WHERE Tfamilia = ?", {ado::Valor("Top \"A\" 'b'")}).entero(), 1000);
  const std::int64_t nueva = datos->familiaActiva;
  EXPECT_EQ(nodoActual(), editor::clave_nodo(nueva));
  // A new family's Norden equals its own number.
  EXPECT_EQ(valor("SELECT Norden FROM estructuraCatalogo WHERE Nfamilia = ?", {ado::Valor(nueva)}).entero(), nueva);
  EXPECT_EQ(ventana<QWidget>("formNuevaFamilia"), nullptr);

  // Selecting Muebles makes the next new family its child, with Npadre 1 instead of 1000.
  datos->generar_estructura("#1#");
  guardarNombre("botonNuevaEstructura", "formNuevaFamilia", "Sillas");
  EXPECT_EQ(valor("SELECT Npadre FROM estructuraCatalogo WHERE Tfamilia = 'Sillas'").entero(), 1);
  EXPECT_EQ(datos->estructura->currentItem()->parent()->text(0), "Muebles");
  EXPECT_TRUE(nuevosTextos().empty());
}

TEST_F(Familias, NameChecksOfBothDialogs) {
  struct Caso {
    QString nombre;
    int palabra;  // 0: stored
  };
  // The cases test the length bound from both sides: 255 characters are stored and 256 are refused
  // with 5022. An empty name gives 5021, while three spaces are accepted.
  const Caso casos[] = {{"", 5021}, {QString(256, 'x'), 5022}, {QString(255, 'y'), 0}, {"   ", 0}};
  familia(1, 1000, "Muebles");
  abrir();
  for (const char* boton : {"botonNuevaEstructura", "botonModificarEstructura"}) {
    const bool nueva = std::string(boton) == "botonNuevaEstructura";
    const char* dialogo = nueva ? "formNuevaFamilia" : "formModificarFamilia";
    for (const auto& k : casos) {
      SCOPED_TRACE(std::string(boton) + " " + std::to_string(k.nombre.size()));
      datos->generar_estructura("#1#");
      // The total row count and the count of rows with this name are taken before the save. A
      // refusal must leave the total unchanged; a save must raise the name's count by exactly one.
      const long antes = cuenta("SELECT COUNT(*) FROM estructuraCatalogo");
      const std::string sqlNombre = "SELECT COUNT(*) FROM estructuraCatalogo WHERE Tfamilia = ?";
      const long conNombre = cuenta(sqlNombre, {ado::Valor(k.nombre.toStdString())});
      // Earlier messages are discarded here so that the comparison below sees only this save's
      // messages.
      nuevosTextos();
      guardarNombre(boton, dialogo, k.nombre);
      if (k.palabra) {
        EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(k.palabra)});
        EXPECT_NE(ventana<QWidget>(dialogo), nullptr);
        EXPECT_EQ(nombreDe(1), "Muebles");
        EXPECT_EQ(cuenta("SELECT COUNT(*) FROM estructuraCatalogo"), antes);
      } else {
        EXPECT_TRUE(nuevosTextos().empty());
        EXPECT_EQ(ventana<QWidget>(dialogo), nullptr);
        EXPECT_EQ(cuenta(sqlNombre, {ado::Valor(k.nombre.toStdString())}), conNombre + 1);
        // A successful rename leaves family 1 holding the case's name. Restoring "Muebles" keeps
        // the nombreDe(1) check valid for the next refused case.
        if (!nueva) base().ejecutar("UPDATE estructuraCatalogo SET Tfamilia = 'Muebles' WHERE Nfamilia = 1");
      }
      // A refused dialog stays open. Closing it here lets the next guardarNombre open a fresh one.
      if (QWidget* d = ventana<QWidget>(dialogo)) editor::cerrar_formulario(d);
    }
  }
}

TEST_F(Familias, RenameDoublesQuotesAndShowsTheStoredForm) {
  familia(1, 1000, "Muebles");
  abrir("#1#");
  pulsar(datos, "botonModificarEstructura");
  EXPECT_EQ(ventana<editor::DialogoFamilia>("formModificarFamilia")->Tfamilia->text(), "Muebles");
  ventana<editor::DialogoFamilia>("formModificarFamilia")->Tfamilia->setText("Sofá \"Lux\" 'x'");
  pulsar(ventana<QWidget>("formModificarFamilia"), "botonNuevaEstructura");
  // Renaming turns each double quote into two single quotes: "Lux" with double quotes becomes
  // ''Lux'' and the single quotes stay. The tree shows this stored form.
  EXPECT_EQ(nombreDe(1), "Sofá ''Lux'' 'x'");
  EXPECT_EQ(datos->estructura->currentItem()->text(0), "Sofá ''Lux'' 'x'");
  // 250 typed characters whose stored form is longer than the column: refused by the database.
  pulsar(datos, "botonModificarEstructura");
  // The 250 typed characters pass the dialog's 255 check, but with ten doubled quotes the stored
  // form is 260 characters. The database refuses it, the name stays and the dialog stays open.
  ventana<editor::DialogoFamilia>("formModificarFamilia")->Tfamilia->setText(QString(240, 'a') + QString(10, '"'));
  nuevosTextos();
  pulsar(ventana<QWidget>("formModificarFamilia"), "botonNuevaEstructura");
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Critico);
  EXPECT_EQ(nombreDe(1), "Sofá ''Lux'' 'x'");
  EXPECT_NE(ventana<QWidget>("formModificarFamilia"), nullptr);
}

TEST_F(Familias, TheRootCanGetFamiliesButIsNeitherRenamedNorDeleted) {
  abrir();
  nuevosTextos();
  pulsar(datos, "botonModificarEstructura");
  pulsar(datos, "botonEliminarEstructura");
  // With the root selected, the rename and delete buttons each give a refusal, in that order, and
  // the catalogue's single row in datosCatalogo remains.
  EXPECT_EQ(nuevosTextos(), (std::vector<QString>{w(5023), w(5025)}));
  EXPECT_EQ(ventana<QWidget>("formModificarFamilia"), nullptr);
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Informacion);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM datosCatalogo"), 1);
}

// Family 1 with subfamily 2, which has subfamily 3; each with an article, pictures and
// documents; family 9 beside them stays.
class BorrarFamilia : public Familias {
 protected:
  void SetUp() override {
    Familias::SetUp();
    familia(1, 1000, "Muebles");
    familia(2, 1, "Sillas");
    familia(3, 2, "Plegables");
    familia(9, 1000, "Otra");
    articulo(10, 1, "A10", "jpg");
    articulo(20, 2, "A20", "png");  // its picture file is missing
    articulo(30, 3, "A30", "jpg");
    articulo(90, 9, "A90", "jpg");
    documento(31, 30, "pdf");
    documento(32, 30, "doc");  // its file is missing
    documento(11, 10, "txt");
    documento(91, 90, "pdf");
    for (const char* f : {"artimg_10.jpg", "artimg_30.jpg", "artimg_90.jpg", "file_31.pdf", "file_11.txt", "file_91.pdf"})
      escribirTexto(medios() / f);
    // file_31.pdf is made read-only for its owner. The deletion tests still expect it removed and
    // journalled.
    fs::permissions(medios() / "file_31.pdf", fs::perms::owner_read);
  }
};

TEST_F(BorrarFamilia, CancelChangesNothing) {
  abrir("#1#");
  // The queued Cancel answers the confirmation, so nothing is deleted: all 4 families and all 6
  // files remain and the selection stays on "#1#".
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  pulsar(datos, "botonEliminarEstructura");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM estructuraCatalogo"), 4);
  EXPECT_EQ(archivos().size(), 6u);
  EXPECT_EQ(nodoActual(), "#1#");
}

TEST_F(BorrarFamilia, RowsGoWithTheFamilyThenItsFilesEachJournalled) {
  abrir("#1#");
  pulsar(datos, "botonEliminarEstructura");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5024)});
  // Families 1, 2 and 3 go with articles 10, 20 and 30 and documents 11, 31 and 32. Only family 9,
  // article 90 and document 91 remain.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM estructuraCatalogo"), 1);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM articulos"), 1);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM documentos"), 1);
  EXPECT_EQ(archivos(), (std::vector<std::string>{"artimg_90.jpg", "file_91.pdf"}));
  // One DEL line is written for each file that was removed. artimg_20.png and file_32.doc never
  // existed, so they have no line.
  EXPECT_EQ(diario(), (std::vector<std::string>{"DEL artimg_10.jpg", "DEL artimg_30.jpg", "DEL file_11.txt",
                                                "DEL file_31.pdf"}));
  // The parent is selected, with its articles.
  EXPECT_EQ(nodoActual(), "#1000#");
  EXPECT_EQ(datos->familiaActiva, 1000);
  // The root has one child left, Otra.
  EXPECT_EQ(datos->estructura->topLevelItem(0)->childCount(), 1);
}

TEST_F(BorrarFamilia, AFileThatCannotGoIsReportedAfterTheOthers) {
  abrir("#2#");
  // A folder in the place of a picture cannot be deleted as a file.
  fs::remove(medios() / "artimg_30.jpg");
  // A non-empty folder now stands where artimg_30.jpg was.
  fs::create_directories(medios() / "artimg_30.jpg" / "x");
  pulsar(datos, "botonEliminarEstructura");
  EXPECT_EQ(entorno.dialogos.mensajes.back().icono, ui::Icono::Critico);
  // Rows of families 2 and 3 are gone even though one file could not be removed. The other file,
  // file_31.pdf, was still deleted, and the error is the last message shown.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM estructuraCatalogo WHERE Nfamilia IN (2, 3)"), 0);
  EXPECT_FALSE(fs::exists(medios() / "file_31.pdf"));
  EXPECT_EQ(nodoActual(), "#1#");
  // The parent Muebles is selected, showing its single article A10.
  EXPECT_EQ(datos->rsArticulos.recordCount(), 1);
}

TEST_F(Familias, ADeepChainAndAStoredLoopAreDeletedWhole) {
  // Deeper than the database's limit of nested triggers.
  for (int i = 1; i <= 1200; ++i) familia(i, i == 1 ? 1000 : i - 1, "f" + std::to_string(i));
  familia(5000, 1000, "loop A");
  familia(5001, 5000, "loop B");
  // Families 5000 and 5001 now point at each other, so no path leads from the root to them.
  base().ejecutar("UPDATE estructuraCatalogo SET Npadre = 5001 WHERE Nfamilia = 5000");
  abrir("#1#");
  pulsar(datos, "botonEliminarEstructura");
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM estructuraCatalogo WHERE Nfamilia <= 1200"), 0);
  // eliminar_familia returns false for the loop, yet the table is empty afterwards, so both loop
  // rows were removed as well as the chain.
  EXPECT_FALSE(editor::eliminar_familia(5000));
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM estructuraCatalogo"), 0);
}

}  // namespace
