/*
 * Edits one content of the selected section through the contents list that the catalogue window
 * holds open. The dialog reads the row from that list when it opens, writes the title, text and
 * picture extension back into the same recordset, and deletes a stored picture at once. The opener
 * sets contenidoACargar before building the dialog, the constructor takes it, and Load needs the
 * catalogue window to be open. A chosen picture is read by ImagenElegida, written under a name of
 * its own by MedioPendiente, and takes the content's name only after the row update succeeds. Each
 * button's std::exception is reported in a message and the dialog stays open.
 */
#include "editor/FormContenido.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>
#include <system_error>

#include "editor/Avisos.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/Listas.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/VentanaEdicion.h"
#include "editor/Ventanas.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// The columns of the contents list, by position.
constexpr int kTitulo = 1;
constexpr int kTexto = 2;
constexpr int kImagen = 3;

// Every list this dialog reads or writes belongs to the catalogue window; once that window is
// closed, the lookup throws this program's own error instead of returning a reference.
FormDatos& ventanaDatos() {
  auto* datos = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")));
  if (!datos) throw FalloPropio(TextoPropio::VentanaCatalogoCerrada);
  return *datos;
}

// The row of the content in the contents list.
std::size_t filaDe(const ado::Recordset& rs, std::int64_t contenido) {
  // fila_de_numero gives no row when the number is not in the list; that case becomes the error
  // saying the content does not exist.
  const auto fila = fila_de_numero(rs, contenido);
  if (!fila) throw FalloPropio(TextoPropio::ContenidoNoExiste);
  return static_cast<std::size_t>(*fila);
}

}  // namespace

// Starts at 0, so a dialog opened without a number being set edits a new content.
std::int32_t FormContenido::contenidoACargar = 0;

