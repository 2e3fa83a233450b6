/*
 * Turns a catalogue's stored family rows into a tree that is flat in depth-first order. The
 * constructor groups the rows by parent and walks down from the catalogue with its own stack,
 * appending each node as it is reached. When a node's children are used up, it records where its
 * subtree ends. marcar and con_marcados rely on that order: marcar treats a subtree as one index
 * range, and con_marcados walks the nodes backwards.
 */
#include "editor/generation/ArbolGeneracion.h"

#include <map>
#include <set>

#include "editor/ArbolFamilias.h"
#include "platform/ado/Recordset.h"

namespace editor {

ArbolGeneracion::ArbolGeneracion(std::int64_t catalogo, const QString& nombre,
                                 const std::vector<FamiliaGuardada>& familias) {
  std::map<std::int64_t, std::vector<const FamiliaGuardada*>> porPadre;
  for (const auto& f : familias) porPadre[f.padre].push_back(&f);
  // The catalogue's own number is seen from the start, so a family that leads back to it is
  // skipped. A family whose parent is never reached is never looked up.
  std::set<std::int64_t> vistos{catalogo};

  nodos_.push_back({catalogo, nombre, false, -1, 0, 0, {}});
  // Depth first with a stack of its own: a deep tree costs memory, never the call stack.
  struct Nivel {
    int nodo;
    const std::vector<const FamiliaGuardada*>* hijos;
    std::size_t siguiente;
  };
  static const std::vector<const FamiliaGuardada*> ninguno;
  auto hijosDe = [&](std::int64_t n) {
    auto it = porPadre.find(n);
    return it == porPadre.end() ? &ninguno : &it->second;
  };
  std::vector<Nivel> pila{{0, hijosDe(catalogo), 0}};
  while (!pila.empty()) {
    Nivel& nivel = pila.back();
    if (nivel.siguiente == nivel.hijos->size()) {
      // Every node appended since this one lies below it. For root 0, child A at 1 and grandchild
      // B at 2, each gets fin 3.
      nodos_[static_cast<std::size_t>(nivel.nodo)].fin = size();
      pila.pop_back();
      continue;
    }
    const FamiliaGuardada& f = *(*nivel.hijos)[nivel.siguiente++];
    // A number met a second time, through a stored loop or a duplicate row, is dropped together
    // with everything under it.
    if (!vistos.insert(f.numero).second) continue;
    const int padre = nivel.nodo;
    const int i = size();
    // p is used only before nodos_ grows, since the push_back moves the nodes.
    Nodo& p = nodos_[static_cast<std::size_t>(padre)];
    const int fila = static_cast<int>(p.hijos.size());
    p.hijos.push_back(i);
    nodos_.push_back({f.numero, f.nombre, false, padre, fila, 0, {}});
    pila.push_back({i, hijosDe(f.numero), 0});
  }
}

int ArbolGeneracion::primerHijo(int i) const {
  const Nodo& n = nodo(i);
  return n.hijos.empty() ? -1 : n.hijos.front();
}

int ArbolGeneracion::siguiente(int i) const {
  const Nodo& n = nodo(i);
  if (n.padre < 0) return -1;
  const auto& hermanos = nodo(n.padre).hijos;
  const auto proxima = static_cast<std::size_t>(n.fila) + 1;
  return proxima < hermanos.size() ? hermanos[proxima] : -1;
}

int ArbolGeneracion::buscar(const QString& clave) const {
  for (int i = 0; i < size(); ++i)
    if (clave_nodo(nodo(i).numero) == clave) return i;
  return -1;
}

std::vector<int> ArbolGeneracion::marcar(int i, bool marcado) {
  std::vector<int> cambiados;
  auto poner = [&](int k) {
    Nodo& n = nodos_.at(static_cast<std::size_t>(k));
    if (n.marcado == marcado) return;
    n.marcado = marcado;
    cambiados.push_back(k);
  };
  // The subtree is the range [i, fin), so it needs no recursion.
  for (int k = i; k < nodo(i).fin; ++k) poner(k);
  if (!marcado)
    for (int k = nodo(i).padre; k >= 0; k = nodo(k).padre) poner(k);
  return cambiados;
}

std::vector<bool> ArbolGeneracion::con_marcados() const {
  std::vector<bool> r(nodos_.size(), false);
  // Children follow their parents, so walking backwards settles every child first.
  for (int i = size() - 1; i >= 0; --i) {
    const auto k = static_cast<std::size_t>(i);
    if (nodos_[k].marcado) r[k] = true;
    if (r[k] && nodos_[k].padre >= 0) r[static_cast<std::size_t>(nodos_[k].padre)] = true;
  }
  return r;
}

std::vector<FamiliaGuardada> leer_familias(ado::Conexion& conexion, std::int64_t catalogo) {
  ado::Recordset rs;
  // Nfamilia breaks ties in Norden, so the order is fixed even for equal Norden values.
  rs.abrir("SELECT Nfamilia, Npadre, Tfamilia FROM estructuraCatalogo WHERE Ncatalog = ? ORDER BY Norden, Nfamilia",
           conexion, {ado::Valor(catalogo)});
  std::vector<FamiliaGuardada> r;
  for (; !rs.eof(); rs.moveNext())
    r.push_back({rs.campo(0).entero(), rs.campo(1).entero(), QString::fromStdString(rs.campo(2).textoO())});
  return r;
}

}  // namespace editor
