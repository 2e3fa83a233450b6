/*
 * Tests the move dialog, for whole families and for single articles. The static
 * FormMover::es_descendiente is checked on a bare tree. The Mover fixture builds two top-level
 * families with subfamilies and two articles in Sillas. Each test then opens the dialog from the
 * catalogue window, picks a target through moverA and checks the stored parent or family and the
 * window's new selection. Refusals leave the dialog open, and a successful move closes it and
 * selects what moved.
 */
#include <gtest/gtest.h>

#include <QTableView>
#include <QTreeWidget>

#include "EntornoEdicion.h"
#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"
#include "editor/FormMover.h"

namespace {

using namespace prueba;
using editor::FormMover;

// Families: 1 Muebles > 2 Sillas > 3 Plegables; 4 Mesas; articles 10 and 11 in Sillas.
class Mover : public Edicion {
 protected:
  // Norden is given explicitly: each child is first under its parent, and Mesas (2) comes after
  // Muebles (1) at the top level.
  void SetUp() override {
    Edicion::SetUp();
    familia(1, 1000, "Muebles", 1);
    familia(2, 1, "Sillas", 1);
    familia(3, 2, "Plegables", 1);
    familia(4, 1000, "Mesas", 2);
    familia(5, 4, "Redondas", 1);
    articulo(10, 2, "REF-10");
    articulo(11, 2, "REF-11");
  }
  FormMover* dialogo() { return ventana<FormMover>("formMover"); }
  // Picks a target in the dialog's tree and presses its visible button.
  void moverA(const char* clave) {
    FormMover* d = dialogo();
    ASSERT_NE(d, nullptr);
    // The target is chosen by key in the dialog's own tree, not in the main window's tree.
    d->estructura->setCurrentItem(editor::buscar_nodo(*d->estructura, QString::fromLatin1(clave)));
    // The dialog shows botonMover for a family move and botonMoverArticulo for an article move, so
    // the visible one is pressed.
    pulsar(d, d->botonMover->isVisibleTo(d) ? "botonMover" : "botonMoverArticulo");
  }
  std::int64_t padreDe(std::int64_t f) {
    return valor("SELECT Npadre FROM estructuraCatalogo WHERE Nfamilia = ?", {ado::Valor(f)}).entero();
  }
  std::int64_t familiaDe(std::int64_t a) {
    return valor("SELECT Nfamilia FROM articulos WHERE Narticul = ?", {ado::Valor(a)}).entero();
  }
};

TEST(EsDescendiente, WalksUpToTheRootExcludingIt) {
  aplicacion();
  QTreeWidget arbol;
  auto* raiz = new QTreeWidgetItem(&arbol);
  raiz->setData(0, Qt::UserRole, "#1000#");
  auto* a = new QTreeWidgetItem(raiz);
  a->setData(0, Qt::UserRole, "#1#");
  auto* b = new QTreeWidgetItem(a);
  b->setData(0, Qt::UserRole, "#2#");
  // es_descendiente(item, clave) is true when the item or any parent below the root has that key:
  // b with "#1#" walks b, then a, and matches.
  EXPECT_TRUE(FormMover::es_descendiente(b, "#2#"));
  EXPECT_TRUE(FormMover::es_descendiente(b, "#1#"));
  EXPECT_FALSE(FormMover::es_descendiente(a, "#2#"));
  // The root's key never matches, even on the root item itself, and a null item gives false.
  EXPECT_FALSE(FormMover::es_descendiente(b, "#1000#"));
  EXPECT_FALSE(FormMover::es_descendiente(raiz, "#1000#"));
  EXPECT_FALSE(FormMover::es_descendiente(nullptr, "#1#"));
}

TEST_F(Mover, FamilyRefusals) {
  abrir("#2#");
  pulsar(datos, "botonMoverFamilia");
  ASSERT_NE(dialogo(), nullptr);
  // The title is word 2001 with the family's name put in place of [FAMILIA].
  EXPECT_EQ(dialogo()->windowTitle(), w(2001).replace("[FAMILIA]", "Sillas"));
  EXPECT_FALSE(dialogo()->botonMoverArticulo->isVisibleTo(dialogo()));
  EXPECT_EQ(editor::clave_de(*dialogo()->estructura->currentItem()), "#1000#");
  // Sillas cannot move onto itself, onto its child Plegables, or onto its current parent Muebles.
  // Each refusal keeps Npadre 1 and leaves the dialog open.
  for (const char* destino : {"#2#", "#3#", "#1#"}) {
    SCOPED_TRACE(destino);
    nuevosTextos();
    moverA(destino);
    EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5055)});
    EXPECT_EQ(padreDe(2), 1);
    EXPECT_NE(dialogo(), nullptr);
  }
  // A top-level family is already under the root.
  datos->generar_estructura("#4#");
  pulsar(datos, "botonMoverFamilia");
  nuevosTextos();
  moverA("#1000#");
  // The same refusal word as moving onto the current parent.
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5055)});
  // The root itself cannot be moved: no dialog opens.
  datos->generar_estructura("#1000#");
  pulsar(datos, "botonMoverFamilia");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5054)});
  EXPECT_EQ(dialogo(), nullptr);
}

