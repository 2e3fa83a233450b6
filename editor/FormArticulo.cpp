/*
 * Article dialog: edits an article row held in the catalogue window's rsArticulos, its picture,
 * and its ordered list of documents. Form_Load takes the active article and family from FormDatos.
 * Article 0 means a new one, which guardar inserts under a fresh number. A chosen picture goes
 * through ImagenElegida and a pending copy confirmed after the row commits. Deleting a picture or
 * document gathers its files with MediosDeFilas during the delete and removes them afterwards.
 * Documents open in formDocumento, which works from documentoActivo. Closing this dialog closes
 * that one, drops a pending new row and clears the catalogue window's active article.
 */
#include "editor/FormArticulo.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/BotonGiro.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Medios.h"
#include "editor/Orden.h"
#include "editor/Procedimientos.h"
#include "editor/VentanaEdicion.h"
#include "editor/Ventanas.h"
#include "editor/generation/DiarioMedios.h"
#include "platform/ado/ModeloRecordset.h"

namespace editor {
namespace {

namespace fs = std::filesystem;


// Pairs of control object name and word number, applied to the controls by rotular in Form_Load.
constexpr std::initializer_list<TextoControl> kTextos = {
    {"etiquetaDatos", 4001},      {"etiquetaDocumentos", 1401},     {"etiquetaReferencia", 1402},
    {"etiquetaTarticul", 1403},   {"etiquetaMarticul", 1404},       {"etiquetaImagen", 1405},
    {"etiquetaTprecio", 1406},    {"botonCambiarImagen", 4005},     {"botonNuevo", 4009},
    {"botonEliminarDocumento", 4003}, {"botonEliminarFoto", 4003}, {"botonModificar", 4004},
    {"botonCancelar", 4008},      {"botonModificarNuevo", 4006}};

// A recordset has a current row only when it is open and positioned neither before the first nor
// after the last row.
bool hayFilaActual(const ado::Recordset& rs) { return rs.abierto() && !rs.eof() && !rs.bof(); }

}  // namespace

FormArticulo::FormArticulo() {
  // The document controls are enabled or disabled once the controls are built and the article is
  // loaded.
  montar_ventana(*this, [this] { crearControles(); }, [this] { Form_Load(); });
  habilitarDocumentos();
}

// The grid's model listens to the documents list: it goes before the list does.
FormArticulo::~FormArticulo() { delete rejillaDocumentos; }

void FormArticulo::crearControles() {
  auto* capa = new QGridLayout(this);
  auto etiqueta = [](QWidget* padre, const char* nombre) { return nombrado(new QLabel(padre), nombre); };
  capa->addWidget(etiqueta(this, "etiquetaDatos"), 0, 0, 1, 2, Qt::AlignRight);

  auto* campos = new QGroupBox(this);
  auto* cc = new QVBoxLayout(campos);
  // Reference and name are the required fields, so their captions are marked with an asterisk.
  cc->addWidget(conAsterisco(campos, etiqueta(campos, "etiquetaReferencia")));
  Treferen = nombrado(new QLineEdit(campos), "Treferen");
  cc->addWidget(Treferen);
  cc->addWidget(conAsterisco(campos, etiqueta(campos, "etiquetaTarticul")));
  Tarticul = nombrado(new QLineEdit(campos), "Tarticul");
  cc->addWidget(Tarticul);
  cc->addWidget(etiqueta(campos, "etiquetaMarticul"));
  Marticul = nombrado(new QPlainTextEdit(campos), "Marticul");
  Marticul->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  cc->addWidget(Marticul, 1);
  cc->addWidget(etiqueta(campos, "etiquetaTprecio"));
  Tprecio = nombrado(new QLineEdit(campos), "Tprecio");
  cc->addWidget(Tprecio);
  capa->addWidget(campos, 1, 0, 2, 1);

  auto* imagen = new QGroupBox(this);
  auto* ci = new QGridLayout(imagen);
  ci->addWidget(etiqueta(imagen, "etiquetaImagen"), 0, 0);
  fotoArticulo = nombrado(new QLabel(imagen), "fotoArticulo");
  // The frame has a fixed size converted from twips, and setScaledContents stretches any picture
  // to fill it.
  fotoArticulo->setFixedSize(twipsAPixeles(3600), twipsAPixeles(2700));
  fotoArticulo->setFrameShape(QFrame::Box);
  fotoArticulo->setScaledContents(true);
  ci->addWidget(fotoArticulo, 1, 0, 3, 1);
  botonCambiarImagen = nombrado(new QPushButton(imagen), "botonCambiarImagen");
  botonEliminarFoto = nombrado(new QPushButton(imagen), "botonEliminarFoto");
  ci->addWidget(botonCambiarImagen, 1, 1);
  ci->addWidget(botonEliminarFoto, 2, 1);
  ci->setRowStretch(3, 1);
  // Tfoto stays hidden. It holds the stored extension, or the path chosen for a new picture, and
  // guardar tells them apart by length.
  Tfoto = nombrado(new QLineEdit(imagen), "Tfoto");
  Tfoto->setVisible(false);
  capa->addWidget(imagen, 1, 1);

  auto* documentos = new QGroupBox(this);
  auto* cd = new QGridLayout(documentos);
  cd->addWidget(etiqueta(documentos, "etiquetaDocumentos"), 0, 0);
  rejillaDocumentos = nombrado(new QTableView(documentos), "rejillaDocumentos");
  cd->addWidget(rejillaDocumentos, 1, 0, 4, 1);
  SpinButton1 = nombrado(new BotonGiro(documentos), "SpinButton1");
  cd->addWidget(SpinButton1, 1, 1, 4, 1, Qt::AlignTop);
  botonNuevo = nombrado(new QPushButton(documentos), "botonNuevo");
  botonModificar = nombrado(new QPushButton(documentos), "botonModificar");
  botonEliminarDocumento = nombrado(new QPushButton(documentos), "botonEliminarDocumento");
  cd->addWidget(botonNuevo, 1, 2);
  cd->addWidget(botonModificar, 2, 2);
  cd->addWidget(botonEliminarDocumento, 3, 2);
  cd->setRowStretch(4, 1);
  capa->addWidget(documentos, 2, 1);
  capa->setRowStretch(2, 1);
  capa->setColumnStretch(1, 1);

  auto* botones = new QHBoxLayout;
  botonModificarNuevo = nombrado(new QPushButton(this), "botonModificarNuevo");
  botonCancelar = nombrado(new QPushButton(this), "botonCancelar");
  botones->addStretch();
  botones->addWidget(botonModificarNuevo);
  botones->addWidget(botonCancelar);
  botones->addStretch();
  capa->addLayout(botones, 3, 0, 1, 2);

  setFocusProxy(Treferen);
  // The model is kept so each reload of the documents list can title its columns again.
  modeloDocumentos_ = ado::enlazarRejilla(*rejillaDocumentos, rsDocumentos);
  // Any edit to a text field enables Save.
  for (QLineEdit* caja : {Treferen, Tarticul, Tprecio})
    connect(caja, &QLineEdit::textChanged, this, [this]() { botonModificarNuevo->setEnabled(true); });
  connect(Marticul, &QPlainTextEdit::textChanged, this, [this]() { botonModificarNuevo->setEnabled(true); });
  const std::pair<QPushButton*, void (FormArticulo::*)()> acciones[] = {
      {botonCambiarImagen, &FormArticulo::botonCambiarImagen_Click},
      {botonModificarNuevo, &FormArticulo::botonModificarNuevo_Click},
      {botonEliminarFoto, &FormArticulo::botonEliminarFoto_Click},
      {botonCancelar, &FormArticulo::botonCancelar_Click},
      {botonNuevo, &FormArticulo::botonNuevo_Click},
      {botonModificar, &FormArticulo::botonModificar_Click},
      {botonEliminarDocumento, &FormArticulo::botonEliminarDocumento_Click}};
  for (const auto& [boton, accion] : acciones) connect(boton, &QPushButton::clicked, this, manejador(this, accion));
  connect(SpinButton1, &BotonGiro::SpinUp, this, manejador(this, &FormArticulo::SpinButton1_SpinUp));
  connect(SpinButton1, &BotonGiro::SpinDown, this, manejador(this, &FormArticulo::SpinButton1_SpinDown));
  // Double-clicking a document does the same as Modify.
  connect(rejillaDocumentos, &QTableView::doubleClicked, this, manejador(this, &FormArticulo::botonModificar_Click));
  // Delete picture stays off until a stored picture reference is loaded or saved.
  botonEliminarFoto->setEnabled(false);
  // A chosen picture puts its path in Tfoto and enables Save.
  eleccion_ = new ImagenElegida(*this, *fotoArticulo, *botonCambiarImagen, {kCajaArticulo}, [this](const QString& ruta) {
    Tfoto->setText(ruta);
    botonModificarNuevo->setEnabled(true);
  });
}

FormDatos& FormArticulo::datos() {
  auto* f = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")));
  // Every action here works on the catalogue window's lists, so without that window they fail.
  if (!f) throw FalloPropio(TextoPropio::VentanaCatalogoCerrada);
  return *f;
}

void FormArticulo::Form_Load() {
  colocar_formulario(0, 0, 11775, 9300, *this);
  rotular(*this, kTextos);
  FormDatos& d = datos();
  // Both numbers are copied once. articulo_ 0 means a new article under familia_.
  articulo_ = d.articuloActivo;
  familia_ = d.familiaActiva;
  // A picture failure is kept and reported at the end, so the fields and documents still load.
  std::exception_ptr falloImagen;
  if (articulo_ > 0) {
    const ado::Recordset& rs = filaDelArticulo();
    Treferen->setText(textoCampo(rs.campo("Treferen")));
    Tarticul->setText(textoCampo(rs.campo("Tarticul")));
    Marticul->setPlainText(textoCampo(rs.campo("Marticul")));
    Tprecio->setText(textoCampo(rs.campo("Tprecio")));
    const QString extension = textoCampo(rs.campo("Tfoto"));
    if (!extension.isEmpty()) {
      Tfoto->setText(extension);
      // The stored reference can be removed even when its file is gone.
      botonEliminarFoto->setEnabled(true);
      const auto foto = medio_guardado(kArticulo, articulo_, extension);
      // The failure covers three cases: no stored path for the extension, no file at that path, or
      // an image that will not load.
      if (!foto || !fs::is_regular_file(*foto) || !cargar_imagen(*fotoArticulo, *foto))
        falloImagen = fallo_de_imagen(foto, extension);
    }
  }
  // Filling the fields fired textChanged and enabled Save, so it is turned off again here.
  botonModificarNuevo->setEnabled(false);
  carga_rejilla_documentos();
  informar_fallo(this, falloImagen);
}

ado::Recordset& FormArticulo::filaDelArticulo() {
  ado::Recordset& rs = datos().rsArticulos;
  if (!rs.abierto()) throw FalloPropio(TextoPropio::ListaCerrada);
  // The current row is reused only when it is this article and not being edited; otherwise the
  // search starts from the first row.
  const bool enSuFila = hayFilaActual(rs) && !rs.editando() && rs.campo("Narticul").entero() == articulo_;
  if (!enSuFila) {
    rs.moveFirst();
    rs.find("Narticul", ado::Valor(std::int64_t{articulo_}));
  }
  // A search that ends past the last row found no such article.
  if (rs.eof()) throw FalloPropio(TextoPropio::ArticuloNoExiste);
  return rs;
}

void FormArticulo::carga_rejilla_documentos() {
  if (rsDocumentos.abierto()) rsDocumentos.cerrar();
  // Only this article's documents, in Norden order, which is the order the spin button changes.
  rsDocumentos.abrir(
      "SELECT Ndocumen, Tdocumen, Mdocumen, Textensi, Norden, Narticul FROM documentos WHERE Narticul = ? "
      "ORDER BY Norden",
      estado().conexion, {ado::Valor(std::int64_t{articulo_})});
  modeloDocumentos_->setTitulos({palabra(1407), palabra(1408), palabra(1409)});
  // Columns 3 to 5 (Textensi, Norden, Narticul) are hidden; only the first three get titles.
  for (int c = 3; c < 6; ++c) rejillaDocumentos->setColumnHidden(c, true);
  habilitarDocumentos();
}

void FormArticulo::habilitarDocumentos() {
  // The grid and its buttons need a saved article and an open list.
  const bool disponible = articulo_ > 0 && rsDocumentos.abierto();
  for (QWidget* w : std::initializer_list<QWidget*>{rejillaDocumentos, botonModificar, botonEliminarDocumento})
    w->setEnabled(disponible);
  // New stays usable: for an article not saved yet it says why documents cannot be added.
  botonNuevo->setEnabled(true);
  // The spin button also stays off while a move is in progress.
  SpinButton1->setEnabled(disponible && !moviendoDocumento_);
}

void FormArticulo::botonCambiarImagen_Click() { eleccion_->elegir(); }

void FormArticulo::botonModificarNuevo_Click() {
  // While the picture choice reports it is not ready, Save does nothing.
  if (!eleccion_->lista()) return;
  // Each pair is a condition and the notice shown when it holds; reference and name are required,
  // and no field may exceed 255 characters.
  if (!comprobar(this, {
      {Treferen->text().isEmpty(), 5030},
      {caracteres(Treferen->text()) > 255, 5031},
      {Tarticul->text().isEmpty(), 5032},
      {caracteres(Tarticul->text()) > 255, 5033},
      {caracteres(Tprecio->text()) > 255, 5034},
      }))
    return;
  const auto perdido = guardar();
  avisar_guardado(this, perdido);
  botonModificarNuevo->setEnabled(false);
}

std::optional<QString> FormArticulo::guardar() {
  FormDatos& d = datos();
  const bool nuevo = articulo_ == 0;
  // A new article is added to the catalogue window's list, while an existing one is edited in its
  // own row there.
  ado::Recordset& rs = nuevo ? d.rsArticulos : filaDelArticulo();
  if (nuevo && !rs.abierto()) throw FalloPropio(TextoPropio::ListaCerrada);
  // The same number also becomes the new row's Norden.
  const std::int32_t numero = nuevo ? nuevo_numero(EspacioClaves::Articulos) : articulo_;
  // A new article has no stored extension to fall back on.
  const QString anterior = nuevo ? QString() : textoCampo(rs.campo("Tfoto"));
  // A chosen picture that has gone since cannot be copied: the stored one stays as it is.
  const auto perdido = elegido_perdido(Tfoto->text());
  if (perdido) {
    Tfoto->setText(anterior);
    mostrarFotoGuardada(numero, anterior);
  }
  // Over three characters, Tfoto is taken as a newly chosen path; anything shorter is the stored
  // extension, kept as it is.
  const bool fotoNueva = Tfoto->text().size() > 3;
  const QString extension = fotoNueva ? extension_de_ruta(Tfoto->text()) : anterior;

  std::optional<MedioPendiente> foto;
  // The chosen file is copied to the article's new media path and confirmed only once the row has
  // committed.
  if (fotoNueva)
    foto.emplace(ruta_texto(Tfoto->text()), ruta_medio_nuevo(kArticulo, numero, extension), kCajaArticulo);
  guardar_fila(rs, nuevo, [&]() {
    if (nuevo) {
      rs.asignar("Narticul", ado::Valor(std::int64_t{numero}));
      rs.asignar("Norden", ado::Valor(std::int64_t{numero}));
      rs.asignar("Nfamilia", ado::Valor(std::int64_t{familia_}));
    }
    rs.asignar("Treferen", valorTexto(codificar_sql(Treferen->text())));
    rs.asignar("Tarticul", valorTexto(codificar_sql(Tarticul->text())));
    rs.asignar("Marticul", valorTexto(codificar_sql(Marticul->toPlainText())));
    rs.asignar("Tprecio", valorTexto(codificar_sql(Tprecio->text())));
    // Tfoto is written only for a new picture, so the stored extension otherwise stays.
    if (fotoNueva) rs.asignar("Tfoto", valorTexto(extension));
  }, &foto);
  // After the commit both windows point at the number, so the next save edits this row instead of
  // inserting again.
  articulo_ = numero;
  d.articuloActivo = numero;
  // The picture takes its name right after the commit, before anything else can fail.
  if (foto) foto->confirmar();
  // A newly inserted article now has a number, so its documents list can open and the document
  // controls enable.
  if (nuevo) carga_rejilla_documentos();
  if (foto) {
    // Tfoto goes back to the bare extension so the next save does not read it as a new path.
    Tfoto->setText(extension);
    botonEliminarFoto->setEnabled(true);
  }
  return perdido;
}

void FormArticulo::mostrarFotoGuardada(std::int32_t numero, const QString& extension) {
  const auto foto = medio_guardado(kArticulo, numero, extension);
  // A missing path or an unreadable image leaves the picture frame empty.
  if (!foto || !cargar_imagen(*fotoArticulo, *foto)) fotoArticulo->clear();
}

void FormArticulo::botonEliminarFoto_Click() {
  if (!confirmar(this, 5035)) return;
  // The row must be this article's before the field is cleared.
  ado::Recordset& rs = filaDelArticulo();
  // The picture the row names as the delete finds it, not as this window read it.
  MediosDeFilas foto([numero = articulo_] { return medio_de_fila(kArticulo, numero); });
  rs.asignar("Tfoto", ado::Valor(std::string()));
  try {
    // If the update fails, cancelUpdate takes the row out of editing before the error passes on.
    rs.update([&] { foto.anotar(); }, [&] { foto.listar(); });
  } catch (...) {
    rs.cancelUpdate();
    throw;
  }
  fotoArticulo->clear();
  botonEliminarFoto->setEnabled(false);
  // The window shows no picture before any file-removal failure is raised.
  if (auto fallo = foto.cumplir()) std::rethrow_exception(fallo);
}

void FormArticulo::botonCancelar_Click() { cerrar_formulario(this); }

void FormArticulo::abrirDocumento(std::int32_t documento, int palabraTitulo) {
  // Only one document dialog exists at a time, so an open one is closed first.
  if (QWidget* abierto = buscar_formulario(QStringLiteral("formDocumento"))) cerrar_formulario(abierto);
  // The document dialog works from documentoActivo, where 0 means a new document.
  documentoActivo = documento;
  if (QWidget* dialogo = abrir_formulario(QStringLiteral("formDocumento"))) dialogo->setWindowTitle(palabra(palabraTitulo));
}

void FormArticulo::botonNuevo_Click() {
  // An article with number 0 has no row yet for documents to refer to, so a notice explains this
  // instead.
  if (articulo_ == 0) return avisar(this, 5028, ui::Icono::Informacion);
  abrirDocumento(0, 1504);
}

void FormArticulo::botonModificar_Click() {
  if (!hayFilaActual(rsDocumentos)) return avisar(this, 5029, ui::Icono::Informacion);
  abrirDocumento(static_cast<std::int32_t>(rsDocumentos.campo("Ndocumen").entero()), 1505);
}

void FormArticulo::botonEliminarDocumento_Click() {
  if (!hayFilaActual(rsDocumentos)) return avisar(this, 5029, ui::Icono::Informacion);
  if (!confirmar(this, 5036)) return;
  // The number is read before the delete moves the list.
  const std::int64_t numero = rsDocumentos.campo("Ndocumen").entero();
  MediosDeFilas archivo([numero] { return medio_de_fila(kDocumento, numero); });
  // A document dialog open on this document has nothing left to save.
  if (QWidget* abierto = buscar_formulario(QStringLiteral("formDocumento")); abierto && documentoActivo == numero)
    cerrar_formulario(abierto);
  rsDocumentos.borrar([&] { archivo.anotar(); }, [&] { archivo.listar(); });
  // The grid shows the next row as selected: the list stands on it too.
  rsDocumentos.irA(rsDocumentos.posicion());
  const std::exception_ptr fallo = archivo.cumplir();
  // An emptied list is loaded again from the database.
  if (rsDocumentos.recordCount() == 0) carga_rejilla_documentos();
  // The file failure is raised only after the list is settled.
  if (fallo) std::rethrow_exception(fallo);
}

// Up moves the document after its neighbour and down moves it before, as passed to moverDocumento.
void FormArticulo::SpinButton1_SpinUp() { moverDocumento(Sentido::Despues); }
void FormArticulo::SpinButton1_SpinDown() { moverDocumento(Sentido::Antes); }

void FormArticulo::moverDocumento(Sentido sentido) {
  // The spin button is off from the first write until the moved row is selected again, even
  // through the reload; then the documents area's own rule applies.
  struct Moviendo {
    FormArticulo& f;
    explicit Moviendo(FormArticulo& articulo) : f(articulo) {
      f.moviendoDocumento_ = true;
      f.SpinButton1->setEnabled(false);
    }
    ~Moviendo() {
      f.moviendoDocumento_ = false;
      f.habilitarDocumentos();
    }
    Moviendo(const Moviendo&) = delete;
    Moviendo& operator=(const Moviendo&) = delete;
  } moviendo(*this);
  // The move writes through the connection, and the callback reloads the grid.
  mover_en_rejilla(estado().conexion, rsDocumentos, kOrdenDocumentos, sentido, [this]() { carga_rejilla_documentos(); });
}

void FormArticulo::closeEvent(QCloseEvent* evento) {
  // The document dialog works on this dialog's list: it closes with it.
  if (QWidget* documento = buscar_formulario(QStringLiteral("formDocumento"))) cerrar_formulario(documento);
  if (rsDocumentos.abierto()) rsDocumentos.cerrar();
  if (auto* d = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos")))) {
    // A new row left pending in the catalogue window's list is dropped.
    if (d->rsArticulos.abierto() && d->rsArticulos.editando()) d->rsArticulos.cancelUpdate();
    d->articuloActivo = 0;
  }
  // With articulo_ back at 0, a reopened dialog starts again from whatever article FormDatos names
  // as active.
  articulo_ = 0;
  evento->accept();
}

}  // namespace editor
