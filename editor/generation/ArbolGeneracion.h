#pragma once
// The generation tree: the catalogue at the root and its families below, each node with its
// tick. The generation dialog's tree shows it and the user ticks it; the catalogue tree writer
// reads it. Nodes are kept in depth-first order, so a node's subtree is the range of nodes
// from it up to its `fin`.
#include <QString>
#include <cstdint>
#include <vector>

namespace ado {
class Conexion;
}

namespace editor {

struct FamiliaGuardada {
  std::int64_t numero;
  std::int64_t padre;
  QString nombre;
};

class ArbolGeneracion {
 public:
  struct Nodo {
    std::int64_t numero = 0;
    QString texto;
    bool marcado = false;
    int padre = -1;           // -1 for the root
    int fila = 0;             // position among its siblings
    int fin = 0;              // one past the last node of its subtree
    std::vector<int> hijos;
  };

  // The root alone, or the root with the families of `familias` (in display order) hung under
  // their parents, each level in that order. A family reached twice (a stored loop) and a
  // family whose parent is not in the tree are left out.
  ArbolGeneracion() = default;
  ArbolGeneracion(std::int64_t catalogo, const QString& nombre, const std::vector<FamiliaGuardada>& familias = {});

  int size() const { return static_cast<int>(nodos_.size()); }
  const Nodo& nodo(int i) const { return nodos_.at(static_cast<std::size_t>(i)); }
  // The first child, or -1; the next sibling, or -1.
  int primerHijo(int i) const;
  int siguiente(int i) const;
  // The node whose key "#" + number + "#" is `clave`, or -1.
  int buscar(const QString& clave) const;

  // The user changed a node's tick: a tick ticks its whole subtree and leaves the ancestors
  // alone; a clear clears its subtree and every ancestor up to the root. Returns the nodes
  // whose tick changed, the node itself among them when it changed.
  std::vector<int> marcar(int i, bool marcado);

  // For each node: whether it or a node below it is ticked (a family goes into the catalogue
  // when this holds).
  std::vector<bool> con_marcados() const;

 private:
  std::vector<Nodo> nodos_;
};

// The families of a catalogue, in display order (`Norden`), read through the connection.
std::vector<FamiliaGuardada> leer_familias(ado::Conexion& conexion, std::int64_t catalogo);

}  // namespace editor