FormContenido::FormContenido() {
  setProperty(kPropiedadMarco, kMarcoDialogo);
  // The number is taken and reset at once, so the next dialog opened without setting it makes a
  // new content rather than reopening this one.
  contenidoActivo = contenidoACargar;
  contenidoACargar = 0;
  crearControles();
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormContenido::crearControles() {
  auto* capa = new QVBoxLayout(this);
  Frame1 = nombrado(new QGroupBox(this), "Frame1");
  auto* rejilla = new QGridLayout(Frame1);
  auto etiqueta = [this](const char* nombre) { return nombrado(new QLabel(Frame1), nombre); };
  Tconteni = nombrado(new QLineEdit(Frame1), "Tconteni");
  Mconteni = nombrado(new QPlainTextEdit(Frame1), "Mconteni");
  Mconteni->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Mconteni->setTabChangesFocus(true);
  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(etiqueta("etiquetaTconteni"));
  izquierda->addWidget(Tconteni);
  izquierda->addWidget(etiqueta("etiquetaMconteni"));
  izquierda->addWidget(Mconteni, 1);
  rejilla->addLayout(izquierda, 0, 0);

  fotoContenido = nombrado(new QLabel(Frame1), "fotoContenido");
  // The picture box is fixed at 2895 by 2535 twips converted to pixels, and setScaledContents
  // stretches any picture to that size.
  fotoContenido->setFixedSize(twipsAPixeles(2895), twipsAPixeles(2535));
  fotoContenido->setFrameShape(QFrame::Box);
  fotoContenido->setScaledContents(true);
  botonCambiarImagen = nombrado(new QPushButton(Frame1), "botonCambiarImagen");
  botonEliminarFoto = nombrado(new QPushButton(Frame1), "botonEliminarFoto");
  // Stays off until Load finds a stored picture.
  botonEliminarFoto->setEnabled(false);
  Timagen = nombrado(new QLineEdit(Frame1), "Timagen");
  // Never shown: it carries the picture state between Load, the choice and the save.
  Timagen->setVisible(false);
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(etiqueta("etiquetaTimagen"));
  derecha->addWidget(fotoContenido);
  auto* botonesFoto = new QHBoxLayout;
  botonesFoto->addWidget(botonCambiarImagen);
  botonesFoto->addWidget(botonEliminarFoto);
  derecha->addLayout(botonesFoto);
  derecha->addStretch();
  rejilla->addLayout(derecha, 0, 1);
  rejilla->setColumnStretch(0, 1);
  capa->addWidget(Frame1, 1);

  botonModificarNuevo = nombrado(new QPushButton(this), "botonModificarNuevo");
  // Stays off until something changes; the change signals of the text boxes and the picture choice
  // turn it on.
  botonModificarNuevo->setEnabled(false);
  botonCancelar = nombrado(new QPushButton(this), "botonCancelar");
  auto* fila = new QHBoxLayout;
  fila->addStretch();
  fila->addWidget(botonModificarNuevo);
  fila->addWidget(botonCancelar);
  fila->addStretch();
  capa->addLayout(fila);

  // manejar turns a member handler into a slot that reports any std::exception in a message, so
  // the failure does not leave the slot.
  auto manejar = [this](void (FormContenido::*h)()) {
    return [this, h]() {
      try {
        (this->*h)();
      } catch (const std::exception& error) {
        informar_fallo(this, error);
      }
    };
  };
  connect(botonCambiarImagen, &QPushButton::clicked, this, manejar(&FormContenido::botonCambiarImagen_Click));
  // Once a chosen picture has been read, its full path goes into Timagen and the save turns on.
  // kCajaContenido is the fit box, also passed to MedioPendiente when the picture is stored.
  eleccion_ = new ImagenElegida(*this, *fotoContenido, *botonCambiarImagen, {kCajaContenido}, [this](const QString& ruta) {
    Timagen->setText(ruta);
    botonModificarNuevo->setEnabled(true);
  });
  connect(botonEliminarFoto, &QPushButton::clicked, this, manejar(&FormContenido::botonEliminarFoto_Click));
  connect(botonModificarNuevo, &QPushButton::clicked, this, manejar(&FormContenido::botonModificarNuevo_Click));
  connect(botonCancelar, &QPushButton::clicked, this, manejar(&FormContenido::botonCancelar_Click));
  connect(Tconteni, &QLineEdit::textChanged, this, [this]() { botonModificarNuevo->setEnabled(true); });
  connect(Mconteni, &QPlainTextEdit::textChanged, this, [this]() { botonModificarNuevo->setEnabled(true); });
  // Opening the dialog puts the cursor in the title.
  setFocusProxy(Tconteni);
  // The tab order follows the layout: title, text, the two picture buttons, then save and cancel.
  setTabOrder(Tconteni, Mconteni);
  setTabOrder(Mconteni, botonCambiarImagen);
  setTabOrder(botonCambiarImagen, botonEliminarFoto);
  setTabOrder(botonEliminarFoto, botonModificarNuevo);
  setTabOrder(botonModificarNuevo, botonCancelar);
}

void FormContenido::Form_Load() {
  colocar_formulario(0, 0, 8700, 7215, *this);
  setWindowTitle(palabra(1811));
  const struct {
    const char* control;
    int palabra;
  } textos[] = {{"etiquetaTconteni", 1901}, {"etiquetaMconteni", 1902}, {"etiquetaTimagen", 1903}};
  // Each caption label is found by its object name, so the names here must match the ones given in
  // crearControles.
  for (const auto& t : textos) findChild<QLabel*>(QString::fromLatin1(t.control))->setText(palabra(t.palabra));
  botonCambiarImagen->setText(palabra(4005));
  botonCancelar->setText(palabra(4008));
  botonModificarNuevo->setText(palabra(4006));
  botonEliminarFoto->setText(palabra(4003));

  FormDatos& datos = ventanaDatos();
  // The section is fixed now, so a new content goes to the section selected at opening even if the
  // selection changes before the save.
  seccion_ = datos.seccionDeContenidos();
  // A positive number means a stored content, whose row is found by its number in the contents
  // list.
  if (contenidoActivo > 0) {
    setWindowTitle(palabra(1812));
    const ado::Recordset& rs = datos.rsContenidos;
    const std::size_t fila = filaDe(rs, contenidoActivo);
    Tconteni->setText(QString::fromStdString(rs.valorEn(fila, kTitulo).textoO()));
    Mconteni->setPlainText(QString::fromStdString(rs.valorEn(fila, kTexto).textoO()));
    const QString extension = QString::fromStdString(rs.valorEn(fila, kImagen).textoO());
    // An empty extension means there is no stored picture: the box stays empty and delete stays
    // off.
    if (!extension.isEmpty()) {
      Timagen->setText(extension);
      // The stored picture can be deleted even when its file cannot be shown.
      botonEliminarFoto->setEnabled(true);
      // If no path results or the picture cannot be loaded, the save is turned off and the
      // failure, built from the path and extension, is thrown out of Load for the constructor to
      // report. The texts already filled in stay.
      const auto ruta = medio_guardado(kContenido, contenidoActivo, extension);
      if (!ruta || !cargar_imagen(*fotoContenido, *ruta)) {
        botonModificarNuevo->setEnabled(false);
        std::rethrow_exception(fallo_de_imagen(ruta, extension));
      }
    }
  }
  // Filling the boxes fired their change signals; turning the button off last leaves it off until
  // the user edits something.
  botonModificarNuevo->setEnabled(false);
}

void FormContenido::botonCambiarImagen_Click() {
  eleccion_->elegir();
}

void FormContenido::botonEliminarFoto_Click() {
  // Nothing is deleted unless the user confirms the question.
  if (!confirmar(this, 5048)) return;
  try {
    eliminarFoto();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormContenido::eliminarFoto() {
  ado::Recordset& rs = ventanaDatos().rsContenidos;
  const std::size_t fila = filaDe(rs, contenidoActivo);
  // The stored row decides, not what the boxes hold now.
  if (rs.valorEn(fila, kTitulo).textoO().empty() && rs.valorEn(fila, kTexto).textoO().empty()) {
    avisar(this, 5099, ui::Icono::Exclamacion);
    return;
  }
  // The row first: it never names a file that is gone.
  rs.irA(static_cast<long>(fila));
  MediosDeFilas imagen([numero = contenidoActivo] { return medio_de_fila(kContenido, numero); }, Anotar::Quitados);
  try {
    rs.asignar("Timagen", ado::Valor(std::string()));
    rs.update([&] { imagen.anotar(); }, [&] { imagen.listar(); });
  } catch (...) {
    // On any failure, an edit still open is cancelled so the recordset holds no half-changed row,
    // and the error goes on to the caller.
    if (rs.abierto() && rs.editando()) rs.cancelUpdate();
    throw;
  }
  // The boxes are cleared only after the row is stored.
  Timagen->clear();
  fotoContenido->clear();
  botonEliminarFoto->setEnabled(false);
  // A failure from the file step comes after the row is already stored, so the boxes show no
  // picture even when it is rethrown.
  if (auto fallo = imagen.cumplir()) std::rethrow_exception(fallo);
}

void FormContenido::botonModificarNuevo_Click() {
  // Nothing happens while a chosen picture has not yet been read.
  if (!eleccion_->lista()) return;
  const QString titulo = Tconteni->text();
  // The save is refused when the title, text and picture are all empty, or when the title is
  // longer than 255 characters; comprobar shows the warning numbered for the condition that holds.
  if (!comprobar(this, {{titulo.isEmpty() && Mconteni->toPlainText().isEmpty() && Timagen->text().isEmpty(), 5049},
                        {caracteres(titulo) > 255, 5050}}))
    return;
  // A chosen picture that has gone since cannot be copied: the stored one stays and the rest
  // is saved, unless the content would be left empty.
  std::optional<QString> perdido;
  try {
    // When elegido_perdido reports the chosen file, Timagen and the box go back to the stored
    // picture (none for a new content) before anything is written.
    perdido = elegido_perdido(Timagen->text());
    if (perdido) {
      const ado::Recordset& rs = ventanaDatos().rsContenidos;
      const QString guardada =
          contenidoActivo > 0 ? QString::fromStdString(rs.valorEn(filaDe(rs, contenidoActivo), kImagen).textoO())
                              : QString();
      Timagen->setText(guardada);
      const auto ruta = medio_guardado(kContenido, contenidoActivo, guardada);
      if (!ruta || !cargar_imagen(*fotoContenido, *ruta)) fotoContenido->clear();
      // For example, a new content whose only entry was a picture that has since gone would be
      // left empty, so nothing is saved and the user is told.
      if (titulo.isEmpty() && Mconteni->toPlainText().isEmpty() && guardada.isEmpty())
        return avisar_perdido_sin_guardar(this, *perdido);
    }
    guardar(ventanaDatos());
  } catch (const std::exception& error) {
    informar_fallo(this, error);
    return;
  }
  // Reached only after a successful save. avisar_guardado receives the lost file, if there was
  // one, and then the dialog closes.
  avisar_guardado(this, perdido);
  cerrar_formulario(this);
}

void FormContenido::guardar(FormDatos& datos) {
  ado::Recordset& rs = datos.rsContenidos;
  // A new content needs the section captured at opening to still be the one listed and to be
  // nonzero. A stored content needs its row to still be in the list.
  const bool nuevo = contenidoActivo == 0;
  std::optional<std::size_t> fila;
  if (nuevo) {
    if (!rs.abierto() || datos.seccionDeContenidos() != seccion_ || seccion_ == 0)
      throw FalloPropio(TextoPropio::SeccionNoExiste);
  } else {
    fila = filaDe(rs, contenidoActivo);
  }
  // A new content draws a fresh number from the contents key space and uses it as its Norden as
  // well.
  const std::int64_t numero = nuevo ? nuevo_numero(EspacioClaves::Contenidos) : contenidoActivo;
  const QString anterior = fila ? QString::fromStdString(rs.valorEn(*fila, kImagen).textoO()) : QString();
  // Text of more than three characters is taken as a chosen path rather than a stored extension; a
  // path such as /fotos/a.jpg is longer than that.
  const bool imagenNueva = Timagen->text().size() > 3;
  // With no new picture, the stored extension is kept as it was.
  const QString extension = imagenNueva ? extension_de_ruta(Timagen->text()) : anterior;

  // A new picture is made under a name of its own and takes the content's name only once the
  // row that names it is stored; the old picture goes last.
  std::optional<MedioPendiente> imagen;
  if (imagenNueva)
    imagen.emplace(ruta_texto(Timagen->text()), ruta_medio_nuevo(kContenido, numero, extension), kCajaContenido);
  try {
    if (nuevo) {
      rs.addNew();
      rs.asignar("Nconteni", ado::Valor(numero));
      rs.asignar("Norden", ado::Valor(numero));
      rs.asignar("Nseccion", ado::Valor(seccion_));
    } else {
      rs.irA(static_cast<long>(*fila));
    }
    rs.asignar("Tconteni", valorTexto(codificar_sql(Tconteni->text())));
    rs.asignar("Mconteni", valorTexto(codificar_sql(Mconteni->toPlainText())));
    if (imagenNueva) rs.asignar("Timagen", valorTexto(extension));
    // With a new picture, the pending file's anotar and leer_anterior steps are passed to update;
    // without one, a plain update is done.
    if (imagen) rs.update([&] { imagen->anotar(); }, [&] { imagen->leer_anterior(); });
    else rs.update();
  } catch (...) {
    if (rs.abierto() && rs.editando()) rs.cancelUpdate();
    throw;
  }
  // Stored: a save tried again changes this row instead of adding another.
  contenidoActivo = static_cast<std::int32_t>(numero);
  if (!imagen) return;
  // confirmar runs only after the row is stored. Timagen then holds the stored extension again
  // rather than the chosen path.
  imagen->confirmar();
  Timagen->setText(extension);
}

void FormContenido::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
