// The catalogue window's third tab: the sections of the catalogue, the contents of the
// selected section, their buttons, and the display order of every list of the window.
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <stdexcept>

#include "editor/ArbolFamilias.h"
#include "editor/BotonGiro.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/FormContenido.h"
#include "editor/FormDatos.h"
#include "editor/FormSeccion.h"
#include "editor/Listas.h"
#include "editor/Formularios.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/ado/ModeloRecordset.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// Reads a field through textoO and converts the std::string to QString; used for extensions and
// names.
QString textoCampo(const ado::Valor& v) { return QString::fromStdString(v.textoO()); }

// Does nothing when no window of that name is open.
void cerrarVentana(const char* nombre) {
  if (QWidget* w = buscar_formulario(QString::fromLatin1(nombre))) cerrar_formulario(w);
}

template <typename T>
T* ventanaAbierta(const char* nombre) {
  // Null when no window of that name is open, or when it is not a T (qobject_cast returns null on
  // a mismatch).
  return qobject_cast<T*>(buscar_formulario(QString::fromLatin1(nombre)));
}

// After the current row of a list was deleted: the row that took its place, else the new last
// one; an emptied list is reloaded.
void tras_borrar(ado::Recordset& rs, long posicion, const std::function<void()>& recargar) {
  // The cursor goes to min(posicion, filas - 1). For example, deleting the last of 5 rows at
  // position 4 leaves 4 rows and goes to 3; deleting at position 1 stays on 1, the row that moved
  // up.
  const long filas = static_cast<long>(rs.filas());
  // An emptied list has no row to stand on, so it is reloaded instead of moved.
  if (filas == 0) recargar();
  else rs.irA(std::min(posicion, filas - 1));
}

// Disables a spin button while a move runs.
class GiroOcupado {
 public:
  // The destructor re-enables the button even when the move throws. Copying is deleted so that
  // only one object ever turns it back on.
  explicit GiroOcupado(BotonGiro* giro) : giro_(giro) { giro_->setEnabled(false); }
  ~GiroOcupado() { giro_->setEnabled(true); }
  GiroOcupado(const GiroOcupado&) = delete;
  GiroOcupado& operator=(const GiroOcupado&) = delete;

 private:
  BotonGiro* giro_;
};

}  // namespace

// Norden orders the sections and Nseccion breaks ties, so sections with the same order value still
// list in a fixed order.
void FormDatos::carga_secciones() {
  modeloSecciones_->setTitulos({palabra(1804), palabra(1805)});
  rsSecciones.abrir(
      "SELECT Nseccion, Tseccion, Norden, Ncatalog FROM seccionesCatalogo WHERE Ncatalog = ? "
      "ORDER BY Norden, Nseccion",
      estado().conexion, {ado::Valor(std::int64_t{estado().catalogoActivo})});
}

void FormDatos::carga_contenidos() {
  // With no section selected, the query runs with section number 0.
  const std::int64_t seccion = numero_actual(rsSecciones).value_or(0);
  modeloContenidos_->setTitulos({palabra(1807), palabra(1808), palabra(1809), palabra(1810)});
  rsContenidos.abrir(
      "SELECT Nconteni, Tconteni, Mconteni, Timagen, Norden, Nseccion FROM contenidoSecciones WHERE Nseccion = ? "
      "ORDER BY Norden, Nconteni",
      estado().conexion, {ado::Valor(seccion)});
  // Records which section the contents list belongs to; seguir_seccion compares the selection
  // against this number to skip needless reloads.
  seccionDeContenidos_ = seccion;
}

void FormDatos::rejillaSecciones_RowColChange() {
  // Skipped while a section move writes its values or while the section dialog is open.
  if (moviendoSeccion_ || formulario_abierto(QStringLiteral("formSeccion"))) return;
  carga_contenidos();
  // The content dialog worked on the previous section's list, so it is closed once the new
  // contents are loaded.
  cerrarVentana("formContenido");
}

void FormDatos::seguir_seccion() {
  // Reloads only when the contents list is closed or belongs to another section than the selected
  // one, with 0 standing for no selection.
  if (rsContenidos.abierto() && numero_actual(rsSecciones).value_or(0) == seccionDeContenidos_) return;
  carga_contenidos();
  cerrarVentana("formContenido");
}