// The Sillas subtree moves under Mesas and Plegables keeps its parent. Sillas gets a Norden above
// Redondas's 1, so it is drawn at index 1.
TEST_F(Mover, AFamilyMovesWithItsSubtreeAndAfterItsNewSiblings) {
  abrir("#2#");
  pulsar(datos, "botonMoverFamilia");
  moverA("#4#");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5011)});
  EXPECT_EQ(padreDe(2), 4);
  EXPECT_EQ(padreDe(3), 2);
  EXPECT_GT(valor("SELECT Norden FROM estructuraCatalogo WHERE Nfamilia = 2").entero(), 1);
  EXPECT_EQ(dialogo(), nullptr);
  QTreeWidgetItem* nodo = datos->estructura->currentItem();
  EXPECT_EQ(editor::clave_de(*nodo), "#2#");
  EXPECT_EQ(editor::clave_de(*nodo->parent()), "#4#");
  EXPECT_EQ(nodo->parent()->indexOfChild(nodo), 1);  // after Redondas
  // The window selects the moved family and shows its two articles.
  EXPECT_EQ(datos->rsArticulos.recordCount(), 2);
  // To the top level.
  pulsar(datos, "botonMoverFamilia");
  moverA("#1000#");
  EXPECT_EQ(padreDe(2), 1000);
}

TEST_F(Mover, ADescendantInTheStoredTreeIsRefusedToo) {
  abrir("#1#");
  pulsar(datos, "botonMoverFamilia");
  // Mesas was put under Plegables after the dialog drew its tree.
  base().ejecutar("UPDATE estructuraCatalogo SET Npadre = 3 WHERE Nfamilia = 4");
  nuevosTextos();
  moverA("#5#");
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5055)});
  EXPECT_EQ(padreDe(1), 1000);
}

TEST_F(Mover, TheArticleNamedInTheCaptionIsMoved) {
  abrir("#2#");
  datos->rsArticulos.moveFirst();
  pulsar(datos, "botonMoverArticulo");
  // REF-10 is the grid's first row when the dialog opens. The title is word 2003 with the
  // reference put in place of [ARTICULO].
  EXPECT_EQ(dialogo()->windowTitle(), w(2003).replace("[ARTICULO]", "REF-10"));
  EXPECT_FALSE(dialogo()->botonMover->isVisibleTo(dialogo()));
  nuevosTextos();
  // A move to the article's current family and a move to the root are refused, each with its own
  // word.
  moverA("#2#");
  moverA("#1000#");
  EXPECT_EQ(nuevosTextos(), (std::vector<QString>{w(5055), w(5027)}));
  EXPECT_EQ(familiaDe(10), 2);
  // Another row chosen in the grid meanwhile does not change what moves.
  datos->rsArticulos.moveLast();
  moverA("#5#");
  EXPECT_EQ(familiaDe(10), 5);
  EXPECT_EQ(familiaDe(11), 2);
  EXPECT_EQ(datos->familiaActiva, 5);
  // The window follows the article into family 5, where it is the only article.
  EXPECT_EQ(datos->rsArticulos.recordCount(), 1);
  EXPECT_EQ(dialogo(), nullptr);
}

TEST_F(Mover, AnEmptyGridMovesNoArticle) {
  abrir("#3#");
  pulsar(datos, "botonMoverArticulo");
  // Plegables has no articles, so the button refuses and no dialog opens.
  EXPECT_EQ(nuevosTextos(), std::vector<QString>{w(5029)});
  EXPECT_EQ(dialogo(), nullptr);
}

}  // namespace
