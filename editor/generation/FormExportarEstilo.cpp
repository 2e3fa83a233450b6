#include "editor/generation/FormExportarEstilo.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/Estado.h"
#include "editor/Estilos.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/Dialogo.h"
#include "editor/generation/Importacion.h"
#include "editor/generation/PaqueteEstilo.h"

namespace editor {

FormExportarEstilo::FormExportarEstilo() {
  montar_dialogo(*this, [this] { crearControles(); }, [this] { Form_Load(); });
}

void FormExportarEstilo::crearControles() {
  auto* capa = new QGridLayout(this);
  etiquetaEstilo = nombrado(new QLabel(this), "etiquetaEstilo");
  Testilo = nombrado(new QComboBox(this), "Testilo");
  Testilo->setEditable(true);
  imagenEstilo = nombrado(new QLabel(this), "imagenEstilo");
  imagenEstilo->setFixedSize(200, 150);
  imagenEstilo->setFrameShape(QFrame::StyledPanel);
  etiquetaCarpeta = nombrado(new QLabel(this), "etiquetaCarpeta");
  carpeta = nombrado(new QLineEdit(this), "carpeta");
  carpeta->setEnabled(false);
  botonCarpeta = nombrado(new QPushButton(this), "botonCarpeta");
  auto* botones = fila_aceptar_cancelar(*this, botonAceptar, botonCancelar);
  capa->addWidget(etiquetaEstilo, 0, 0);
  capa->addWidget(Testilo, 0, 1, 1, 2);
  capa->addWidget(imagenEstilo, 1, 1, 1, 2, Qt::AlignLeft);
  capa->addWidget(etiquetaCarpeta, 2, 0);
  capa->addWidget(carpeta, 2, 1);
  capa->addWidget(botonCarpeta, 2, 2);
  capa->setRowStretch(3, 1);
  capa->addLayout(botones, 4, 0, 1, 3);
  capa->setColumnStretch(1, 1);

  connect(Testilo, &QComboBox::currentIndexChanged, this, [this] { Testilo_Change(); });
  connect(botonCarpeta, &QPushButton::clicked, this, [this] { botonCarpeta_Click(); });
  connect(botonAceptar, &QPushButton::clicked, this, [this] { botonAceptar_Click(); });
  connect(botonCancelar, &QPushButton::clicked, this, [this] { botonCancelar_Click(); });
}

void FormExportarEstilo::Form_Load() {
  colocar_formulario(0, 0, 7395, 5340, *this);
  setWindowTitle(palabra(2301));
  etiquetaEstilo->setText(palabra(1110));
  etiquetaCarpeta->setText(palabra(2302));
  rotular_botones(*botonCarpeta, *botonAceptar, *botonCancelar);
  carga_estilos(QString(), *this);
}

void FormExportarEstilo::Testilo_Change() {
  const int indice = Testilo->currentIndex();
  if (indice < 1) return;
  const auto demo = estado().carpetaPrograma() / "estilos" / ruta_texto(Testilo->itemText(indice)) / "demo.jpg";
  // A style without a readable preview shows none.
  if (!nombre_estilo_valido(Testilo->itemText(indice)) || !cargar_imagen(*imagenEstilo, demo)) imagenEstilo->clear();
}

void FormExportarEstilo::botonCarpeta_Click() {
  // The chooser writes the folder it accepts into `carpeta` and brings this window back.
  if (QWidget* selector = abrir_formulario(QStringLiteral("formSelCarpeta"))) selector->setWindowTitle(palabra(2105));
}

void FormExportarEstilo::botonAceptar_Click() {
  const int indice = posicion_combo(*Testilo);
  try {
    if (!comprobar(this, {{indice < 1, 5008}, {carpeta->text().isEmpty(), 2105}})) return;
  } catch (const std::exception& error) {
    informar_fallo(this, error);
    return;
  }
  const QString estilo = Testilo->itemText(indice);
  const QString destino = carpeta->text();
  try {
    exportar_estilo(estado().carpetaPrograma(), estilo, ruta_texto(destino), [this](const PaqueteConservado& p) {
      mensaje(this, texto_paquete_conservado(p), ui::Botones::Ok, ui::Icono::Exclamacion);
    });
    mensaje(this, palabra(5083).replace(QStringLiteral("[CARPETA]"), destino), ui::Botones::Ok,
            ui::Icono::Informacion);
  } catch (const std::exception&) {
    try {
      mensaje(this,
              palabra(5084).replace(QStringLiteral("[CARPETA]"), destino).replace(QStringLiteral("[ESTILO]"), estilo),
              ui::Botones::Ok, ui::Icono::Critico);
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
    return;
  }
  cerrar_formulario(this);
}

void FormExportarEstilo::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
