/*
 * Edits the name, description and file of one document in the article dialog's document list.
 * Form_Load reads documentoActivo from the open article dialog and, for a stored document, stands
 * that dialog's rsDocumentos on it and fills the fields. Choosing a file puts its full path in the
 * hidden Textensi. guardar writes the row through rsDocumentos with guardar_fila and copies a
 * newly chosen file through a MedioPendiente that is confirmed only after the row is stored. Each
 * step looks the article dialog up again and throws when it has closed.
 */
#include "editor/FormDocumento.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormArticulo.h"
#include "editor/Formularios.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/VentanaEdicion.h"
#include "editor/Ventanas.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

}  // namespace

FormDocumento::FormDocumento() {
  montar_ventana(*this, [this] { crearControles(); }, [this] { Form_Load(); });
  // Save starts disabled; any edit of the name or description, or choosing a file, enables it.
  botonModificarNuevo->setEnabled(false);
  connect(Tdocumen, &QLineEdit::textChanged, this, [this]() { botonModificarNuevo->setEnabled(true); });
  connect(Mdocumen, &QPlainTextEdit::textChanged, this, [this]() { botonModificarNuevo->setEnabled(true); });
}

void FormDocumento::crearControles() {
  auto* capa = new QVBoxLayout(this);
  // Labels get object names so that rotular can find them by name in Form_Load.
  auto etiqueta = [](QWidget* padre, const char* nombre) { return nombrado(new QLabel(padre), nombre); };
  capa->addWidget(etiqueta(this, "etiquetaDatos"), 0, Qt::AlignRight);
  auto* marco = nombrado(new QGroupBox(this), "Frame1");
  auto* cm = new QVBoxLayout(marco);
  cm->addWidget(conAsterisco(marco, etiqueta(marco, "etiquetaTdocumen")));
  Tdocumen = nombrado(new QLineEdit(marco), "Tdocumen");
  cm->addWidget(Tdocumen);
  cm->addWidget(etiqueta(marco, "etiquetaMdocumen"));
  Mdocumen = nombrado(new QPlainTextEdit(marco), "Mdocumen");
  Mdocumen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  cm->addWidget(Mdocumen, 1);
  cm->addWidget(conAsterisco(marco, etiqueta(marco, "etiquetaNuevoFichero")));
  auto* fichero = new QHBoxLayout;
  ficheroNuevo = nombrado(new QLineEdit(marco), "ficheroNuevo");
  ficheroNuevo->setReadOnly(true);
  botonCambiarDocumento = nombrado(new QPushButton(marco), "botonCambiarDocumento");
  fichero->addWidget(ficheroNuevo, 1);
  fichero->addWidget(botonCambiarDocumento);
  cm->addLayout(fichero);
  botonVer = nombrado(new QPushButton(marco), "botonVer");
  // Hidden until Form_Load finds a stored document to show.
  botonVer->setVisible(false);
  cm->addWidget(botonVer, 0, Qt::AlignLeft);
  Textensi = nombrado(new QLineEdit(marco), "Textensi");
  // Never shown; it only holds data for the save.
  Textensi->setVisible(false);
  capa->addWidget(marco, 1);
  auto* botones = new QHBoxLayout;
  botonModificarNuevo = nombrado(new QPushButton(this), "botonModificarNuevo");
  botonCancelar = nombrado(new QPushButton(this), "botonCancelar");
  botones->addStretch();
  botones->addWidget(botonModificarNuevo);
  botones->addWidget(botonCancelar);
  botones->addStretch();
  capa->addLayout(botones);

  setFocusProxy(Tdocumen);
  connect(botonCambiarDocumento, &QPushButton::clicked, this, manejador(this, &FormDocumento::botonCambiarDocumento_Click));
  connect(botonVer, &QPushButton::clicked, this, manejador(this, &FormDocumento::botonVer_Click));
  connect(botonModificarNuevo, &QPushButton::clicked, this, manejador(this, &FormDocumento::botonModificarNuevo_Click));
  connect(botonCancelar, &QPushButton::clicked, this, manejador(this, &FormDocumento::botonCancelar_Click));
}

