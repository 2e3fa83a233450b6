/*
 * Tests the open-catalogue dialog, reached through the main window's open button, over the
 * EditorAbierto fixture with catalogue rows inserted directly. It checks the empty list, the list
 * order and headers, and opening a catalogue into formDatos with the catalogue commands turned on.
 * It also checks the question asked when other windows are open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTableView>

#include "EntornoDatos.h"
#include "editor/Estado.h"
#include "editor/FormAbrirCatalogo.h"
#include "editor/FormDatos.h"
#include "editor/FormInicio.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;
using editor::FormAbrirCatalogo;

// dialogo() opens the dialog as the toolbar does and returns it; menusCatalogo reads only
// menuGenerar as the sign of the whole catalogue group.
class AbrirCatalogo : public EditorAbierto {
 protected:
  FormAbrirCatalogo* dialogo() {
    editor::estado().formInicio->tbrMain_ButtonClick("botonAbrir");
    return qobject_cast<FormAbrirCatalogo*>(editor::buscar_formulario("formAbrirCatalogo"));
  }
  editor::FormDatos* datos() { return qobject_cast<editor::FormDatos*>(editor::buscar_formulario("formDatos")); }
  bool menusCatalogo() { return editor::estado().formInicio->menu("menuGenerar")->isEnabled(); }
};

TEST_F(AbrirCatalogo, EmptyList) {
  FormAbrirCatalogo* d = dialogo();
  EXPECT_EQ(d->windowTitle(), w(1601));
  EXPECT_EQ(d->rejillaCatalogos->model()->rowCount(), 0);
  // Opening with no row shows one information message and leaves the dialog open.
  d->botonAbrir_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5029)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].icono, ui::Icono::Informacion);
  EXPECT_EQ(editor::buscar_formulario("formAbrirCatalogo"), d);
}

TEST_F(AbrirCatalogo, NewestFirstAndOpenedWithoutAQuestion) {
  insertarEmpresa(7, "Acme");
  insertarCatalogo(1, "Viejo", 7, "1999-12-31");
  insertarCatalogo(2, "Nuevo", 7, "2010-01-02");
  insertarCatalogo(3, "Medio A", 7, "2005-06-07");
  insertarCatalogo(4, "Medio B", 7, "2005-06-07");
  FormAbrirCatalogo* d = dialogo();
  auto* m = d->rejillaCatalogos->model();
  std::vector<std::string> filas;
  // Columns 1 and 2 hold name and date; rows come newest first, with dates shown as
  // day/month/year.
  for (int i = 0; i < m->rowCount(); ++i)
    filas.push_back((m->index(i, 1).data().toString() + " " + m->index(i, 2).data().toString()).toStdString());
  EXPECT_EQ(filas, (std::vector<std::string>{"Nuevo 02/01/2010", "Medio A 07/06/2005", "Medio B 07/06/2005",
                                             "Viejo 31/12/1999"}));
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), w(1603));
  EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), w(1606));
  EXPECT_EQ(m->index(0, 3).data().toString(), "es");

  // Only the main window is open, so no question is asked and the selected first row, catalogue 2,
  // is opened.
  d->botonAbrir_Click();
  EXPECT_TRUE(entorno.dialogos.mensajes.empty());
  EXPECT_EQ(editor::estado().catalogoActivo, 2);
  EXPECT_EQ(datos()->Tcatalog->text(), "Nuevo");
  EXPECT_TRUE(menusCatalogo());
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
}

TEST_F(AbrirCatalogo, OtherWindowsCloseAfterAQuestion) {
  insertarEmpresa(7, "Acme");
  insertarCatalogo(1, "Uno", 7, "2001-01-01");
  insertarCatalogo(2, "Dos", 7, "2002-01-01");
  editor::estado().catalogoActivo = 1;
  editor::abrir_formulario("formDatos");
  editor::abrir_formulario("formEmpresa");
  editor::FormDatos* antes = datos();
  FormAbrirCatalogo* d = dialogo();
  d->rsCatalogos.moveLast();  // "Uno"

  // Cancel keeps all four windows open and the same formDatos.
  entorno.dialogos.respuestas = {ui::Respuesta::Cancelar};
  d->botonAbrir_Click();
  EXPECT_EQ(textos(), std::vector<QString>{w(5042)});
  EXPECT_EQ(entorno.dialogos.mensajes[0].botones, ui::Botones::OkCancelar);
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos", "formEmpresa", "formAbrirCatalogo"}));
  EXPECT_EQ(datos(), antes);

  d->rsCatalogos.moveFirst();  // "Dos"
  d->botonAbrir_Click();
  procesar();
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
  EXPECT_EQ(editor::estado().catalogoActivo, 2);
  EXPECT_EQ(datos()->Tcatalog->text(), "Dos");
}

}  // namespace
