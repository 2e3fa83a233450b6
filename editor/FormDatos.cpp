/*
 * Runs the catalogue window, which has three tabs: the catalogue's own data, its family tree with
 * the articles of the selected family, and its sections with their contents. Load reads the active
 * catalogue's row, fills the combos and the cover, builds the tree and opens the sections. The
 * save writes the row and any new cover, then makes that catalogue the active one. rsArticulos,
 * rsSecciones and rsContenidos are shown through models bound to the grids, and they are the lists
 * the article and content dialogs write to, so a save there shows in the grids at once.
 * construyendoArbol_ keeps tree signals from reloading the articles while the tree is being built.
 * Choosing another node reopens the articles and closes the dialogs tied to the old selection.
 */
#include "editor/FormDatos.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/BotonGiro.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/Estilos.h"
#include "editor/FormInicio.h"
#include "editor/Fechas.h"
#include "editor/Formularios.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/VentanaEdicion.h"
#include "editor/Ventanas.h"
#include "platform/ado/ModeloRecordset.h"

namespace editor {
namespace {

namespace fs = std::filesystem;


// NoInsert keeps typed text from being added as an item, and inline completion completes a typed
// prefix to a matching item.
QComboBox* comboEditable(QWidget* padre, const char* nombre) {
  auto* c = nombrado(new QComboBox(padre), nombre);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->completer()->setCompletionMode(QCompleter::InlineCompletion);
  return c;
}

// Turns a COM array into strings, walking from its lower bound to its upper bound inclusive, so
// arrays whose lower bound is not 0 are read whole.
QStringList lista(const com::Variant& v) {
  QStringList r;
  const com::SafeArray& a = v.array();
  for (std::int32_t i = a.lowerBound; i <= a.upperBound(); ++i)
    r << QString::fromStdU16String(a.at(i).toString());
  return r;
}

// Today's date from the application's clock, estado().ahora(), cut to whole seconds and turned
// into a local date.
QDate hoy() {
  const auto segundos =
      std::chrono::duration_cast<std::chrono::seconds>(estado().ahora().time_since_epoch()).count();
  return QDateTime::fromSecsSinceEpoch(segundos).date();
}

// The design widths of a grid's first columns, in twips: the columns' minimum where the grid
// has room.
void disenoColumnas(QTableView& rejilla, std::initializer_list<int> twips) {
  // The widths go to columns 0, 1, 2 and so on in order, and columns past the list keep their
  // width; for example, {1300, 5000} sets minimums on columns 0 and 1 only.
  int c = 0;
  for (int t : twips) ado::anchoMinimoColumna(rejilla, c++, twipsAPixeles(t));
}

// The windows that act on a tree selection, closed when it changes.
constexpr const char* kDialogosDeSeleccion[] = {"formNuevaFamilia", "formModificarFamilia", "formArticulo",
                                               "formMover"};

// Captions set by Load, by control name.
struct Texto {
  const char* control;
  int palabra;
};
// The three groups are applied at separate points of Load: the data captions first, the articles
// captions before the tree, and the sections captions after it.
constexpr Texto kTextosDatos[] = {
    {"etiquetaNombre", 1104}, {"etiquetaFecha", 1105},  {"etiquetaIdioma", 1106}, {"etiquetaEmpresa", 1107},
    {"etiquetaTexto", 1108},  {"etiquetaImagen", 1109}, {"etiquetaEstilo", 1110}, {"etiquetaDatos", 4001},
    {"botonCambiarImagen", 4005}, {"botonNuevo", 4007}, {"botonModificarNuevo", 4006},
    {"botonMoverArticulo", 4010}, {"botonMoverFamilia", 4010}};
constexpr Texto kTextosArticulos[] = {
    {"marcoArticulos", 1301},          {"marcoFamilias", 1308},          {"botonModificarArticulo", 4004},
    {"botonModificarEstructura", 4004}, {"botonEliminarArticulo", 4003}, {"botonEliminarEstructura", 4003},
    {"botonNuevaEstructura", 4007},    {"botonNuevoArticulo", 4009}};
constexpr Texto kTextosSecciones[] = {
    {"botonNuevaSeccion", 4007},       {"botonNuevoContenido", 4009},   {"botonModificarSeccion", 4004},
    {"botonModificarContenido", 4004}, {"botonEliminarSeccion", 4003}, {"botonEliminarContenido", 4003},
    {"marcoSecciones", 1803},          {"marcoContenidos", 1806}};

}  // namespace

FormDatos::FormDatos() {
  // The catalogue window has no border and no title bar.
  setProperty(kPropiedadMarco, static_cast<int>(Qt::FramelessWindowHint));
  montar_ventana(*this, [this] { crearControles(); }, [this] { Form_Load(); });
  // Load sets the flag at its start; clearing it again here leaves the tree's signals working once
  // montar_ventana returns.
  construyendoArbol_ = false;
}

// The grids' models listen to the recordsets: they go before the recordsets do.
FormDatos::~FormDatos() {
  delete rejillaArticulos;
  delete rejillaSecciones;
  delete rejillaContenidos;
}

void FormDatos::crearControles() {
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(0, 0, 0, 0);
  SSTab1 = nombrado(new QTabWidget(this), "SSTab1");
  SSTab1->addTab(crearPestanaDatos(), QString());
  SSTab1->addTab(crearPestanaArticulos(), QString());
  SSTab1->addTab(crearPestanaSecciones(), QString());
  capa->addWidget(SSTab1);
  conectarBotonesEdicion();
  // The new index is stored as pestanaAnterior_ before SSTab1_Click runs, so the tab change that
  // the click may make back to tab 0 sees the updated value when the signal fires again.
  connect(SSTab1, &QTabWidget::currentChanged, this, [this](int) {
    const int anterior = pestanaAnterior_;
    pestanaAnterior_ = SSTab1->currentIndex();
    try {
      SSTab1_Click(anterior);
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
  });
}

QWidget* FormDatos::crearPestanaDatos() {
  auto* pestana = new QWidget;
  auto* capa = new QGridLayout(pestana);
  auto etiqueta = [](QWidget* padre, const char* nombre) { return nombrado(new QLabel(padre), nombre); };
  capa->addWidget(etiqueta(pestana, "etiquetaDatos"), 0, 1, Qt::AlignRight);

  auto* izquierdo = new QGroupBox(pestana);
  auto* ci = new QVBoxLayout(izquierdo);
  // The fields marked with an asterisk are among those the save refuses to store empty or
  // unselected.
  ci->addWidget(conAsterisco(izquierdo, etiqueta(izquierdo, "etiquetaNombre")));
  Tcatalog = nombrado(new QLineEdit(izquierdo), "Tcatalog");
  ci->addWidget(Tcatalog);
  ci->addWidget(conAsterisco(izquierdo, etiqueta(izquierdo, "etiquetaFecha")));
  auto* fecha = new QHBoxLayout;
  Falta = nombrado(new QLineEdit(izquierdo), "Falta");
  fecha->addWidget(Falta);
  // The date format hint is fixed text, not a language caption.
  fecha->addWidget(new QLabel(QStringLiteral("(dd/mm/yyyy)"), izquierdo));
  fecha->addStretch();
  ci->addLayout(fecha);
  ci->addWidget(conAsterisco(izquierdo, etiqueta(izquierdo, "etiquetaIdioma")));
  Tidioma = comboEditable(izquierdo, "Tidioma");
  ci->addWidget(Tidioma);
  ci->addWidget(conAsterisco(izquierdo, etiqueta(izquierdo, "etiquetaEmpresa")));
  auto* empresa = new QHBoxLayout;
  Nempresa = comboEditable(izquierdo, "Nempresa");
  botonNuevo = nombrado(new QPushButton(izquierdo), "botonNuevo");
  empresa->addWidget(Nempresa, 1);
  empresa->addWidget(botonNuevo);
  ci->addLayout(empresa);
  ci->addWidget(etiqueta(izquierdo, "etiquetaTexto"));
  Mcatalog = nombrado(new QPlainTextEdit(izquierdo), "Mcatalog");
  Mcatalog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ci->addWidget(Mcatalog, 1);
  capa->addWidget(izquierdo, 1, 0);

  auto* derecho = new QGroupBox(pestana);
  auto* cd = new QVBoxLayout(derecho);
  cd->addWidget(conAsterisco(derecho, etiqueta(derecho, "etiquetaImagen")));
  imagenPortada = nombrado(new QLabel(derecho), "imagenPortada");
  // The cover box is fixed at 3735 by 2895 twips converted to pixels, and the style preview at
  // 1455 by 975; both stretch their picture to fit.
  imagenPortada->setFixedSize(twipsAPixeles(3735), twipsAPixeles(2895));
  imagenPortada->setFrameShape(QFrame::Box);
  imagenPortada->setScaledContents(true);
  cd->addWidget(imagenPortada);
  botonCambiarImagen = nombrado(new QPushButton(derecho), "botonCambiarImagen");
  cd->addWidget(botonCambiarImagen);
  cd->addWidget(conAsterisco(derecho, etiqueta(derecho, "etiquetaEstilo")));
  Testilo = comboEditable(derecho, "Testilo");
  cd->addWidget(Testilo);
  imagenEstilo = nombrado(new QLabel(derecho), "imagenEstilo");
  imagenEstilo->setFixedSize(twipsAPixeles(1455), twipsAPixeles(975));
  imagenEstilo->setFrameShape(QFrame::Box);
  imagenEstilo->setScaledContents(true);
  cd->addWidget(imagenEstilo);
  cd->addStretch();
  // Hidden: it holds nothing, the stored extension, or a chosen cover's full path.
  Timagen = nombrado(new QLineEdit(derecho), "Timagen");
  Timagen->setVisible(false);
  capa->addWidget(derecho, 1, 1);

  botonModificarNuevo = nombrado(new QPushButton(pestana), "botonModificarNuevo");
  capa->addWidget(botonModificarNuevo, 2, 0, 1, 2, Qt::AlignHCenter);

  // Any edit of the data fields turns the save on. A style change instead goes through
  // Testilo_Change, which turns the save on only when a demo picture loads.
  for (QLineEdit* caja : {Tcatalog, Falta})
    connect(caja, &QLineEdit::textChanged, this, [this]() { habilitarGuardar(); });
  connect(Mcatalog, &QPlainTextEdit::textChanged, this, [this]() { habilitarGuardar(); });
  for (QComboBox* combo : {Tidioma, Nempresa})
    connect(combo, &QComboBox::currentTextChanged, this, [this]() { habilitarGuardar(); });
  connect(Testilo, &QComboBox::currentTextChanged, this, [this]() { Testilo_Change(); });
  connect(botonCambiarImagen, &QPushButton::clicked, this, manejador(this, &FormDatos::botonCambiarImagen_Click));
  // The cover is stored unchanged: nothing to fit.
  eleccion_ = new ImagenElegida(*this, *imagenPortada, *botonCambiarImagen, {}, [this](const QString& ruta) {
    Timagen->setText(ruta);
    habilitarGuardar();
  });
  connect(botonNuevo, &QPushButton::clicked, this, manejador(this, &FormDatos::botonNuevo_Click));
  connect(botonModificarNuevo, &QPushButton::clicked, this, manejador(this, &FormDatos::botonModificarNuevo_Click));
  return pestana;
}

namespace {

// A frame with a grid or tree, its spin button beside it, and a row of buttons under it. A
// button without a command says that its window is not available yet.
struct Boton {
  const char* nombre;
  std::function<void()> accion;
};
// The frame adopts the list and the spin button. Each button's action, or the not-available
// message when it has none, runs inside a try, so a failure is reported over the frame.
QGroupBox* marcoConBotones(QWidget* padre, const char* nombre, QWidget* lista, BotonGiro* giro,
                           std::initializer_list<Boton> botones) {
  auto* marco = nombrado(new QGroupBox(padre), nombre);
  auto* capa = new QVBoxLayout(marco);
  auto* arriba = new QHBoxLayout;
  arriba->addWidget(lista, 1);
  // The spin button is created without a parent and is adopted here by the frame.
  giro->setParent(marco);
  arriba->addWidget(giro, 0, Qt::AlignTop);
  capa->addLayout(arriba, 1);
  auto* fila = new QHBoxLayout;
  for (const Boton& b : botones) {
    auto* boton = nombrado(new QPushButton(marco), b.nombre);
    std::function<void()> accion = b.accion;
    // An empty std::function marks a button with no command, which shows the not-available message
    // instead.
    if (!accion)
      accion = [marco]() { mensaje(marco, textoVentanaNoDisponible(), ui::Botones::Ok, ui::Icono::Informacion); };
    QObject::connect(boton, &QPushButton::clicked, marco, [marco, accion]() {
      try {
        accion();
      } catch (const std::exception& error) {
        informar_fallo(marco, error);
      }
    });
    fila->addWidget(boton);
  }
  fila->addStretch();
  capa->addLayout(fila);
  return marco;
}

}  // namespace

// Connects the up and down arrows of a spin button to the two member handlers, each wrapped by
// manejador.
void FormDatos::conectarGiro(BotonGiro* giro, void (FormDatos::*arriba)(), void (FormDatos::*abajo)()) {
  connect(giro, &BotonGiro::SpinUp, this, manejador(this, arriba));
  connect(giro, &BotonGiro::SpinDown, this, manejador(this, abajo));
}

QWidget* FormDatos::crearPestanaArticulos() {
  auto* pestana = new QWidget;
  auto* capa = new QHBoxLayout(pestana);
  estructura = nombrado(new QTreeWidget, "estructura");
  estructura->setHeaderHidden(true);
  // Long family names scroll rather than being cut.
  estructura->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  estructura->header()->setStretchLastSection(false);
  estructura->setColumnCount(1);
  SpinButton4 = nombrado(new BotonGiro, "SpinButton4");
  // Every family and article button is given an empty action here, so each one shows the
  // not-available message.
  marcoFamilias = marcoConBotones(pestana, "marcoFamilias", estructura, SpinButton4,
                                  {{"botonNuevaEstructura", {}},
                                   {"botonModificarEstructura", {}},
                                   {"botonEliminarEstructura", {}},
                                   {"botonMoverFamilia", {}}});
  rejillaArticulos = nombrado(new QTableView, "rejillaArticulos");
  SpinButton1 = nombrado(new BotonGiro, "SpinButton1");
  marcoArticulos = marcoConBotones(pestana, "marcoArticulos", rejillaArticulos, SpinButton1,
                                   {{"botonNuevoArticulo", {}},
                                    {"botonModificarArticulo", {}},
                                    {"botonEliminarArticulo", {}},
                                    {"botonMoverArticulo", {}}});
  conectarGiro(SpinButton1, &FormDatos::SpinButton1_SpinUp, &FormDatos::SpinButton1_SpinDown);
  conectarGiro(SpinButton4, &FormDatos::SpinButton4_SpinUp, &FormDatos::SpinButton4_SpinDown);
  capa->addWidget(marcoFamilias, 2);
  capa->addWidget(marcoArticulos, 3);
  // The model is bound once to rsArticulos; reopening the recordset for another family keeps the
  // same model and grid.
  modeloArticulos_ = ado::enlazarRejilla(*rejillaArticulos, rsArticulos);
  // The grid's layout, kept for every family it lists: the three columns of the design at their
  // design widths at least, the other five hidden.
  ado::ocultarColumnas(*rejillaArticulos, {3, 4, 5, 6, 7});
  disenoColumnas(*rejillaArticulos, {1000, 1000, 3500});
  // A change of the current node goes through alCambiarNodo, which does nothing while the tree is
  // being built; a collapse goes through estructura_Collapse.
  connect(estructura, &QTreeWidget::currentItemChanged, this, [this]() { alCambiarNodo(); });
  connect(estructura, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* nodo) { estructura_Collapse(nodo); });
  return pestana;
}

QWidget* FormDatos::crearPestanaSecciones() {
  auto* pestana = new QWidget;
  auto* capa = new QVBoxLayout(pestana);
  rejillaSecciones = nombrado(new QTableView, "rejillaSecciones");
  rejillaContenidos = nombrado(new QTableView, "rejillaContenidos");
  SpinButton2 = nombrado(new BotonGiro, "SpinButton2");
  SpinButton3 = nombrado(new BotonGiro, "SpinButton3");
  // orden wraps a member without a try of its own, because marcoConBotones catches the failure
  // around every action.
  auto orden = [this](void (FormDatos::*h)()) { return [this, h]() { (this->*h)(); }; };
  marcoSecciones = marcoConBotones(pestana, "marcoSecciones", rejillaSecciones, SpinButton2,
                                   {{"botonNuevaSeccion", orden(&FormDatos::botonNuevaSeccion_Click)},
                                    {"botonModificarSeccion", orden(&FormDatos::botonModificarSeccion_Click)},
                                    {"botonEliminarSeccion", orden(&FormDatos::botonEliminarSeccion_Click)}});
  marcoContenidos = marcoConBotones(pestana, "marcoContenidos", rejillaContenidos, SpinButton3,
                                    {{"botonNuevoContenido", orden(&FormDatos::botonNuevoContenido_Click)},
                                     {"botonModificarContenido", orden(&FormDatos::botonModificarContenido_Click)},
                                     {"botonEliminarContenido", orden(&FormDatos::botonEliminarContenido_Click)}});
  capa->addWidget(marcoSecciones, 1);
  capa->addWidget(marcoContenidos, 1);
  conectarGiro(SpinButton2, &FormDatos::SpinButton2_SpinUp, &FormDatos::SpinButton2_SpinDown);
  conectarGiro(SpinButton3, &FormDatos::SpinButton3_SpinUp, &FormDatos::SpinButton3_SpinDown);
  modeloSecciones_ = ado::enlazarRejilla(*rejillaSecciones, rsSecciones);
  modeloContenidos_ = ado::enlazarRejilla(*rejillaContenidos, rsContenidos);
  // Sections show their columns 0 and 1, and contents show columns 0 to 3.
  ado::ocultarColumnas(*rejillaSecciones, {2, 3});
  disenoColumnas(*rejillaSecciones, {1300, 5000});
  ado::ocultarColumnas(*rejillaContenidos, {4, 5});
  disenoColumnas(*rejillaContenidos, {1300, 2500, 4000, 1500});
  // A move of the current section row runs rejillaSecciones_RowColChange, and any failure is
  // reported.
  connect(modeloSecciones_, &ado::ModeloRecordset::posicionCambiada, this, [this]() {
    try {
      rejillaSecciones_RowColChange();
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
  });
  return pestana;
}

void FormDatos::Form_Load() {
  // Set while Load fills the controls so that no tree signal opens the articles early. It is
  // cleared before the tree is generated and again after the sections captions.
  construyendoArbol_ = true;
  colocar_formulario(0, 0, 11600, 9300, *this);
  SSTab1->setTabText(0, palabra(1101));
  SSTab1->setTabText(1, palabra(1102));
  SSTab1->setTabText(2, palabra(1103));
  SSTab1->setCurrentIndex(0);
  auto poner = [this](const Texto& t) {
    QWidget* w = findChild<QWidget*>(QString::fromLatin1(t.control));
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(palabra(t.palabra));
    else if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(palabra(t.palabra));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(palabra(t.palabra));
  };
  for (const auto& t : kTextosDatos) poner(t);

  // The date box defaults to today, which is what a new catalogue shows.
  QString fecha = texto_fecha(hoy());
  // The row is looked up by the active catalogue's number; when no row comes back, the form stays
  // empty for a new catalogue and the save adds the row.
  rsDatosCatalogo.abrir(
      "SELECT Ncatalog, Tcatalog, Falta, Nempresa, Tidioma, Testilo, Mcatalog, Timagen FROM datosCatalogo "
      "WHERE Ncatalog = ?",
      estado().conexion, {ado::Valor(std::int64_t{estado().catalogoActivo})});
  const bool conFila = !rsDatosCatalogo.eof();
  QString idioma, estilo;
  std::int32_t empresa = 0;
  if (conFila) {
    Tcatalog->setText(textoCampo(rsDatosCatalogo.campo("Tcatalog")));
    const std::string guardada = rsDatosCatalogo.campo("Falta").textoO();
    const auto f = fecha_de_campo(guardada);
    // A stored date that cannot be read is shown as stored, so the save's date check refuses it
    // until it is corrected.
    fecha = f ? texto_fecha(*f) : QString::fromStdString(guardada);
    idioma = textoCampo(rsDatosCatalogo.campo("Tidioma"));
    const ado::Valor& n = rsDatosCatalogo.campo("Nempresa");
    // A null company counts as 0, which matches no company number, so the combo stays on its first
    // item.
    empresa = n.esNulo() ? 0 : static_cast<std::int32_t>(n.entero());
    estilo = textoCampo(rsDatosCatalogo.campo("Testilo"));
    Mcatalog->setPlainText(textoCampo(rsDatosCatalogo.campo("Mcatalog")));
    Timagen->setText(textoCampo(rsDatosCatalogo.campo("Timagen")));
    const auto portada = medio_guardado(kPortada, rsDatosCatalogo.campo("Ncatalog").entero(), Timagen->text());
    // Only a cover that exists as a file and loads gives the button the modify icon and caption.
    if (portada && fs::is_regular_file(*portada) && cargar_imagen(*imagenPortada, *portada)) {
      botonCambiarImagen->setIcon(QIcon(texto_ruta(estado().carpetaPrograma() / "img" / "modificar.bmp")));
      botonCambiarImagen->setText(palabra(4004));
    }
  }
  Falta->setText(fecha);
  generar_combo_idioma(idioma);
  generar_combo_empresa(empresa);
  carga_estilos(estilo, *this);
  for (const auto& t : kTextosArticulos) poner(t);
  if (conFila) {
    const std::int64_t numero = rsDatosCatalogo.campo("Ncatalog").entero();
    // Cleared before generar_estructura, which sets and clears the flag itself and then loads the
    // articles directly. familiaActiva is set to the catalogue's number after the tree is built.
    construyendoArbol_ = false;
    generar_estructura(clave_nodo(numero));
    familiaActiva = static_cast<std::int32_t>(numero);
  }
  for (const auto& t : kTextosSecciones) poner(t);
  construyendoArbol_ = false;
  if (conFila) {
    // Sections open only for a stored catalogue. The first RowColChange is called directly so the
    // contents load without waiting for a position signal.
    carga_secciones();
    rejillaSecciones_RowColChange();
  }
}

// The names (the Eus list when estado().baseIdioma equals kBaseEuskera) and the keys come from the
// language component in the same order. The item whose key equals codigo is selected, otherwise
// the first; for example, with keys {a, b, c} and codigo b, item 1 is selected.
void FormDatos::generar_combo_idioma(const QString& codigo) {
  idioma::Class1& componente = objetoIdioma();
  const QStringList nombres =
      lista(estado().baseIdioma == kBaseEuskera ? componente.idiomasDefinidosEus() : componente.idiomasDefinidos());
  const QStringList claves = lista(componente.idiomasClave());
  int seleccion = 0;
  for (int i = 0; i < nombres.size(); ++i) {
    Tidioma->addItem(nombres[i]);
    // A name with no key at its position is listed but never selected.
    if (i < claves.size() && claves[i] == codigo) seleccion = i;
  }
  Tidioma->setCurrentIndex(seleccion);
}

// The first item is a caption whose data is 0. Each company follows with its number as item data
// and its Tlogo text under UserRole + 1. If empresa_sel matches no company, the first item stays
// selected.
void FormDatos::generar_combo_empresa(std::int32_t empresa_sel) {
  ado::Recordset rs;
  rs.abrir("SELECT Nempresa, Tempresa, Tlogo FROM datosEmpresa", estado().conexion);
  Nempresa->clear();
  Nempresa->addItem(palabra(1130), 0);
  int seleccion = 0;
  for (; !rs.eof(); rs.moveNext()) {
    const auto numero = static_cast<std::int32_t>(rs.campo(0).entero());
    Nempresa->addItem(textoCampo(rs.campo(1)), numero);
    Nempresa->setItemData(Nempresa->count() - 1, textoCampo(rs.campo(2)), Qt::UserRole + 1);
    if (numero == empresa_sel) seleccion = Nempresa->count() - 1;
  }
  Nempresa->setCurrentIndex(seleccion);
  rs.cerrar();
}

void FormDatos::refrescar_combo_empresa() {
  // The company the combo stood on stays selected; a typed text that names none keeps none.
  const int posicion = posicion_combo(*Nempresa);
  // A negative position, for typed text that matches no item, falls back to 0, which matches no
  // company number.
  const std::int32_t seleccion = posicion >= 0 ? Nempresa->itemData(posicion).toInt() : 0;
  const bool guardar = botonModificarNuevo->isEnabled();
  generar_combo_empresa(seleccion);
  // Listing the companies anew is no edit of the catalogue.
  botonModificarNuevo->setEnabled(guardar);
}

void FormDatos::habilitarGuardar() { botonModificarNuevo->setEnabled(true); }

void FormDatos::Testilo_Change() {
  // Position 0 or no position shows no demo. A style whose demo.jpg cannot be loaded clears the
  // preview and does not turn the save on.
  if (posicion_combo(*Testilo) <= 0) return;
  // For example, a style named azul reads estilos/azul/demo.jpg under the program folder.
  const fs::path demo = estado().carpetaPrograma() / "estilos" / ruta_texto(Testilo->currentText()) / "demo.jpg";
  if (!cargar_imagen(*imagenEstilo, demo)) {
    imagenEstilo->clear();
    return;
  }
  habilitarGuardar();
}

void FormDatos::SSTab1_Click(int /*anterior*/) {
  const int pestana = SSTab1->currentIndex();
  // The articles and sections tabs need a stored catalogue. With none, the user is told and sent
  // back to the data tab, which fires this handler again for tab 0.
  if ((pestana == 1 || pestana == 2) && estado().catalogoActivo == 0) {
    avisar(this, 5019, ui::Icono::Informacion);
    SSTab1->setCurrentIndex(0);
    return;
  }
  if (pestana == 1) estructura->setFocus();
  else if (pestana == 2) rejillaSecciones->setFocus();
}

void FormDatos::botonCambiarImagen_Click() {
  eleccion_->elegir();
}

void FormDatos::botonNuevo_Click() {
  // Runs the start window's new-company action only while that window still exists.
  if (auto* inicio = estado().formInicio.data()) inicio->menuEmpresaNuevo_Click();
}

void FormDatos::botonModificarNuevo_Click() {
  if (!eleccion_->lista()) return;
  // The date must also parse with leer_fecha. The company must be past position 0, which is the
  // caption item, and the style must be past position 0, which Testilo_Change also treats as no
  // style.
  if (!comprobar(this, {
      {Tcatalog->text().isEmpty(), 5003},
      {caracteres(Tcatalog->text()) > 255, 5009},
      {Falta->text().isEmpty(), 5004},
      {!leer_fecha(Falta->text()), 5010},
      {posicion_combo(*Tidioma) < 0, 5005},
      {posicion_combo(*Nempresa) < 1, 5006},
      {Timagen->text().isEmpty(), 5007},
      {posicion_combo(*Testilo) < 1, 5008},
      }))
    return;
  // A chosen cover that has gone since cannot be copied: a stored catalogue keeps its cover and
  // the rest is saved; a new one needs another picture.
  const auto perdido = elegido_perdido(Timagen->text());
  if (perdido) {
    // With no stored row there is no cover to fall back on.
    const bool nuevo = rsDatosCatalogo.eof();
    const QString guardada = nuevo ? QString() : textoCampo(rsDatosCatalogo.campo("Timagen"));
    Timagen->setText(guardada);
    const auto portada =
        nuevo ? std::nullopt : medio_guardado(kPortada, rsDatosCatalogo.campo("Ncatalog").entero(), guardada);
    if (!portada || !cargar_imagen(*imagenPortada, *portada)) imagenPortada->clear();
    // Both a new catalogue and a stored one with an empty cover field have nothing to fall back
    // on, so nothing is saved and the user is told.
    if (guardada.isEmpty()) return avisar_perdido_sin_guardar(this, *perdido);
  }
  try {
    guardar();
  } catch (const std::exception& error) {
    // The row is not stored; a stored catalogue stays the current one.
    informar_fallo(this, error);
    return;
  }
  // catalogoActivo takes the stored number only after a successful save; from then on SSTab1_Click
  // lets the user into the other tabs.
  estado().catalogoActivo = static_cast<std::int32_t>(rsDatosCatalogo.campo("Ncatalog").entero());
  avisar_guardado(this, perdido);
  habilitar_menus_catalogo();
  botonModificarNuevo->setEnabled(false);
  // For a catalogue just created, the sections open now. The tree is built if it is empty;
  // otherwise only the root's caption changes, to follow a renamed catalogue.
  if (!rsSecciones.abierto()) carga_secciones();
  if (estructura->topLevelItemCount() == 0)
    generar_estructura(clave_nodo(estado().catalogoActivo));
  else
    estructura->topLevelItem(0)->setText(0, textoCampo(rsDatosCatalogo.campo("Tcatalog")));
}

void FormDatos::guardar() {
  const bool nuevo = rsDatosCatalogo.eof();
  // A new catalogue draws its number from the CatalogosYFamilias key space.
  const std::int32_t numero = nuevo ? nuevo_numero(EspacioClaves::CatalogosYFamilias)
                                    : static_cast<std::int32_t>(rsDatosCatalogo.campo("Ncatalog").entero());
  const QString anterior = nuevo ? QString() : textoCampo(rsDatosCatalogo.campo("Timagen"));
  // The same rule as the other dialogs: more than three characters is a chosen path, and anything
  // shorter is the stored extension.
  const bool portadaNueva = Timagen->text().size() > 3;
  const QString extension = portadaNueva ? extension_de_ruta(Timagen->text()) : anterior;

  // The new cover is written under a temporary name; it replaces the old one only once the row
  // is stored, so a failure before leaves the old cover as it was.
  std::optional<MedioPendiente> escrita;
  if (portadaNueva)
    escrita.emplace(ruta_texto(Timagen->text()), ruta_medio_nuevo(kPortada, numero, extension), std::nullopt);
  try {
    if (nuevo) {
      rsDatosCatalogo.addNew();
      rsDatosCatalogo.asignar("Ncatalog", ado::Valor(std::int64_t{numero}));
    }
    rsDatosCatalogo.asignar("Tcatalog", valorTexto(codificar_sql(Tcatalog->text())));
    // botonModificarNuevo_Click has already run leer_fecha on this same text before calling the
    // save.
    rsDatosCatalogo.asignar("Falta", ado::Valor(fecha_guardada(*leer_fecha(Falta->text()))));
    rsDatosCatalogo.asignar("Nempresa", ado::Valor(std::int64_t{Nempresa->itemData(posicion_combo(*Nempresa)).toInt()}));
    const QStringList claves = lista(objetoIdioma().idiomasClave());
    const int idioma = posicion_combo(*Tidioma);
    // The language position indexes the key list. A position past the keys throws before the
    // update, and the catch cancels the edit.
    if (idioma >= claves.size()) throw FalloPropio(TextoPropio::ValorFueraDeRango);
    rsDatosCatalogo.asignar("Tidioma", valorTexto(claves[idioma]));
    // The style is stored as the text of the item at its position, not as the typed text.
    rsDatosCatalogo.asignar("Testilo", valorTexto(Testilo->itemText(posicion_combo(*Testilo))));
    if (portadaNueva) rsDatosCatalogo.asignar("Timagen", valorTexto(extension));
    rsDatosCatalogo.asignar("Mcatalog", valorTexto(codificar_sql(Mcatalog->toPlainText())));
    if (escrita) rsDatosCatalogo.update([&] { escrita->anotar(); }, [&] { escrita->leer_anterior(); });
    else rsDatosCatalogo.update();
  } catch (...) {
    if (rsDatosCatalogo.abierto()) rsDatosCatalogo.cancelUpdate();
    throw;
  }
  if (portadaNueva) {
    // The new cover takes its name and the old one goes, now or once another editor's lock allows.
    escrita->confirmar();
    Timagen->setText(extension);
  }
}

void FormDatos::estructura_Collapse(QTreeWidgetItem* nodo) {
  // A selection hidden inside the collapsed branch moves to the collapsed node, which the
  // change of selection then makes current.
  for (QTreeWidgetItem* n = estructura->currentItem(); n; n = n->parent()) {
    if (n->parent() == nodo) {
      estructura->setCurrentItem(nodo);
      return;
    }
  }
  alCambiarNodo();
}

void FormDatos::alCambiarNodo() {
  // Tree signals are ignored while the tree is being built; any other failure is reported.
  if (construyendoArbol_) return;
  try {
    simular_Estructura_Click();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormDatos::generar_estructura(const QString& keySel) {
  construyendoArbol_ = true;
  // Fin clears the flag on every way out, including an exception from construir_arbol or from a
  // failed lookup.
  struct Fin {
    bool& b;
    ~Fin() { b = false; }
  } fin{construyendoArbol_};
  construir_arbol(*estructura, rsDatosCatalogo.campo("Ncatalog").entero(),
                  textoCampo(rsDatosCatalogo.campo("Tcatalog")));
  // With an empty keySel the root is selected; a key that is not found throws.
  QTreeWidgetItem* seleccion = estructura->topLevelItem(0);
  if (!keySel.isEmpty()) {
    seleccion = buscar_nodo(*estructura, keySel);
    if (!seleccion) throw FalloPropio(TextoPropio::ElementoNoEncontrado);
  }
  estructura->setCurrentItem(seleccion);
  // Setting the current item above fired its signal while the flag was still set, so this direct
  // call is the one that loads the articles.
  construyendoArbol_ = false;
  simular_Estructura_Click();
}

void FormDatos::simular_Estructura_Click() {
  QTreeWidgetItem* nodo = estructura->currentItem();
  // With no current node, the user gets the explained error.
  if (!nodo) throw FalloExplicado(palabra(5029));
  // The node's key must give a number; that number becomes familiaActiva, the family a new article
  // goes to.
  const auto numero = numero_de_clave(clave_de(*nodo));
  if (!numero) throw FalloPropio(TextoPropio::ElementoNoValido);
  familiaActiva = *numero;
  // Opening the set again replaces its rows; the grid keeps its columns as laid out.
  const QStringList titulos{palabra(1302), palabra(1303), palabra(1304)};
  // Loads the family's articles in Norden order. Of the eight selected columns, only Narticul,
  // Treferen and Tarticul are shown, since columns 3 to 7 are hidden.
  rsArticulos.abrir(
      "SELECT Narticul, Treferen, Tarticul, Marticul, Norden, Tfoto, Tprecio, Nfamilia FROM articulos "
      "WHERE Nfamilia = ? ORDER BY Norden",
      estado().conexion, {ado::Valor(std::int64_t{familiaActiva})});
  modeloArticulos_->setTitulos(titulos);
  const QTreeWidgetItem* raiz = estructura->topLevelItem(0);
  // A long family name is cut short, so the closing quote stays in sight.
  const bool familia = raiz && clave_de(*nodo) != clave_de(*raiz);
  titulo_con_nombre(*marcoArticulos, familia ? palabra(1301) : QString(), QStringLiteral("[FAMILIA]"),
                    familia ? nodo->text(0) : QString());
  // The dialogs opened for the old selection are closed, because they would act on a family that
  // is no longer current.
  for (const char* dialogo : kDialogosDeSeleccion)
    if (QWidget* w = buscar_formulario(QString::fromLatin1(dialogo))) cerrar_formulario(w);
}

void FormDatos::closeEvent(QCloseEvent* evento) {
  // The dialogs that work on this window's lists go with it.
  for (const char* dialogo : {"formSeccion", "formContenido"})
    if (QWidget* w = buscar_formulario(QString::fromLatin1(dialogo))) cerrar_formulario(w);
  if (rsDatosCatalogo.abierto()) rsDatosCatalogo.cerrar();
  // Reset to 0 on every close, so SSTab1_Click refuses the articles and sections tabs until a
  // catalogue is active again.
  estado().catalogoActivo = 0;
  evento->accept();
}

}  // namespace editor