// Looked up on each call instead of kept, so a closed article dialog shows up as a thrown
// FalloPropio rather than a dangling reference.
FormArticulo& FormDocumento::articulo() {
  auto* f = qobject_cast<FormArticulo*>(buscar_formulario(QStringLiteral("formArticulo")));
  if (!f) throw FalloPropio(TextoPropio::VentanaArticuloCerrada);
  return *f;
}

void FormDocumento::irAlDocumento(FormArticulo& dialogo) {
  ado::Recordset& rs = dialogo.rsDocumentos;
  if (!rs.abierto()) throw FalloPropio(TextoPropio::ListaCerrada);
  // The list is searched again only when its cursor is off the rows, in the middle of an edit, or
  // on another document. For example, if the grid is on document 7 while this dialog edits 3, it
  // goes to the first row and finds 3.
  if (rs.eof() || rs.bof() || rs.editando() || rs.campo("Ndocumen").entero() != documento_) {
    rs.moveFirst();
    rs.find("Ndocumen", ado::Valor(std::int64_t{documento_}));
  }
  // A failed find leaves the cursor at eof, so a document deleted meanwhile throws here.
  if (rs.eof()) throw FalloPropio(TextoPropio::DocumentoNoExiste);
}

void FormDocumento::Form_Load() {
  colocar_formulario(3900, 600, 6420, 7560, *this);
  rotular(*this, {{"etiquetaDatos", 4001},         {"etiquetaTdocumen", 1501},      {"etiquetaMdocumen", 1502},
                  {"etiquetaNuevoFichero", 1506},  {"botonCambiarDocumento", 4005}, {"botonVer", 1503},
                  {"botonModificarNuevo", 4006},   {"botonCancelar", 4008}});
  FormArticulo& dialogo = articulo();
  // documentoActivo 0 means a new document; then no row is read and the fields stay empty.
  documento_ = dialogo.documentoActivo;
  if (documento_ > 0) {
    irAlDocumento(dialogo);
    const ado::Recordset& rs = dialogo.rsDocumentos;
    Tdocumen->setText(textoCampo(rs.campo("Tdocumen")));
    Mdocumen->setPlainText(textoCampo(rs.campo("Mdocumen")));
    Textensi->setText(textoCampo(rs.campo("Textensi")));
    botonVer->setVisible(true);
  }
}

void FormDocumento::botonCambiarDocumento_Click() {
  std::optional<QString> elegido;
  try {
    // A file dialog that throws gets the same message, 5037, as a file with an unusable extension.
    elegido = estado().dialogos().abrirArchivo(this, QString(), QString());
  } catch (const std::exception&) {
    return avisar(this, 5037, ui::Icono::Exclamacion);
  }
  // Cancelling or choosing nothing leaves the fields and the Save button as they were.
  if (!elegido || elegido->isEmpty()) return;
  // The stored extension is the path's last three characters; only letters and digits will do.
  if (!extension_valida(extension_de_ruta(*elegido))) return avisar(this, 5037, ui::Icono::Exclamacion);
  // Textensi takes the whole path, not the extension; guardar tells a path from a stored extension
  // by its length.
  Textensi->setText(*elegido);
  ficheroNuevo->setText(*elegido);
  botonModificarNuevo->setEnabled(true);
}

void FormDocumento::botonVer_Click() {
  // The stored extension of this dialog's document, read without moving the article dialog's
  // list.
  std::optional<fs::path> archivo;
  try {
    const ado::Recordset& rs = articulo().rsDocumentos;
    const int numero = rs.indiceCampo("Ndocumen");
    const int extension = rs.indiceCampo("Textensi");
    // Walks the rows by index with valorEn, so the article dialog's cursor stays where it is; the
    // loop stops at the first match.
    for (std::size_t fila = 0; fila < rs.filas() && !archivo; ++fila)
      if (rs.valorEn(fila, numero).entero() == documento_)
        archivo = ruta_medio(kDocumento, documento_, textoCampo(rs.valorEn(fila, extension)));
  } catch (const std::exception&) {
    // Any failure, such as a closed article dialog or a missing column, counts as no file.
    archivo.reset();
  }
  if (!archivo || !fs::is_regular_file(*archivo)) return avisar(this, 5038, ui::Icono::Exclamacion);
  abrir_archivo(this, texto_ruta(*archivo));
}

