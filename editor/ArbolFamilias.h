#pragma once
// The family tree of a catalogue as the editor's trees show it: one root for the catalogue
// (key "#" + Ncatalog + "#", picture 1) and the families under it (key "#" + Nfamilia + "#",
// picture 2), each family under its parent, siblings in display order.
#include <QIcon>
#include <QString>
#include <cstdint>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace editor {

QString clave_nodo(std::int64_t numero);
// The number inside a key (its first and last character dropped); nothing when it is none.
std::optional<std::int32_t> numero_de_clave(const QString& clave);
QString clave_de(const QTreeWidgetItem& nodo);

// The shared pictures of the trees: 1 the catalogue (a ring), 2 a family (a stack of pages).
QIcon iconosEstructura(int indice);

// Empties the tree and builds it for a catalogue: the root, expanded, with its name, and every
// family of that catalogue reachable from it, collapsed. Returns the root.
QTreeWidgetItem* construir_arbol(QTreeWidget& arbol, std::int64_t catalogo, const QString& nombre);

// Adds under `nodo` (the node of `numero`) the families of the catalogue whose parent is
// `numero`, each followed by its own subtree before its next sibling. A family already in the
// tree is not added again, so a stored loop cannot repeat.
void generar_ramas(QTreeWidgetItem& nodo, std::int64_t numero, std::int64_t catalogo);

// The node with that key, or null.
QTreeWidgetItem* buscar_nodo(QTreeWidget& arbol, const QString& clave);

}  // namespace editor