void FormDatos::botonNuevaSeccion_Click() {
  cerrarVentana("formSeccion");
  // The static tells the next section dialog which section to load: 0 here, the selected section's
  // number in botonModificarSeccion_Click.
  FormSeccion::seccionACargar = 0;
  abrir_formulario(QStringLiteral("formSeccion"));
}

void FormDatos::botonModificarSeccion_Click() {
  const auto seccion = numero_actual(rsSecciones);
  if (!seccion) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  cerrarVentana("formSeccion");
  // The row number is narrowed to the 32-bit static.
  FormSeccion::seccionACargar = static_cast<std::int32_t>(*seccion);
  abrir_formulario(QStringLiteral("formSeccion"));
}

void FormDatos::botonEliminarSeccion_Click() {
  const auto seccion = numero_actual(rsSecciones);
  if (!seccion) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  // Declining the confirmation leaves the data and the windows untouched.
  if (!confirmar(this, 5046)) return;
  // The section's own contents, by its number, whatever the contents list shows, read as the
  // delete finds them.
  MediosDeFilas imagenes(
      [numero = *seccion] {
        // Collects the media path of each content row of the section that ruta_medio resolves;
        // rows without one are skipped.
        std::vector<fs::path> r;
        ado::Recordset rs;
        rs.abrir("SELECT Nconteni, Timagen FROM contenidoSecciones WHERE Nseccion = ?", estado().conexion,
                 {ado::Valor(numero)});
        for (; !rs.eof(); rs.moveNext())
          if (auto i = ruta_medio(kContenido, rs.campo(0).entero(), textoCampo(rs.campo(1)))) r.push_back(*i);
        return r;
      },
      Anotar::Quitados);
  // One statement: the section and, by the cascade, its contents, all or nothing.
  const long posicion = rsSecciones.posicion();
  // The two callbacks let imagenes do its file bookkeeping during the delete; cumplir below hands
  // its result to informar_fallo.
  rsSecciones.borrar([&] { imagenes.anotar(); }, [&] { imagenes.listar(); });
  tras_borrar(rsSecciones, posicion, [this]() { carga_secciones(); });
  // The dialogs that worked on the section go with it.
  if (auto* dialogo = ventanaAbierta<FormSeccion>("formSeccion"); dialogo && dialogo->seccionActiva == *seccion)
    cerrar_formulario(dialogo);
  if (seccionDeContenidos_ == *seccion) cerrarVentana("formContenido");
  // The selection has moved to another section, so the contents list is brought in line with it.
  seguir_seccion();
  informar_fallo(this, imagenes.cumplir());
}

void FormDatos::botonNuevoContenido_Click() {
  // A content needs a section, so with none selected the button only warns.
  if (!numero_actual(rsSecciones)) {
    avisar(this, 5051, ui::Icono::Exclamacion);
    return;
  }
  // The new content goes to the selected section, so the list shows that section's contents.
  seguir_seccion();
  cerrarVentana("formContenido");
  // 0 asks the next content dialog for a new content; the modify handler passes the selected
  // content's number instead.
  FormContenido::contenidoACargar = 0;
  abrir_formulario(QStringLiteral("formContenido"));
}

void FormDatos::botonModificarContenido_Click() {
  const auto contenido = numero_actual(rsContenidos);
  if (!contenido) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  cerrarVentana("formContenido");
  FormContenido::contenidoACargar = static_cast<std::int32_t>(*contenido);
  abrir_formulario(QStringLiteral("formContenido"));
}

void FormDatos::botonEliminarContenido_Click() {
  const auto contenido = numero_actual(rsContenidos);
  if (!contenido) {
    avisar(this, 5029, ui::Icono::Informacion);
    return;
  }
  if (!confirmar(this, 5047)) return;
  // The deleted content's media file, found by its number with medio_de_fila.
  MediosDeFilas imagen([numero = *contenido] { return medio_de_fila(kContenido, numero); }, Anotar::Quitados);
  const long posicion = rsContenidos.posicion();
  rsContenidos.borrar([&] { imagen.anotar(); }, [&] { imagen.listar(); });
  tras_borrar(rsContenidos, posicion, [this]() { carga_contenidos(); });
  // Only a content dialog editing the deleted content is closed; one editing another content stays
  // open.
  if (auto* dialogo = ventanaAbierta<FormContenido>("formContenido"); dialogo && dialogo->contenidoActivo == *contenido)
    cerrar_formulario(dialogo);
  informar_fallo(this, imagen.cumplir());
}