void FormDocumento::botonModificarNuevo_Click() {
  // toUcs4 counts code points, so a name of 255 characters outside the basic plane still passes,
  // although it takes 510 UTF-16 units.
  if (!comprobar(this, {
      {Tdocumen->text().isEmpty(), 5039},
      {Tdocumen->text().toUcs4().size() > 255, 5040},
      {Textensi->text().isEmpty(), 5041},
      }))
    return;
  // A chosen file that has gone since cannot be copied: a stored document keeps its file and
  // the rest is saved; a new one needs another file.
  const auto perdido = elegido_perdido(Textensi->text());
  if (perdido) {
    ficheroNuevo->clear();
    // A stored document falls back to the extension in its row; a new one is left with no file,
    // which the next line reports.
    Textensi->setText(documento_ > 0 ? extensionGuardada() : QString());
    if (documento_ == 0) return avisar_perdido_sin_guardar(this, *perdido);
  }
  // guardar itself throws when the article dialog or its row is gone, so the notice and the close
  // below do not run.
  guardar();
  avisar_guardado(this, perdido);
  cerrar_formulario(this);
}

QString FormDocumento::extensionGuardada() {
  FormArticulo& dialogo = articulo();
  irAlDocumento(dialogo);
  return textoCampo(dialogo.rsDocumentos.campo("Textensi"));
}

void FormDocumento::guardar() {
  FormArticulo& dialogo = articulo();
  ado::Recordset& rs = dialogo.rsDocumentos;
  const bool nuevo = documento_ == 0;
  if (nuevo) {
    // A new document needs an article with a number and an open list to add to; otherwise message
    // 5028.
    if (dialogo.articulo() == 0 || !rs.abierto()) throw FalloExplicado(palabra(5028));
  } else {
    irAlDocumento(dialogo);
  }
  // A new document takes a fresh number from the documents key space; a stored one keeps its
  // number.
  const std::int32_t numero = nuevo ? nuevo_numero(EspacioClaves::Documentos) : documento_;
  const QString anterior = nuevo ? QString() : textoCampo(rs.campo("Textensi"));
  // More than 3 characters means a chosen path. For example, "pdf" keeps the stored extension,
  // while "C:/docs/manual.pdf" is a new file whose extension extension_de_ruta takes.
  const bool archivoNuevo = Textensi->text().size() > 3;
  const QString extension = archivoNuevo ? extension_de_ruta(Textensi->text()) : anterior;

  std::optional<MedioPendiente> copia;
  if (archivoNuevo)
    copia.emplace(ruta_texto(Textensi->text()), ruta_medio_nuevo(kDocumento, numero, extension), std::nullopt);
  guardar_fila(rs, nuevo, [&]() {
    if (nuevo) {
      rs.asignar("Ndocumen", ado::Valor(std::int64_t{numero}));
      // A new document's order value starts equal to its number.
      rs.asignar("Norden", ado::Valor(std::int64_t{numero}));
      rs.asignar("Narticul", ado::Valor(std::int64_t{dialogo.articulo()}));
    }
    rs.asignar("Tdocumen", valorTexto(codificar_sql(Tdocumen->text())));
    rs.asignar("Mdocumen", valorTexto(codificar_sql(Mdocumen->toPlainText())));
    // Without a new file, Textensi keeps the stored value in the row.
    if (archivoNuevo) rs.asignar("Textensi", valorTexto(extension));
  }, &copia);
  // The dialog now holds the stored number, so a later save edits this row instead of adding
  // another.
  documento_ = numero;
  if (copia) {
    copia->confirmar();
    // Textensi goes back to the bare extension, so a second save does not copy the file again.
    Textensi->setText(extension);
  }
}

void FormDocumento::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
