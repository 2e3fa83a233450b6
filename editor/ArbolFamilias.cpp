#include "editor/ArbolFamilias.h"

#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <set>
#include <utility>
#include <vector>

#include "editor/Estado.h"
#include "platform/ado/Recordset.h"

namespace editor {
namespace {

constexpr int kRolClave = Qt::UserRole;

struct Familia {
  std::int64_t numero;
  QString nombre;
};

std::vector<Familia> hijos(std::int64_t padre, std::int64_t catalogo) {
  ado::Recordset rs;
  rs.abrir("SELECT Nfamilia, Tfamilia FROM estructuraCatalogo WHERE Npadre = ? AND Ncatalog = ? ORDER BY Norden",
           estado().conexion, {ado::Valor(padre), ado::Valor(catalogo)});
  std::vector<Familia> r;
  for (; !rs.eof(); rs.moveNext())
    r.push_back({rs.campo(0).entero(), QString::fromStdString(rs.campo(1).textoO())});
  return r;
}

QTreeWidgetItem* nuevoNodo(QTreeWidgetItem* padre, std::int64_t numero, const QString& texto, int imagen) {
  auto* nodo = new QTreeWidgetItem(padre);
  nodo->setText(0, texto);
  nodo->setData(0, kRolClave, clave_nodo(numero));
  nodo->setIcon(0, iconosEstructura(imagen));
  return nodo;
}

QPixmap dibujo(int indice) {
  QPixmap p(15, 12);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  if (indice == 1) {
    g.setPen(QPen(QColor(180, 140, 20), 2));
    g.drawEllipse(QRectF(3, 1.5, 9, 9));
  } else {
    g.setPen(QColor(70, 70, 70));
    for (int i = 2; i >= 0; --i) {
      g.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(220, 220, 230));
      g.drawRect(2 + 2 * i, 2 - i / 2 + i, 9, 7);
    }
  }
  return p;
}

}  // namespace

QString clave_nodo(std::int64_t numero) { return QStringLiteral("#%1#").arg(numero); }

std::optional<std::int32_t> numero_de_clave(const QString& clave) {
  if (clave.size() < 3) return std::nullopt;
  bool ok = false;
  const int n = clave.mid(1, clave.size() - 2).toInt(&ok);
  if (!ok) return std::nullopt;
  return n;
}

QString clave_de(const QTreeWidgetItem& nodo) { return nodo.data(0, kRolClave).toString(); }

QIcon iconosEstructura(int indice) { return QIcon(dibujo(indice)); }

QTreeWidgetItem* construir_arbol(QTreeWidget& arbol, std::int64_t catalogo, const QString& nombre) {
  arbol.clear();
  auto* raiz = new QTreeWidgetItem(&arbol);
  raiz->setText(0, nombre);
  raiz->setData(0, kRolClave, clave_nodo(catalogo));
  raiz->setIcon(0, iconosEstructura(1));
  raiz->setExpanded(true);
  generar_ramas(*raiz, catalogo, catalogo);
  return raiz;
}

void generar_ramas(QTreeWidgetItem& nodo, std::int64_t numero, std::int64_t catalogo) {
  // Depth first with a stack of its own: the deepest tree costs memory, never the call stack.
  struct Nivel {
    std::vector<Familia> familias;
    std::size_t siguiente;
    QTreeWidgetItem* nodo;
  };
  std::set<std::int64_t> vistos;
  if (QTreeWidget* arbol = nodo.treeWidget())
    for (QTreeWidgetItemIterator it(arbol); *it; ++it)
      if (auto n = numero_de_clave(clave_de(**it))) vistos.insert(*n);
  vistos.insert(numero);
  std::vector<Nivel> pila;
  pila.push_back({hijos(numero, catalogo), 0, &nodo});
  while (!pila.empty()) {
    Nivel& nivel = pila.back();
    if (nivel.siguiente == nivel.familias.size()) {
      pila.pop_back();
      continue;
    }
    const Familia f = nivel.familias[nivel.siguiente++];
    if (!vistos.insert(f.numero).second) continue;
    QTreeWidgetItem* hijo = nuevoNodo(nivel.nodo, f.numero, f.nombre, 2);
    pila.push_back({hijos(f.numero, catalogo), 0, hijo});
  }
}

QTreeWidgetItem* buscar_nodo(QTreeWidget& arbol, const QString& clave) {
  for (QTreeWidgetItemIterator it(&arbol); *it; ++it)
    if (clave_de(**it) == clave) return *it;
  return nullptr;
}

}  // namespace editor
