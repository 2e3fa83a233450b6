/*
 * Tests the catalogue window's family tree. They cover node keys, how rows of estructuraCatalogo
 * build the tree under the catalogue root, and how selecting, collapsing or rebuilding changes
 * familiaActiva, the article recordset and the article frame's caption. The Estructura fixture
 * seeds company 7 and catalogue 1000, inserts families and articles straight into the database,
 * and then opens the window. lineas flattens the tree into indented strings so a whole tree is
 * compared in one assertion.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QGroupBox>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <functional>

#include "EntornoDatos.h"
#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Ventanas.h"

namespace {

using namespace prueba;
using editor::FormDatos;

TEST(ClavesDeNodo, KeysAndNumbers) {
  // A key wraps the number in '#' on both sides, and numero_de_clave reads it back, sign included.
  // An empty, blank or non-numeric key gives a false result.
  EXPECT_EQ(editor::clave_nodo(1234), "#1234#");
  EXPECT_EQ(editor::numero_de_clave("#1234#"), 1234);
  EXPECT_EQ(editor::numero_de_clave("#-5#"), -5);
  EXPECT_FALSE(editor::numero_de_clave("##"));
  EXPECT_FALSE(editor::numero_de_clave("#abc#"));
  EXPECT_FALSE(editor::numero_de_clave(""));
}

class Estructura : public EditorAbierto {
 protected:
  void SetUp() override {
    EditorAbierto::SetUp();
    insertarEmpresa(7, "Acme");
    insertarCatalogo(1000, "Primavera", 7);
  }
  void familia(std::int64_t numero, std::int64_t padre, const std::string& nombre, std::int64_t orden,
               std::int64_t catalogo = 1000) {
    // Npadre holds the parent's number; top-level families name the catalogue itself (1000) as
    // parent.
    base().ejecutar("INSERT INTO estructuraCatalogo (Nfamilia, Npadre, Tfamilia, Norden, Ncatalog) VALUES (?, ?, ?, ?, ?)",
                    {ado::Valor(numero), ado::Valor(padre), ado::Valor(nombre), ado::Valor(orden), ado::Valor(catalogo)});
  }
  void articulo(std::int64_t numero, std::int64_t familia, const std::string& nombre) {
    // Treferen is fixed to 'R' and Norden takes the article number, so each article needs only a
    // number, a family and a name.
    base().ejecutar("INSERT INTO articulos (Narticul, Treferen, Tarticul, Norden, Nfamilia) VALUES (?, 'R', ?, ?, ?)",
                    {ado::Valor(numero), ado::Valor(nombre), ado::Valor(numero), ado::Valor(familia)});
  }
  FormDatos* abrir() {
    // Set before opening so the window builds the tree of catalogue 1000.
    editor::estado().catalogoActivo = 1000;
    editor::abrir_formulario(QStringLiteral("formDatos"));
    return qobject_cast<FormDatos*>(editor::buscar_formulario(QStringLiteral("formDatos")));
  }
  // The tree as indented lines, in display order.
  static std::vector<std::string> lineas(QTreeWidget& arbol) {
    // visitar is a std::function so the lambda can call itself; each level indents two more
    // spaces, depth 2 giving "    otra hija".
    std::vector<std::string> r;
    std::function<void(QTreeWidgetItem*, int)> visitar = [&](QTreeWidgetItem* n, int nivel) {
      r.push_back(std::string(static_cast<std::size_t>(nivel) * 2, ' ') + n->text(0).toStdString());
      for (int i = 0; i < n->childCount(); ++i) visitar(n->child(i), nivel + 1);
    };
    for (int i = 0; i < arbol.topLevelItemCount(); ++i) visitar(arbol.topLevelItem(i), 0);
    return r;
  }
};

TEST_F(Estructura, RootAloneWithoutFamilies) {
  FormDatos* f = abrir();
  ASSERT_EQ(f->estructura->topLevelItemCount(), 1);
  QTreeWidgetItem* raiz = f->estructura->topLevelItem(0);
  EXPECT_EQ(raiz->text(0), "Primavera");
  EXPECT_EQ(editor::clave_de(*raiz), "#1000#");
  EXPECT_TRUE(raiz->isExpanded());
  EXPECT_EQ(f->estructura->currentItem(), raiz);
  EXPECT_EQ(f->familiaActiva, 1000);
  EXPECT_EQ(f->marcoArticulos->title(), QString());
  EXPECT_EQ(f->rsArticulos.recordCount(), 0);
}

TEST_F(Estructura, SiblingsByOrderEachWithItsSubtree) {
  // Siblings are inserted out of order; the expected lines put them by Norden (10, 20, 30, 40,
  // 50), and diez's children by 5 before 99.
  familia(1, 1000, "treinta", 30);
  familia(2, 1000, "diez", 10);
  familia(3, 1000, "veinte", 20);
  familia(4, 1000, "cincuenta", 50);
  familia(5, 1000, "cuarenta", 40);
  familia(6, 2, "hija de diez", 99);
  familia(7, 6, "nieta", 1);
  familia(8, 2, "otra hija", 5);
  // Not shown: a family of another catalogue under the root, one whose parent is not in the
  // tree, and one that names itself as parent.
  insertarCatalogo(2000, "Otro", 7);
  familia(9, 1000, "ajena", 1, 2000);
  familia(10, 12345, "huerfana", 1);
  familia(11, 11, "bucle", 1);
  FormDatos* f = abrir();
  EXPECT_EQ(lineas(*f->estructura),
            (std::vector<std::string>{"Primavera", "  diez", "    otra hija", "    hija de diez", "      nieta",
                                      "  veinte", "  treinta", "  cuarenta", "  cincuenta"}));
  // Only the root starts expanded; "diez", its first child, stays collapsed.
  EXPECT_FALSE(f->estructura->topLevelItem(0)->child(0)->isExpanded());
  // One drawing per picture, shared by every node that shows it.
  const QTreeWidgetItem* raiz = f->estructura->topLevelItem(0);
  // Equal cache keys mean the same QIcon object: diez and nieta (diez, then hija de diez, then
  // nieta) share one, while the root's differs.
  EXPECT_FALSE(raiz->child(0)->icon(0).isNull());
  EXPECT_EQ(raiz->child(0)->icon(0).cacheKey(), raiz->child(0)->child(1)->child(0)->icon(0).cacheKey());
  EXPECT_NE(raiz->icon(0).cacheKey(), raiz->child(0)->icon(0).cacheKey());
}

TEST_F(Estructura, AFamilyCannotBeItsOwnAncestor) {
  // A family stored under the catalogue's own number as its number shows once, not forever.
  familia(1000, 1000, "misma", 1);
  familia(1, 1000, "normal", 2);
  FormDatos* f = abrir();
  EXPECT_EQ(lineas(*f->estructura), (std::vector<std::string>{"Primavera", "  normal"}));
}

TEST_F(Estructura, SelectingADeepFamily) {
  familia(1, 1000, "Muebles", 1);
  familia(2, 1, "Sillas", 1);
  familia(3, 2, "Plegables", 1);
  articulo(31, 3, "Silla Lona");
  articulo(32, 3, "Silla Playa");
  articulo(11, 1, "Armario");
  FormDatos* f = abrir();
  // Rebuilds the tree and makes the node with key "#3#" current, which loads its two articles.
  f->generar_estructura("#3#");
  EXPECT_EQ(f->familiaActiva, 3);
  EXPECT_EQ(f->estructura->currentItem()->text(0), "Plegables");
  EXPECT_EQ(f->rsArticulos.recordCount(), 2);
  EXPECT_EQ(f->rsArticulos.campo(2).texto(), "Silla Lona");
  // The caption is string 1301 with its [FAMILIA] placeholder replaced by the family's name.
  EXPECT_EQ(f->marcoArticulos->title(), w(1301).replace("[FAMILIA]", "Plegables"));
  auto* modelo = f->rejillaArticulos->model();
  EXPECT_EQ(modelo->headerData(1, Qt::Horizontal).toString(), w(1303));
  // The grid keeps 8 columns, with column 3 hidden and column 2, which holds the names read above,
  // visible.
  EXPECT_EQ(modelo->columnCount(), 8);
  EXPECT_TRUE(f->rejillaArticulos->isColumnHidden(3));
  EXPECT_FALSE(f->rejillaArticulos->isColumnHidden(2));

  // A click elsewhere makes that node current.
  f->estructura->setCurrentItem(f->estructura->topLevelItem(0)->child(0));
  // Making "Muebles" current reloads the articles for family 1, leaving only "Armario".
  EXPECT_EQ(f->familiaActiva, 1);
  EXPECT_EQ(f->rsArticulos.campo(2).texto(), "Armario");

  // Collapsing a branch that hides the selected family, at any depth, makes the collapsed node
  // current.
  QTreeWidgetItem* muebles = f->estructura->topLevelItem(0)->child(0);
  // Both levels are expanded first so the deepest family can be made current before each collapse.
  QTreeWidgetItem* sillas = muebles->child(0);
  f->estructura->expandItem(muebles);
  f->estructura->expandItem(sillas);
  f->estructura->setCurrentItem(sillas->child(0));
  f->estructura->collapseItem(sillas);
  EXPECT_EQ(f->estructura->currentItem(), sillas);
  EXPECT_EQ(f->familiaActiva, 2);
  f->estructura->expandItem(sillas);
  f->estructura->setCurrentItem(sillas->child(0));
  EXPECT_EQ(f->familiaActiva, 3);
  // Collapsing two levels above the current node also moves the selection up to the node
  // collapsed, and reloads its articles.
  f->estructura->collapseItem(muebles);
  EXPECT_EQ(f->estructura->currentItem(), muebles);
  EXPECT_EQ(f->familiaActiva, 1);
  EXPECT_EQ(f->rsArticulos.campo(2).texto(), "Armario");
  EXPECT_EQ(f->marcoArticulos->title(), w(1301).replace("[FAMILIA]", "Muebles"));
}

// A family name shows as typed in the article list's caption: "&" is no shortcut letter.
TEST_F(Estructura, AnAmpersandInAFamilyNameIsShownAsTyped) {
  familia(1, 1000, "Pintura & Cía <b>", 1);
  FormDatos* f = abrir();
  f->generar_estructura("#1#");
  // The single '&' is doubled so the caption does not take it as a shortcut marker, while "<b>" is
  // left as plain text.
  EXPECT_EQ(f->marcoArticulos->title(), w(1301).replace("[FAMILIA]", "Pintura && Cía <b>"));
}

// A family name too long for the frame is cut short inside the quotes, in both languages, and
// made whole again when the frame is wide enough.
TEST_F(Estructura, ALongFamilyNameIsCutShortKeepingItsQuotes) {
  // Ten repeats of the phrase plus "FIN" are far wider than the 400-pixel frame used below.
  const QString largo = QString("Herramientas de jard\u00EDn ").repeated(10) + "FIN";
  familia(1, 1000, largo.toStdString(), 1);
  for (std::int16_t idioma : {editor::kBaseEspanol, editor::kBaseEuskera}) {
    editor::estado().baseIdioma = idioma;
    FormDatos* f = abrir();
    f->SSTab1->setCurrentIndex(1);
    f->generar_estructura("#1#");
    f->marcoArticulos->resize(400, f->marcoArticulos->height());
    const QString titulo = f->marcoArticulos->title();
    const QString plantilla = w(1301);
    const QString antes = plantilla.left(plantilla.indexOf("[FAMILIA]"));
    // 9 is the length of "[FAMILIA]", so despues is the template text after the placeholder.
    const QString despues = plantilla.mid(plantilla.indexOf("[FAMILIA]") + 9);
    EXPECT_TRUE(titulo.startsWith(antes + "Herramientas")) << titulo.toStdString();
    // The cut name ends in U+2026 (an ellipsis) right before the template's closing text.
    EXPECT_TRUE(titulo.endsWith(QString(QChar(0x2026)) + despues)) << titulo.toStdString();
    EXPECT_LE(QFontMetrics(f->marcoArticulos->font()).horizontalAdvance(titulo), f->marcoArticulos->width());
    // Wide enough, the whole name shows.
    f->marcoArticulos->resize(QFontMetrics(f->marcoArticulos->font()).horizontalAdvance(plantilla + largo) + 200,
                              f->marcoArticulos->height());
    // Widening the frame to the full text's width plus 200 pixels restores the whole name in the
    // caption.
    EXPECT_EQ(f->marcoArticulos->title(), QString(plantilla).replace("[FAMILIA]", largo));
    // Closing each round lets the next abrir make a fresh window in the other language.
    editor::cerrar_formulario(f);
  }
  // baseIdioma is shared editor state, so it is set back for the tests that follow.
  editor::estado().baseIdioma = editor::kBaseEspanol;
}

TEST_F(Estructura, AKeyThatNamesNoNodeFailsAfterTheRebuild) {
  insertarCatalogo(2000, "Otro", 7);
  familia(9, 2000, "ajena", 1, 2000);
  familia(1, 1000, "propia", 1);
  FormDatos* f = abrir();
  // Family 9 belongs to catalogue 2000 and is absent from this tree: the call throws, yet the tree
  // was already rebuilt with its own family.
  EXPECT_THROW(f->generar_estructura("#9#"), std::runtime_error);
  EXPECT_EQ(lineas(*f->estructura), (std::vector<std::string>{"Primavera", "  propia"}));
}

TEST_F(Estructura, ASelectionChangeClosesTheDialogsOfTheOldOne) {
  familia(1, 1000, "Muebles", 1);
  editor::registrarVentana("formMover", ventanaDePrueba);
  editor::registrarVentana("formArticulo", ventanaDePrueba);
  FormDatos* f = abrir();
  editor::abrir_formulario("formMover");
  editor::abrir_formulario("formArticulo");
  f->generar_estructura("#1#");
  // Changing the family leaves only the start and catalogue windows open.
  EXPECT_EQ(abiertos(), (std::vector<QString>{"formInicio", "formDatos"}));
  // The test windows are unregistered so later tests do not open them.
  editor::anularVentana("formMover");
  editor::anularVentana("formArticulo");
}

}  // namespace
