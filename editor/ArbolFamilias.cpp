#include "editor/ArbolFamilias.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <vector>

#include "editor/Estado.h"
#include "editor/generation/ArbolGeneracion.h"

namespace editor {
namespace {

constexpr int kRolClave = Qt::UserRole;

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

// The two pictures, drawn once for the application and shared by every node of every tree;
// they go with the application.
class Iconos : public QObject {
 public:
  explicit Iconos(QObject* padre) : QObject(padre), catalogo(dibujo(1)), familia(dibujo(2)) {}
  const QIcon catalogo;
  const QIcon familia;
};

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

QIcon iconosEstructura(int indice) {
  static QPointer<Iconos> iconos;
  if (!iconos) {
    if (!QCoreApplication::instance()) return QIcon(dibujo(indice));
    iconos = new Iconos(QCoreApplication::instance());
  }
  return indice == 1 ? iconos->catalogo : iconos->familia;
}

QTreeWidgetItem* construir_arbol(QTreeWidget& arbol, std::int64_t catalogo, const QString& nombre) {
  // One query for every family of the catalogue; the tree is laid out in memory and its nodes
  // made apart from the control, which then takes the whole tree at once.
  const ArbolGeneracion familias(catalogo, nombre, leer_familias(estado().conexion, catalogo));
  arbol.clear();
  std::vector<QTreeWidgetItem*> nodos(static_cast<std::size_t>(familias.size()));
  for (int i = 0; i < familias.size(); ++i) {
    const ArbolGeneracion::Nodo& f = familias.nodo(i);
    auto* nodo = new QTreeWidgetItem;
    nodo->setText(0, f.texto);
    nodo->setData(0, kRolClave, clave_nodo(f.numero));
    nodo->setIcon(0, iconosEstructura(i == 0 ? 1 : 2));
    nodos[static_cast<std::size_t>(i)] = nodo;
    if (f.padre >= 0) nodos[static_cast<std::size_t>(f.padre)]->addChild(nodo);
  }
  QTreeWidgetItem* raiz = nodos.front();
  arbol.addTopLevelItem(raiz);
  raiz->setExpanded(true);
  return raiz;
}

QTreeWidgetItem* buscar_nodo(QTreeWidget& arbol, const QString& clave) {
  for (QTreeWidgetItemIterator it(&arbol); *it; ++it)
    if (clave_de(**it) == clave) return *it;
  return nullptr;
}

}  // namespace editor
