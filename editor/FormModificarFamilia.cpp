/*
 * Renames the family that was active in the catalogue window when the dialog opened, and prefills
 * the name from the tree's selected node. The save updates exactly that family's row and then the
 * same node's text.
 */
#include "editor/FormModificarFamilia.h"

#include <QLineEdit>
#include <QTreeWidget>
#include <stdexcept>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace editor {

FormModificarFamilia::FormModificarFamilia() : DialogoFamilia(1307) {
  if (auto* f = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")))) {
    familia_ = f->familiaActiva;
    if (QTreeWidgetItem* nodo = f->estructura->currentItem()) Tfamilia->setText(nodo->text(0));
  }
}

void FormModificarFamilia::botonNuevaEstructura_Click() {
  if (!nombreValido()) return;
  FormDatos& d = datos();
  const QString t = codificar_sql(Tfamilia->text());
  const int cambiadas = estado().conexion.ejecutar("UPDATE estructuraCatalogo SET Tfamilia = ? WHERE Nfamilia = ?",
                                                   {ado::Valor(t.toStdString()), ado::Valor(std::int64_t{familia_})});
  // Zero changed rows (family gone) or more than one is reported as a missing family, before the
  // tree is touched.
  if (cambiadas != 1) throw FalloPropio(TextoPropio::FamiliaNoExiste);
  if (QTreeWidgetItem* nodo = buscar_nodo(*d.estructura, clave_nodo(familia_))) nodo->setText(0, t);
  cerrar_formulario(this);
}

}  // namespace editor