// Up moves an item later in its order (Despues) and down moves it earlier (Antes). Button 1 moves
// articles, 2 sections, 3 contents and 4 families.
void FormDatos::SpinButton1_SpinUp() { moverArticulo(Sentido::Despues); }
void FormDatos::SpinButton1_SpinDown() { moverArticulo(Sentido::Antes); }
void FormDatos::SpinButton2_SpinUp() { moverSeccion(Sentido::Despues); }
void FormDatos::SpinButton2_SpinDown() { moverSeccion(Sentido::Antes); }
void FormDatos::SpinButton3_SpinUp() { moverContenido(Sentido::Despues); }
void FormDatos::SpinButton3_SpinDown() { moverContenido(Sentido::Antes); }
void FormDatos::SpinButton4_SpinUp() { moverFamilia(Sentido::Despues); }
void FormDatos::SpinButton4_SpinDown() { moverFamilia(Sentido::Antes); }

void FormDatos::moverArticulo(Sentido sentido) {
  GiroOcupado ocupado(SpinButton1);
  // The button stays disabled for the whole move; the lambda refreshes the articles through
  // simular_Estructura_Click.
  mover_en_rejilla(estado().conexion, rsArticulos, kOrdenArticulos, sentido, [this]() { simular_Estructura_Click(); });
}

void FormDatos::moverContenido(Sentido sentido) {
  GiroOcupado ocupado(SpinButton3);
  // Moves the selected content within kOrdenContenidos; the lambda reloads the contents list.
  mover_en_rejilla(estado().conexion, rsContenidos, kOrdenContenidos, sentido, [this]() { carga_contenidos(); });
}

void FormDatos::moverSeccion(Sentido sentido) {
  // While the values are written the section stays selected for the contents list; the reload
  // and the re-selection are row changes like any other.
  struct Moviendo {
    FormDatos& f;
    // Raises the flag that makes rejillaSecciones_RowColChange ignore row changes, and disables
    // the button.
    explicit Moviendo(FormDatos& datos) : f(datos) {
      f.moviendoSeccion_ = true;
      f.SpinButton2->setEnabled(false);
    }
    // fin can run twice, from the reload lambda and from the destructor; the second run sets the
    // same values again.
    void fin() {
      f.moviendoSeccion_ = false;
      f.SpinButton2->setEnabled(true);
    }
    // Clears the flag and re-enables the button even when mover_en_rejilla throws or never calls
    // the lambda.
    ~Moviendo() { fin(); }
  } moviendo(*this);
  mover_en_rejilla(estado().conexion, rsSecciones, kOrdenSecciones, sentido, [&]() {
    // Cleared before carga_secciones, so the reload's row changes reach
    // rejillaSecciones_RowColChange.
    moviendo.fin();
    carga_secciones();
  });
}

void FormDatos::moverFamilia(Sentido sentido) {
  QTreeWidgetItem* nodo = estructura->currentItem();
  // A node without a parent is the tree's root.
  if (!nodo || !nodo->parent()) return;  // the catalogue never moves
  const QString clave = clave_de(*nodo);
  const auto numero = numero_de_clave(clave);
  // A node whose key gives no number is not moved.
  if (!numero) return;
  std::vector<std::int64_t> hermanos;
  QTreeWidgetItem* padre = nodo->parent();
  // The siblings in tree order form the order list given to mover_fila; a child whose key gives no
  // number is left out.
  for (int i = 0; i < padre->childCount(); ++i)
    if (auto n = numero_de_clave(clave_de(*padre->child(i)))) hermanos.push_back(*n);
  // The tree is rebuilt only when mover_fila reports a move, and it is given the moved node's key.
  if (mover_fila(estado().conexion, kOrdenFamilias, hermanos, *numero, sentido)) generar_estructura(clave);
}

}  // namespace editor
