/*
 * Adds a family to the active catalogue under the catalogue window's active family, taken when the
 * dialog opens. The new row's number comes from the key space shared with catalogues and also
 * serves as its order, and the tree is rebuilt with the new family selected.
 */
#include "editor/FormNuevaFamilia.h"

#include <QLineEdit>

#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"

namespace editor {

FormNuevaFamilia::FormNuevaFamilia() : DialogoFamilia(1306) {
  // If the catalogue window is not open, padre_ stays 0.
  if (auto* f = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")))) padre_ = f->familiaActiva;
}

void FormNuevaFamilia::botonNuevaEstructura_Click() {
  if (!nombreValido()) return;
  FormDatos& d = datos();
  // The key space is shared with catalogues, so a family number never equals a catalogue number
  // from the same space; the number also becomes Norden.
  const std::int32_t n = nuevo_numero(EspacioClaves::CatalogosYFamilias);
  // The name is stored as typed: this dialog does not double its quotes.
  estado().conexion.ejecutar(
      "INSERT INTO estructuraCatalogo (Nfamilia, Ncatalog, Tfamilia, Norden, Npadre) VALUES (?, ?, ?, ?, ?)",
      {ado::Valor(std::int64_t{n}), ado::Valor(std::int64_t{estado().catalogoActivo}),
       ado::Valor(Tfamilia->text().toStdString()), ado::Valor(std::int64_t{n}), ado::Valor(std::int64_t{padre_})});
  // A rebuild that cannot find the new key throws before the dialog is closed.
  d.generar_estructura(clave_nodo(n));
  cerrar_formulario(this);
}

}  // namespace editor
