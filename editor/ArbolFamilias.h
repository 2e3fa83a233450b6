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
// Drawn once; every node shares them.
QIcon iconosEstructura(int indice);

// Empties the tree and builds it for a catalogue from one reading of its families: the root,
// expanded, with its name, and every family of that catalogue reachable from it, collapsed,
// each under its parent before its next sibling, siblings in display order. A family reached
// twice (a stored loop) is shown once. Returns the root.
QTreeWidgetItem* construir_arbol(QTreeWidget& arbol, std::int64_t catalogo, const QString& nombre);

// The node with that key, or null.
QTreeWidgetItem* buscar_nodo(QTreeWidget& arbol, const QString& clave);

}  // namespace editor
