/*
 * Drives the catalogue window's sections and contents grids, their dialogs and the spin buttons
 * that reorder rows. Each test checks the grids, the database, the picture files and the deletion
 * diary against one another. The Secciones fixture finds the open section dialog by its form name
 * and tells whether the content dialog is open. Reordenar adds three sections, three contents and
 * three articles under one family, all ordered 10, 20, 30. Messages go through entorno.dialogos:
 * queued answers decide confirmations, and recorded messages are compared by text, buttons and
 * icon.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

#include "EntornoSecciones.h"
#include "editor/Formularios.h"
#include "editor/ArbolFamilias.h"
#include "editor/BotonGiro.h"
#include "editor/Estado.h"
#include "editor/FormContenido.h"
#include "editor/FormInicio.h"
#include "editor/FormSeccion.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;
using editor::FormDatos;
using editor::FormSeccion;

class Secciones : public CatalogoAbierto {
 protected:
  // Returns null when no section dialog is open, since qobject_cast yields null for a null
  // pointer. Tests use this to tell whether a save closed the dialog.
  FormSeccion* dialogo() {
    return qobject_cast<FormSeccion*>(editor::buscar_formulario(QStringLiteral("formSeccion")));
  }
  bool contenidoAbierto() { return editor::formulario_abierto(QStringLiteral("formContenido")); }
};

TEST_F(Secciones, WithoutSectionsWhatNeedsARowIsRefused) {
  FormDatos* f = abrir();
  EXPECT_EQ(f->rejillaSecciones->model()->rowCount(), 0);
  EXPECT_EQ(f->rejillaContenidos->model()->rowCount(), 0);
  // With both grids empty, every action that needs a selected row is refused with one informative
  // message. Creating a content is refused with its own word and a warning icon, and no form
  // opens.
  const struct {
    void (FormDatos::*boton)();
    int palabra;
    ui::Icono icono;
  } casos[] = {
      {&FormDatos::botonModificarSeccion_Click, 5029, ui::Icono::Informacion},
      {&FormDatos::botonEliminarSeccion_Click, 5029, ui::Icono::Informacion},
      {&FormDatos::botonModificarContenido_Click, 5029, ui::Icono::Informacion},
      {&FormDatos::botonEliminarContenido_Click, 5029, ui::Icono::Informacion},
      {&FormDatos::botonNuevoContenido_Click, 5051, ui::Icono::Exclamacion},
  };
  for (const auto& c : casos) {
    // Cleared on each pass so that each button's message is checked alone.
    entorno.dialogos.mensajes.clear();
    (f->*c.boton)();
    ASSERT_EQ(textos(), std::vector<QString>{w(c.palabra)}) << c.palabra;
    EXPECT_EQ(entorno.dialogos.mensajes[0].icono, c.icono);
  }
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
}

TEST_F(Secciones, ANewCatalogueTakesSectionsOnceSaved) {
  // Creates a style folder with its xml and a cover picture, so the new catalogue's style and
  // picture choices can be filled in.
  fs::create_directories(entorno.programa.carpeta() / "estilos" / "Azul");
  escribirTexto(entorno.programa.carpeta() / "estilos" / "Azul.xml");
  crearImagen(fuera() / "portada.jpg", 40, 30);
  editor::estado().formInicio->menuNuevo_Click();
  FormDatos* f = datos();
  f->Tcatalog->setText("Nuevo");
  f->Nempresa->setCurrentIndex(1);
  f->Testilo->setCurrentIndex(1);
  // The queued file name answers the file dialog. eleccion().esperar() waits for the picture
  // choice to finish before the save.
  entorno.dialogos.archivos.push_back(QString::fromStdString((fuera() / "portada.jpg").string()));
  f->botonCambiarImagen_Click();
  f->eleccion().esperar();
  f->botonModificarNuevo_Click();
  // Only the save message appears. The new section is then stored under the catalogue that this
  // save made active.
  ASSERT_EQ(textos(), std::vector<QString>{w(5011)});
  f->botonNuevaSeccion_Click();
  dialogo()->Tseccion->setText("Primera");
  dialogo()->botonGuardar_Click();
  EXPECT_EQ(columna(*f->rejillaSecciones), QStringList{"Primera"});
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM seccionesCatalogo WHERE Ncatalog = ?",
                   {ado::Valor(std::int64_t{editor::estado().catalogoActivo})}),
            1);
}

TEST_F(Secciones, ListsFollowTheSelectedSection) {
  // Sections sort by Norden, not by key, so 11 (order 10) comes before 10 (order 20). Section 12
  // belongs to catalogue 600 and never shows. Section 11's contents sort the same way, dos (1)
  // before uno (2).
  seccion(10, "Segunda", 20);
  seccion(11, "Primera", 10);
  seccion(12, "De otro catalogo", 5, 600);
  contenido(1, 11, "uno", "", 2);
  contenido(2, 11, "dos", "", 1);
  contenido(3, 10, "tres");
  FormDatos* f = abrir();
  EXPECT_EQ(columna(*f->rejillaSecciones), (QStringList{"Primera", "Segunda"}));
  EXPECT_EQ(f->rejillaSecciones->model()->headerData(1, Qt::Horizontal).toString(), w(1805));
  EXPECT_TRUE(f->rejillaSecciones->isColumnHidden(2));
  EXPECT_EQ(columna(*f->rejillaContenidos), (QStringList{"dos", "uno"}));
  EXPECT_EQ(f->rejillaContenidos->model()->headerData(3, Qt::Horizontal).toString(), w(1810));
  EXPECT_TRUE(f->rejillaContenidos->isColumnHidden(4));
  EXPECT_EQ(f->marcoContenidos->title(), w(1806));

  // Another section: its contents, and the content dialog of the former one closes.
  f->botonModificarContenido_Click();
  ASSERT_TRUE(contenidoAbierto());
  // Selecting another section reloads the contents grid and closes the content dialog that was
  // open for the former section's content.
  seleccionar(*f->rejillaSecciones, 1);
  EXPECT_EQ(columna(*f->rejillaContenidos), QStringList{"tres"});
  EXPECT_FALSE(contenidoAbierto());

  // While the section dialog is open the contents stay; when it closes they follow again.
  f->botonNuevaSeccion_Click();
  // While the section dialog is open, changing the selection leaves the contents as they were.
  // Closing the dialog reloads them for row 0.
  seleccionar(*f->rejillaSecciones, 0);
  EXPECT_EQ(columna(*f->rejillaContenidos), QStringList{"tres"});
  editor::cerrar_formulario(dialogo());
  EXPECT_EQ(columna(*f->rejillaContenidos), (QStringList{"dos", "uno"}));
}

TEST_F(Secciones, NewSectionNames) {
  seccion(10, "Existente", 20);
  FormDatos* f = abrir();
  // Empty and 256-character names are refused. Names of 255 characters and blank names are stored
  // as typed, and each double quote is stored as two single quotes.
  const struct {
    QString nombre;
    int palabra;  // 0: stored
    std::string guardado;
  } casos[] = {
      {"", 5044, ""},
      {QString(256, 'x'), 5045, ""},
      {QString(255, 'x'), 0, std::string(255, 'x')},
      {"   ", 0, "   "},
      {"Novedades \"2008\"", 0, "Novedades ''2008''"},
  };
  // Each case opens a fresh new-section dialog. A refused name keeps the dialog open with its
  // message, while a stored one closes it.
  for (const auto& c : casos) {
    entorno.dialogos.mensajes.clear();
    f->botonNuevaSeccion_Click();
    ASSERT_NE(dialogo(), nullptr);
    EXPECT_EQ(dialogo()->windowTitle(), w(1801));
    EXPECT_TRUE(dialogo()->Tseccion->text().isEmpty());
    dialogo()->Tseccion->setText(c.nombre);
    dialogo()->botonGuardar_Click();
    if (c.palabra) {
      EXPECT_EQ(textos(), std::vector<QString>{w(c.palabra)});
      EXPECT_NE(dialogo(), nullptr);
      continue;
    }
    EXPECT_TRUE(textos().empty());
    EXPECT_EQ(dialogo(), nullptr);
    // Stored last, with its number as its order, and selected with its (empty) contents.
    EXPECT_EQ(columna(*f->rejillaSecciones).back().toStdString(), c.guardado);
    EXPECT_EQ(f->rejillaSecciones->currentIndex().row(), f->rejillaSecciones->model()->rowCount() - 1);
    EXPECT_EQ(cuenta("SELECT COUNT(*) FROM seccionesCatalogo "
                     "WHERE Tseccion = ? AND Nseccion = Norden AND Ncatalog = 500",
                     {ado::Valor(c.guardado)}),
              1);
    EXPECT_EQ(f->seccionDeContenidos(), f->rsSecciones.campo("Nseccion").entero());
  }
  // One existing section plus the three names that were stored.
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM seccionesCatalogo"), 4);
}

TEST_F(Secciones, RenameChangesTheSectionTheDialogWasOpenedFor) {
  seccion(10, "Uno ''a''", 10);
  seccion(11, "Dos", 20);
  contenido(1, 10, "del uno");
  FormDatos* f = abrir();
  f->botonModificarSeccion_Click();
  // The dialog keeps section 10, the one it was opened for, even after the grid selects 11. While
  // it stays open, the contents grid still shows section 10's contents.
  FormSeccion* d = dialogo();
  EXPECT_EQ(d->windowTitle(), w(1802));
  EXPECT_EQ(d->Tseccion->text(), "Uno ''a''");
  seleccionar(*f->rejillaSecciones, 1);
  EXPECT_EQ(columna(*f->rejillaContenidos), QStringList{"del uno"});
  d->Tseccion->setText("Uno \"b\"");
  d->botonGuardar_Click();
  // The double quotes of Uno "b" become two single quotes each. Section 11 is untouched.
  EXPECT_EQ(valor("SELECT Tseccion FROM seccionesCatalogo WHERE Nseccion = 10").texto(), "Uno ''b''");
  EXPECT_EQ(valor("SELECT Tseccion FROM seccionesCatalogo WHERE Nseccion = 11").texto(), "Dos");
  EXPECT_EQ(columna(*f->rejillaSecciones), (QStringList{"Uno ''b''", "Dos"}));
  // The list's selection and its contents agree once the dialog is gone.
  EXPECT_EQ(f->seccionDeContenidos(), f->rsSecciones.campo("Nseccion").entero());
}

TEST_F(Secciones, DeletingASectionTakesItsOwnContentsAndPictures) {
  seccion(10, "Borrada", 10);
  seccion(11, "Queda", 20);
  // Contents 1 and 3 have files. Content 2 names a jpg whose file is missing, and content 4 has
  // none. Content 5 and its file belong to the section that stays.
  contenido(1, 10, "con foto", "jpg");
  contenido(2, 10, "foto perdida", "jpg");
  contenido(3, 10, "png", "png");
  contenido(4, 10, "sin foto");
  contenido(5, 11, "de la otra", "jpg");
  for (auto [n, e] : {std::pair{1, "jpg"}, {3, "png"}, {5, "jpg"}}) escribirTexto(imagen(n, e));
  FormDatos* f = abrir();
  // The other section's contents are listed while the one to delete is selected.
  seleccionar(*f->rejillaSecciones, 1);
  // The open section dialog keeps the contents grid on Queda's contents while row 0 selects
  // Borrada.
  f->botonNuevaSeccion_Click();
  seleccionar(*f->rejillaSecciones, 0);
  ASSERT_EQ(columna(*f->rejillaContenidos), QStringList{"de la otra"});

  // Cancelling the confirmation deletes nothing.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  f->botonEliminarSeccion_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5046)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].botones, ui::Botones::OkCancelar);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 5);

  // The second click deletes. Only files that existed are removed and logged, so content 2's
  // missing jpg leaves no entry, and section 11's picture stays.
  f->botonEliminarSeccion_Click();
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM seccionesCatalogo WHERE Nseccion = 10"), 0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones WHERE Nseccion = 10"), 0);
  EXPECT_FALSE(fs::exists(imagen(1)));
  EXPECT_FALSE(fs::exists(imagen(3, "png")));
  EXPECT_TRUE(fs::exists(imagen(5)));
  EXPECT_EQ(diario(), (std::vector<std::string>{"DEL conimg_1.jpg", "DEL conimg_3.png"}));
  EXPECT_EQ(columna(*f->rejillaSecciones), QStringList{"Queda"});
  EXPECT_EQ(columna(*f->rejillaContenidos), QStringList{"de la otra"});

  // The only section left: the list is reloaded empty, and so are the contents.
  f->botonEliminarSeccion_Click();
  EXPECT_EQ(f->rejillaSecciones->model()->rowCount(), 0);
  EXPECT_EQ(f->rejillaContenidos->model()->rowCount(), 0);
  EXPECT_EQ(diario().back(), "DEL conimg_5.jpg");
}

TEST_F(Secciones, APictureThatCannotGoIsReportedOnceTheOthersAreGone) {
  seccion(10, "S", 10);
  contenido(1, 10, "bloqueada", "jpg");
  contenido(2, 10, "normal", "jpg");
  // Rows are deleted even though the folder at picture 1's path stays and picture 2 goes. A
  // second, critical message then names the picture that could not be removed.
  fs::create_directories(imagen(1));  // a folder in the picture's place cannot be deleted
  escribirTexto(imagen(2));
  FormDatos* f = abrir();
  f->botonEliminarSeccion_Click();
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM seccionesCatalogo"), 0);
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 0);
  EXPECT_FALSE(fs::exists(imagen(2)));
  EXPECT_EQ(diario(), std::vector<std::string>{"DEL conimg_2.jpg"});
  ASSERT_EQ(entorno.dialogos.mensajes.size(), 2u);
  EXPECT_EQ(entorno.dialogos.mensajes[1].icono, ui::Icono::Critico);
  EXPECT_TRUE(entorno.dialogos.mensajes[1].texto.contains("conimg_1.jpg"));
}

TEST_F(Secciones, DeletingAContent) {
  seccion(10, "S", 10);
  contenido(1, 10, "foto", "jpg");
  contenido(2, 10, "foto perdida", "jpg");
  contenido(3, 10, "nada");
  escribirTexto(imagen(1));
  FormDatos* f = abrir();
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  f->botonEliminarContenido_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5047)});
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 3);

  const struct {
    const char* queda;
    std::vector<std::string> diario;
  } pasos[] = {
      {"foto perdida,nada", {"DEL conimg_1.jpg"}},
      {"nada", {"DEL conimg_1.jpg"}},
      {"", {"DEL conimg_1.jpg"}},
  };
  // Each click deletes the selected first row. Only content 1 had a file, so the diary keeps its
  // single entry while the pictureless rows go.
  for (const auto& p : pasos) {
    f->botonEliminarContenido_Click();
    EXPECT_EQ(columna(*f->rejillaContenidos).join(','), p.queda);
    EXPECT_EQ(diario(), p.diario);
  }
  EXPECT_FALSE(fs::exists(imagen(1)));
  EXPECT_EQ(cuenta("SELECT COUNT(*) FROM contenidoSecciones"), 0);
}

// The spin buttons of the catalogue window: SpinUp moves the selected row down (later),
// SpinDown up (earlier); the moved row stays selected.
class Reordenar : public Secciones {
 protected:
  struct Lista {
    const char* nombre;
    QTableView* rejilla;
    editor::BotonGiro* giro;
  };
  // Pairs each grid with its spin button. Articles use SpinButton1 and show their name in column
  // 2.
  std::vector<Lista> listas(FormDatos* f) {
    return {{"contents", f->rejillaContenidos, f->SpinButton3},
            {"sections", f->rejillaSecciones, f->SpinButton2},
            {"articles", f->rejillaArticulos, f->SpinButton1}};
  }
  void SetUp() override {
    Secciones::SetUp();
    // Sections 1 to 3 and contents 1 to 3 of section 1 are named A, B, C with orders 10, 20, 30.
    // The articles hang from family 90, which abrirConFamilia selects so that the articles grid
    // fills.
    for (auto [n, nombre, orden] : {std::tuple{1, "A", 10}, {2, "B", 20}, {3, "C", 30}}) {
      seccion(n, nombre, orden);
      contenido(n, 1, nombre, "", orden);
    }
    base().ejecutar(
        "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (90, 500, 'F', 1, 500)");
    for (auto [n, nombre, orden] : {std::tuple{1, "A", 10}, {2, "B", 20}, {3, "C", 30}})
      base().ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Norden, Nfamilia) VALUES (?, ?, ?, ?, 90)",
                      {ado::Valor(n), ado::Valor(nombre), ado::Valor(nombre), ado::Valor(orden)});
  }
  FormDatos* abrirConFamilia() {
    FormDatos* f = abrir();
    f->generar_estructura(editor::clave_nodo(90));
    return f;
  }
};

TEST_F(Reordenar, EveryGridMovesItsSelectedRow) {
  FormDatos* f = abrirConFamilia();
  const struct {
    int seleccion;
    bool arriba;  // the upper arrow (SpinUp)
    const char* orden;
    int seleccionDespues;
  } pasos[] = {
      {1, true, "A,C,B", 2},   // B one place later
      {2, true, "A,C,B", 2},   // the last row goes no further
      {2, false, "A,B,C", 1},  // and back
      {1, false, "B,A,C", 0},  // one place earlier
      {0, false, "B,A,C", 0},  // the first row goes no further
  };
  for (const Lista& l : listas(f)) {
    for (const auto& p : pasos) {
      seleccionar(*l.rejilla, p.seleccion);
      (p.arriba ? l.giro->arriba() : l.giro->abajo())->click();
      EXPECT_EQ(columna(*l.rejilla, l.rejilla == f->rejillaArticulos ? 2 : 1).join(','), p.orden) << l.nombre;
      EXPECT_EQ(l.rejilla->currentIndex().row(), p.seleccionDespues) << l.nombre;
      EXPECT_TRUE(l.giro->isEnabled());
    }
  }
  // The sections grid ends as B, A, C through an exchange of values. A holds 20 and B holds 10,
  // while the keys keep their own order.
  EXPECT_EQ(valor("SELECT group_concat(Norden) FROM (SELECT Norden FROM seccionesCatalogo ORDER BY Nseccion)").texto(),
            "20,10,30");
  EXPECT_TRUE(textos().empty());
}

TEST_F(Reordenar, EqualOrderValuesStillMove) {
  // With all orders equal, moving A later renumbers the shown order to B=1, A=2, C=3, which reads
  // 2,1,3 in key order.
  base().ejecutar("UPDATE seccionesCatalogo SET Norden = 7");
  FormDatos* f = abrir();
  ASSERT_EQ(columna(*f->rejillaSecciones).join(','), "A,B,C");
  seleccionar(*f->rejillaSecciones, 0);
  f->SpinButton2_SpinUp();
  EXPECT_EQ(columna(*f->rejillaSecciones).join(','), "B,A,C");
  EXPECT_EQ(f->rejillaSecciones->currentIndex().row(), 1);
  EXPECT_EQ(valor("SELECT group_concat(Norden) FROM (SELECT Norden FROM seccionesCatalogo ORDER BY Nseccion)").texto(),
            "2,1,3");
}

TEST_F(Reordenar, MovingASectionClosesTheContentDialogMovingAContentDoesNot) {
  contenido(7, 2, "de B");
  FormDatos* f = abrir();
  f->botonModificarContenido_Click();
  // Moving a content keeps the content dialog open.
  f->SpinButton3_SpinUp();
  EXPECT_TRUE(contenidoAbierto());
  // The selected section moves; the contents list shows its contents afterwards.
  f->SpinButton2_SpinUp();
  EXPECT_FALSE(contenidoAbierto());
  EXPECT_EQ(columna(*f->rejillaSecciones).join(','), "B,A,C");
  EXPECT_EQ(columna(*f->rejillaContenidos).join(','), "B,A,C");
  seleccionar(*f->rejillaSecciones, 0);
  EXPECT_EQ(columna(*f->rejillaContenidos).join(','), "de B");
}

TEST_F(Reordenar, FamiliesAmongTheirSiblings) {
  // Families 90 F, 91 G and 92 H are siblings under catalogue 500 with orders 1, 2, 3, and 93 is
  // the only child of 91. hijos reads the names under the tree's first top-level item.
  for (auto [n, padre, nombre, orden] : {std::tuple{91, 500, "G", 2}, {92, 500, "H", 3}, {93, 91, "sola", 1}})
    base().ejecutar(
        "INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (?, ?, ?, ?, 500)",
                    {ado::Valor(n), ado::Valor(padre), ado::Valor(nombre), ado::Valor(orden)});
  FormDatos* f = abrir();
  auto hijos = [f]() {
    QStringList r;
    QTreeWidgetItem* raiz = f->estructura->topLevelItem(0);
    for (int i = 0; i < raiz->childCount(); ++i) r << raiz->child(i)->text(0);
    return r.join(',');
  };
  const struct {
    int familia;
    bool arriba;
    const char* orden;
  } pasos[] = {
      {500, true, "F,G,H"},   // the catalogue never moves
      {90, false, "F,G,H"},   // the first child goes no earlier
      {92, true, "F,G,H"},    // the last no later
      {93, true, "F,G,H"},    // an only child
      {93, false, "F,G,H"},
      {91, true, "F,H,G"},
      {91, false, "F,G,H"},
      {90, true, "G,F,H"},
  };
  // Each step selects a node, clicks SpinButton4 and checks the siblings' order. It also checks
  // that the current item and familiaActiva stay on the family that was selected.
  for (const auto& p : pasos) {
    f->generar_estructura(editor::clave_nodo(p.familia));
    (p.arriba ? f->SpinButton4->arriba() : f->SpinButton4->abajo())->click();
    EXPECT_EQ(hijos(), p.orden) << p.familia;
    EXPECT_EQ(editor::clave_de(*f->estructura->currentItem()), editor::clave_nodo(p.familia));
    EXPECT_EQ(f->familiaActiva, p.familia);
  }
  EXPECT_TRUE(textos().empty());
}

}  // namespace
