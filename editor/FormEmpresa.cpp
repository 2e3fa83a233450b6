/*
 * Creates a company or edits a stored one, with a logo kept as two files, one for the screen box
 * and one for the print box. The constructor takes the number from the static empresaACargar,
 * resets it, and loads the row into rsDatosEmpresa; a load failure is shown and the window stays
 * open. Saving validates the fields, stores the row, and only then places the new logo files. It
 * then refreshes the company lists of formDatos and formAbrirEmpresa when those are open. Closing
 * the window closes the recordset and resets Nempresa.
 */
#include "editor/FormEmpresa.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <stdexcept>

#include "editor/Avisos.h"
#include "editor/EliminarFilas.h"
#include "editor/Estado.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/FormDatos.h"
#include "editor/Formularios.h"
#include "editor/medios/MedioPendiente.h"
#include "editor/medios/Medios.h"
#include "editor/Procedimientos.h"
#include "editor/VentanaEdicion.h"
#include "editor/Ventanas.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

// Labels get object names so that Form_Load can find them with findChild to set their captions.
QLabel* etiqueta(QWidget* padre, const char* nombre) {
  auto* l = new QLabel(padre);
  l->setObjectName(QString::fromLatin1(nombre));
  return l;
}

}  // namespace

std::int32_t FormEmpresa::empresaACargar = 0;

