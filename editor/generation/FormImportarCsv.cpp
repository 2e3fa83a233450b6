/*
 * Maps the header fields of a delimited text file onto five article fields and imports its records
 * as articles of one family of the active catalogue. The constructor hands building and loading to
 * montar_dialogo. Form_Load shows the catalogue's family tree, takes the file and separator from
 * the open formImportarCatalogo, reads only the header and fills the lists through generar_combos.
 * It leaves archivo_, separador_ and campos_ for botonAceptar_Click, which checks the choices,
 * runs importar_articulos and then closes both import windows.
 */
#include "editor/generation/FormImportarCsv.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/ArbolFamilias.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/Dialogo.h"
#include "editor/generation/Importacion.h"
#include "platform/ado/Recordset.h"
#include "platform/text/Texto.h"

namespace editor {

FormImportarCsv::FormImportarCsv() {
  montar_dialogo(*this, [this] { crearControles(); }, [this] { Form_Load(); });
}

void FormImportarCsv::crearControles() {
  auto* capa = new QVBoxLayout(this);
  // The frames stacked, so that their long captions have the window's whole width.
  auto* centro = new QVBoxLayout;
  marcoFamilias = nombrado(new QGroupBox(this), "marcoFamilias");
  auto* cf = new QVBoxLayout(marcoFamilias);
  estructura = nombrado(new QTreeWidget(marcoFamilias), "estructura");
  estructura->setHeaderHidden(true);
  cf->addWidget(estructura);
  centro->addWidget(marcoFamilias, 1);

  marcoCampos = nombrado(new QGroupBox(this), "marcoCampos");
  auto* cc = new QFormLayout(marcoCampos);
  const struct {
    QComboBox** lista;
    const char* nombre;
    QLabel** etiqueta;
    const char* nombreEtiqueta;
    bool obligatorio;
  } campos[] = {{&Treferen, "Treferen", &etiquetaTref, "etiquetaTref", true},
                {&Tarticul, "Tarticul", &etiquetaTarticul, "etiquetaTarticul", true},
                {&Marticul, "Marticul", &etiquetaMarticul, "etiquetaMarticul", false},
                {&Tprecio, "Tprecio", &etiquetaTprecio, "etiquetaTprecio", false},
                {&Tfoto, "Tfoto", &etiquetaTfoto, "etiquetaTfoto", false}};
  for (const auto& c : campos) {
    *c.etiqueta = nombrado(new QLabel(marcoCampos), c.nombreEtiqueta);
    *c.lista = nombrado(new QComboBox(marcoCampos), c.nombre);
    (*c.lista)->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cc->addRow(c.obligatorio ? conAsterisco(marcoCampos, *c.etiqueta) : *c.etiqueta, *c.lista);
  }
  etiquetaCarpeta = nombrado(new QLabel(marcoCampos), "etiquetaCarpeta");
  cc->addRow(etiquetaCarpeta);
  cc->addRow(fila_carpeta(*marcoCampos, carpeta, "carpeta", botonCarpeta));
  centro->addWidget(marcoCampos);
  capa->addLayout(centro, 1);

  etiquetaDatos = nombrado(new QLabel(this), "etiquetaDatos");
  auto* pie = fila_aceptar_cancelar(*this, botonAceptar, botonCancelar);
  pie->insertWidget(0, etiquetaDatos);
  capa->addLayout(pie);

  connect(botonCarpeta, &QPushButton::clicked, this, [this] { botonCarpeta_Click(); });
  connect(botonAceptar, &QPushButton::clicked, this, [this] { botonAceptar_Click(); });
  connect(botonCancelar, &QPushButton::clicked, this, [this] { botonCancelar_Click(); });
}

void FormImportarCsv::Form_Load() {
  colocar_formulario(0, 0, 9975, 7785, *this);
  setWindowTitle(palabra(2501));
  marcoFamilias->setTitle(palabra(2502));
  marcoCampos->setTitle(palabra(2503));
  etiquetaTref->setText(palabra(1402));
  etiquetaTarticul->setText(palabra(1403));
  etiquetaMarticul->setText(palabra(1404));
  etiquetaTprecio->setText(palabra(1406));
  etiquetaTfoto->setText(palabra(1405));
  etiquetaCarpeta->setText(palabra(2506));
  etiquetaDatos->setText(palabra(4001));
  rotular_botones(*botonCarpeta, *botonAceptar, *botonCancelar);

  const std::int64_t catalogo = estado().catalogoActivo;
  ado::Recordset rs;
  rs.abrir("SELECT Tcatalog FROM datosCatalogo WHERE Ncatalog = ?", estado().conexion, {ado::Valor(catalogo)});
  // A catalogue with no row in datosCatalogo gives the tree an empty name rather than failing.
  const QString nombre = rs.eof() ? QString() : QString::fromStdString(rs.campo(0).textoO());
  // The item that construir_arbol returns becomes current, so the tree opens with a selection.
  estructura->setCurrentItem(construir_arbol(*estructura, catalogo, nombre));

  QWidget* importar = buscar_formulario(QStringLiteral("formImportarCatalogo"));
  auto* fileXml = importar ? importar->findChild<QLineEdit*>(QStringLiteral("fileXml")) : nullptr;
  auto* separador = importar ? importar->findChild<QLineEdit*>(QStringLiteral("separador")) : nullptr;
  // Both fields are looked up by object name in the import window, so this window cannot load once
  // that window is closed.
  if (!fileXml || !separador) throw FalloPropio(TextoPropio::VentanaImportacionCerrada);
  // A first value built from the text alone, before the file's encoding is known; it is replaced
  // below once the header has been read.
  separador_.emplace(separador->text());
  archivo_ = ruta_texto(fileXml->text());
  // Only the header is read now, on a helper thread: it may be a line of megabytes.
  std::optional<std::string> cabecera;
  CodificacionCsv codificacion = CodificacionCsv::Ansi;
  try {
    // The lambda writes cabecera and codificacion by reference, which are read only after this
    // call returns; codificacion stays Ansi unless leer_cabecera sets it.
    en_segundo_plano([&] { cabecera = leer_cabecera(archivo_, &codificacion); });
  } catch (const TextoIlegible& t) {
    // A header that cannot be decoded is reported with its line number.
    throw FalloImportacion(texto_linea(t.linea, t.texto()));
  }
  // Without a header the lists stay empty and the window stays open after the warning.
  if (!cabecera) {
    avisar(this, 5087, ui::Icono::Exclamacion);
    return;
  }
  // The separator as the file's text holds it.
  separador_.emplace(separador->text(), en_utf8(codificacion));
  generar_combos(*cabecera);
}

void FormImportarCsv::generar_combos(std::string_view cabecera) {
  const std::vector<std::string_view> nombres = dividir(cabecera, *separador_);
  // The lists are 16-bit, as the field count.
  constexpr std::size_t kMaximo = 32767;
  if (nombres.size() > kMaximo)
    throw FalloImportacion(texto_linea(1, rellenar(palabra(5154), {{"[TOTAL]", QString::number(kMaximo)}})));
  campos_ = static_cast<std::int64_t>(nombres.size());
  QStringList textos;
  for (std::string_view n : nombres) {
    // A name of 300 bytes is decoded from its first 200 bytes, then texto_visible shortens the
    // shown text to 100.
    const std::string_view inicio = n.substr(0, 200);
    // A UTF-8 letter cut at the 200th byte shows as one not read: the name is cut there anyway.
    textos << texto_visible(separador_->utf8
                                ? QString::fromUtf8(inicio.data(), static_cast<qsizetype>(inicio.size()))
                                : QString::fromStdU16String(texto::ansiToUtf16(inicio)),
                            100);
  }
  for (QComboBox* lista : {Treferen, Tarticul, Marticul, Tprecio, Tfoto}) {
    lista->clear();
    // Each list starts with word 2505 carrying 0, meaning no field. For a header "ref;name;price"
    // with separator ";", the items are 2505 (0), ref (1), name (2) and price (3).
    lista->addItem(palabra(2505), 0);
    for (int i = 0; i < textos.size(); ++i) lista->addItem(textos[i], i + 1);
  }
}

int FormImportarCsv::valor(const QComboBox& lista) const {
  // Gives 0 when nothing is selected, otherwise the item's data, which is the field's 1-based
  // position or 0.
  return lista.currentIndex() < 0 ? 0 : lista.currentData().toInt();
}

void FormImportarCsv::botonCarpeta_Click() {
  // The chooser writes the folder it accepts into `carpeta` and brings this window back.
  if (QWidget* selector = abrir_formulario(QStringLiteral("formSelCarpeta"))) selector->setWindowTitle(palabra(2506));
}

void FormImportarCsv::botonAceptar_Click() {
  QString familia;
  try {
    const QTreeWidgetItem* nodo = estructura->currentItem();
    familia = nodo ? clave_de(*nodo) : QString();
    const Mapeo mapeo{valor(*Treferen), valor(*Tarticul), valor(*Marticul), valor(*Tprecio), valor(*Tfoto)};
    // Each pair is a condition that refuses the import and the word of its message: no family or
    // the catalogue's own node chosen (5088), no reference field (5089), no name field (5090), or
    // a photo field without a folder (5091).
    if (!comprobar(this, {{!nodo || familia == clave_nodo(estado().catalogoActivo), 5088},
                          {mapeo.referencia == 0, 5089},
                          {mapeo.nombre == 0, 5090},
                          {mapeo.foto != 0 && carpeta->text().isEmpty(), 5091}}))
      return;
    const auto numero = numero_de_clave(familia);
    // A key that gives no family number stops the import before any record is read.
    if (!numero) throw FalloPropio(TextoPropio::ElementoNoValido);
    // separador_ is empty only if Form_Load failed before setting it.
    if (!separador_) throw FalloImportacion(texto_separador_vacio());
    // The wait cursor lasts until the import returns or throws.
    CursorEspera espera;
    // campos_ is the header's field count, so the import can compare each record with it.
    importar_articulos(archivo_, *separador_, campos_, mapeo, *numero, carpeta->text());
  } catch (const FalloLinea& fallo) {
    // Nothing was imported: the line that failed and why.
    mensaje(this, palabra(5150) + QLatin1Char('\n') + texto_linea(fallo.linea, fallo.causa), ui::Botones::Ok,
            ui::Icono::Critico);
    return;
  } catch (const std::exception& error) {
    mensaje(this, palabra(5150) + QLatin1Char('\n') + texto_fallo(error), ui::Botones::Ok, ui::Icono::Critico);
    return;
  }
  // The import has already succeeded here, so a failure while reporting it or refreshing the tree
  // is only shown, and both windows still close.
  try {
    avisar(this, 5093, ui::Icono::Informacion);
    refrescar_arbol(familia);
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
  // The catalogue import window closes first, then this one.
  cerrar_formulario(buscar_formulario(QStringLiteral("formImportarCatalogo")));
  cerrar_formulario(this);
}

void FormImportarCsv::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