FormEmpresa::FormEmpresa() {
  crearControles();
  // The static is read once and reset, so a later dialog opened without setting it starts a new
  // company.
  Nempresa = empresaACargar;
  empresaACargar = 0;
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

FormEmpresa::~FormEmpresa() = default;

void FormEmpresa::crearControles() {
  auto* capa = new QGridLayout(this);
  etiqueta(this, "etiquetaDatos");
  // The label was just created with this as parent and is found again by its object name.
  capa->addWidget(findChild<QLabel*>(QStringLiteral("etiquetaDatos")), 0, 1, Qt::AlignRight);

  auto* izquierdo = new QGroupBox(this);
  auto* ci = new QVBoxLayout(izquierdo);
  ci->addWidget(conAsterisco(izquierdo, etiqueta(izquierdo, "etiquetaNombre")));
  Tempresa = new QLineEdit(izquierdo);
  ci->addWidget(Tempresa);
  ci->addWidget(etiqueta(izquierdo, "etiquetaDireccion"));
  Mdirecci = new QPlainTextEdit(izquierdo);
  Mdirecci->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ci->addWidget(Mdirecci, 1);
  ci->addWidget(etiqueta(izquierdo, "etiquetaWeb"));
  Tweb = new QLineEdit(izquierdo);
  ci->addWidget(Tweb);
  ci->addWidget(etiqueta(izquierdo, "etiquetaEmail"));
  Temail = new QLineEdit(izquierdo);
  ci->addWidget(Temail);
  capa->addWidget(izquierdo, 1, 0);

  auto* derecho = new QGroupBox(this);
  auto* cd = new QVBoxLayout(derecho);
  cd->addWidget(conAsterisco(derecho, etiqueta(derecho, "etiquetaImagen")));
  logoEmpresa = new QLabel(derecho);
  // The logo box has a fixed size given in twips and converted to pixels; the picture is scaled to
  // fill it.
  logoEmpresa->setFixedSize(twipsAPixeles(3255), twipsAPixeles(2055));
  logoEmpresa->setFrameShape(QFrame::Box);
  logoEmpresa->setScaledContents(true);
  cd->addWidget(logoEmpresa);
  botonCambiarImagen = new QPushButton(derecho);
  cd->addWidget(botonCambiarImagen);
  cd->addStretch();
  Tlogo = new QLineEdit(derecho);
  Tlogo->setVisible(false);
  capa->addWidget(derecho, 1, 1);

  auto* botones = new QHBoxLayout;
  botonModificarNuevo = new QPushButton(this);
  botonCancelar = new QPushButton(this);
  botones->addStretch();
  botones->addWidget(botonModificarNuevo);
  botones->addWidget(botonCancelar);
  capa->addLayout(botones, 2, 0, 1, 2);

  const std::pair<QWidget*, const char*> nombres[] = {
      {Tempresa, "Tempresa"},       {Mdirecci, "Mdirecci"},
      {Tweb, "Tweb"},               {Temail, "Temail"},
      {Tlogo, "Tlogo"},             {logoEmpresa, "logoEmpresa"},
      {botonCambiarImagen, "botonCambiarImagen"}, {botonModificarNuevo, "botonModificarNuevo"},
      {botonCancelar, "botonCancelar"}};
  // Object names are set after all the controls exist, in one pass.
  for (const auto& [w, n] : nombres) w->setObjectName(QString::fromLatin1(n));
  setTabOrder(Tempresa, Mdirecci);
  setTabOrder(Mdirecci, Tweb);
  setTabOrder(Tweb, Temail);

  connect(botonCambiarImagen, &QPushButton::clicked, this, [this]() { botonCambiarImagen_Click(); });
  // ImagenElegida fills both boxes, screen and print, from one chosen picture, and its callback
  // puts the chosen file's path into the hidden Tlogo.
  eleccion_ = new ImagenElegida(*this, *logoEmpresa, *botonCambiarImagen, {kCajaLogo, kCajaLogoImpresion},
                                [this](const QString& ruta) { Tlogo->setText(ruta); });
  connect(botonModificarNuevo, &QPushButton::clicked, this, [this]() { botonModificarNuevo_Click(); });
  connect(botonCancelar, &QPushButton::clicked, this, [this]() { botonCancelar_Click(); });
}

void FormEmpresa::Form_Load() {
  colocar_formulario(0, 0, 11100, 7695, *this);
  const struct {
    const char* control;
    int palabra;
  } textos[] = {{"etiquetaDatos", 4001}, {"etiquetaNombre", 1201}, {"etiquetaDireccion", 1203},
                {"etiquetaWeb", 1204},   {"etiquetaEmail", 1205},  {"etiquetaImagen", 1206}};
  for (const auto& t : textos) findChild<QLabel*>(QString::fromLatin1(t.control))->setText(palabra(t.palabra));
  botonCambiarImagen->setText(palabra(4005));
  botonCancelar->setText(palabra(4008));
  botonModificarNuevo->setText(palabra(4006));

  // The recordset is opened even for a new company, so guardar has one to call addNew on.
  rsDatosEmpresa.abrir("SELECT Nempresa, Tempresa, Mdirecci, Tweb, Temail, Tlogo FROM datosEmpresa WHERE Nempresa = ?",
                       estado().conexion, {ado::Valor(std::int64_t{Nempresa})});
  // A new company, or a number no longer in the table, leaves the fields empty.
  if (Nempresa == 0 || rsDatosEmpresa.eof()) return;
  Tempresa->setText(QString::fromStdString(rsDatosEmpresa.campo("Tempresa").textoO()));
  Mdirecci->setPlainText(QString::fromStdString(rsDatosEmpresa.campo("Mdirecci").textoO()));
  Tweb->setText(QString::fromStdString(rsDatosEmpresa.campo("Tweb").textoO()));
  Temail->setText(QString::fromStdString(rsDatosEmpresa.campo("Temail").textoO()));
  const QString extension = QString::fromStdString(rsDatosEmpresa.campo("Tlogo").textoO());
  Tlogo->setText(extension);
  const auto logo = medio_guardado(kLogo, Nempresa, extension);
  // Only when the stored logo file exists and loads does the button switch to the modify icon and
  // caption 4004; otherwise it keeps caption 4005.
  if (logo && fs::is_regular_file(*logo) && cargar_imagen(*logoEmpresa, *logo)) {
    botonCambiarImagen->setIcon(QIcon(texto_ruta(estado().carpetaPrograma() / "img" / "modificar.bmp")));
    botonCambiarImagen->setText(palabra(4004));
  }
}

void FormEmpresa::botonCambiarImagen_Click() {
  eleccion_->elegir();
}

void FormEmpresa::botonModificarNuevo_Click() {
  // Nothing happens while eleccion_->lista() is false.
  if (!eleccion_->lista()) return;
  if (!comprobar(this, {
      {Tempresa->text().isEmpty(), 5014},        {caracteres(Tempresa->text()) > 255, 5015},
      {caracteres(Tweb->text()) > 255, 5017},    {caracteres(Temail->text()) > 255, 5018},
      {Tlogo->text().isEmpty(), 5016},
      }))
    return;
  // A chosen logo that has gone since cannot be copied: a stored company keeps its logo and the
  // rest is saved; a new one needs another picture.
  const auto perdido = elegido_perdido(Tlogo->text());
  if (perdido) {
    // The row's stored extension, or empty when the recordset has no current row.
    const QString guardado = rsDatosEmpresa.eof() ? QString() : textoCampo(rsDatosEmpresa.campo("Tlogo"));
    Tlogo->setText(guardado);
    const auto logo = medio_guardado(kLogo, Nempresa, guardado);
    // The stored logo is shown again; when it cannot be loaded the box is cleared.
    if (!logo || !cargar_imagen(*logoEmpresa, *logo)) logoEmpresa->clear();
    // A company with no stored logo cannot be saved without a picture.
    if (guardado.isEmpty()) return avisar_perdido_sin_guardar(this, *perdido);
  }
  try {
    guardar();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
    return;
  }
  // Reached only after the row and logo were stored; a refresh failure below is shown but the data
  // stays saved and the window stays open.
  avisar_guardado(this, perdido);
  try {
    refrescarListas();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
    return;
  }
  cerrar_formulario(this);
}

void FormEmpresa::guardar() {
  ado::Conexion& conexion = estado().conexion;
  const bool nueva = Nempresa == 0;
  if (!nueva) {
    // A company deleted while this dialog was open is not stored again.
    ado::Recordset sigue;
    sigue.abrir("SELECT Nempresa FROM datosEmpresa WHERE Nempresa = ?", conexion, {ado::Valor(std::int64_t{Nempresa})});
    // Both the fresh query and the loaded recordset must still have the row.
    if (sigue.eof() || rsDatosEmpresa.eof())
      throw FalloPropio(TextoPropio::EmpresaNoExiste);
  }
  const std::int32_t numero = nueva ? nuevo_numero(EspacioClaves::Empresas) : Nempresa;
  const QString anterior =
      nueva ? QString() : QString::fromStdString(rsDatosEmpresa.campo("Tlogo").textoO());
  // Same rule as the document dialog: more than 3 characters is a chosen path, 3 or fewer the
  // stored extension.
  const bool logoNuevo = Tlogo->text().size() > 3;
  const QString extension = logoNuevo ? extension_de_ruta(Tlogo->text()) : anterior;

  // The new logo files are written under temporary names first; they replace the old ones
  // only once the row is stored, so a failure anywhere before leaves both old files as they were.
  std::optional<MedioPendiente> logo;
  std::optional<MedioPendiente> impresion;
  if (logoNuevo) {
    const fs::path elegido = ruta_texto(Tlogo->text());
    logo.emplace(elegido, ruta_medio_nuevo(kLogo, numero, extension), kCajaLogo);
    // Both files come from the same chosen picture, prepared for the screen box and the print box.
    impresion.emplace(elegido, ruta_medio_nuevo(kLogoImpresion, numero, extension), kCajaLogoImpresion);
  }
  try {
    if (nueva) {
      rsDatosEmpresa.addNew();
      rsDatosEmpresa.asignar("Nempresa", ado::Valor(std::int64_t{numero}));
    }
    rsDatosEmpresa.asignar("Tempresa", valorTexto(codificar_sql(Tempresa->text())));
    rsDatosEmpresa.asignar("Mdirecci", valorTexto(codificar_sql(Mdirecci->toPlainText())));
    rsDatosEmpresa.asignar("Tweb", valorTexto(codificar_sql(Tweb->text())));
    rsDatosEmpresa.asignar("Temail", valorTexto(codificar_sql(Temail->text())));
    if (logoNuevo) rsDatosEmpresa.asignar("Tlogo", valorTexto(extension));
    // Only with a new logo does update get the two callbacks that write the pending files and read
    // the old ones.
    if (logoNuevo)
      rsDatosEmpresa.update(
          [&] {
            logo->anotar();
            impresion->anotar();
          },
          [&] {
            logo->leer_anterior();
            impresion->leer_anterior();
          });
    else
      rsDatosEmpresa.update();
  } catch (...) {
    // Cancels the half-made edit or new row so the recordset is not left in an edit when the error
    // goes on to botonModificarNuevo_Click.
    if (rsDatosEmpresa.abierto()) rsDatosEmpresa.cancelUpdate();
    throw;
  }
  // A new company now keeps its number, so refrescarListas can find it and a second save updates
  // the row.
  Nempresa = numero;
  if (logoNuevo) {
    // Both at once, each placed even when the other cannot be, and the files of the old logo
    // removed: what stays prepared, the next start places.
    MedioPendiente::confirmar({&*logo, &*impresion});
    // Tlogo goes back to the bare extension, so a repeated save does not copy the picture again.
    Tlogo->setText(extension);
  }
}

void FormEmpresa::refrescarListas() {
  if (auto* datos = qobject_cast<FormDatos*>(buscar_formulario(QStringLiteral("formDatos"))))
    datos->refrescar_combo_empresa();
  if (auto* lista = qobject_cast<FormAbrirEmpresa*>(buscar_formulario(QStringLiteral("formAbrirEmpresa")))) {
    if (lista->rsEmpresas.abierto()) {
      // requery reloads the list so it includes a new company or a changed name, and find then
      // selects the saved company.
      lista->rsEmpresas.requery();
      lista->rsEmpresas.find("Nempresa", ado::Valor(std::int64_t{Nempresa}));
    }
  }
}

void FormEmpresa::botonCancelar_Click() { cerrar_formulario(this); }

void FormEmpresa::closeEvent(QCloseEvent* evento) {
  if (rsDatosEmpresa.abierto()) rsDatosEmpresa.cerrar();
  // Resets the number so an object that lives on does not keep the closed company's number.
  Nempresa = 0;
  evento->accept();
}

}  // namespace editor
