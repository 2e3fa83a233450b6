#include "editor/generation/FormGenerar.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <stdexcept>

#include "editor/ArbolFamilias.h"
#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormProgreso.h"
#include "editor/generation/MedidorFotoscan.h"
#include "editor/generation/ModeloGeneracion.h"
#include "platform/ado/Recordset.h"
#include "platform/shell/Shell.h"

namespace editor {
namespace fs = std::filesystem;

namespace {

template <class F>
void conectar(QPushButton* boton, QWidget* ventana, F f) {
  QObject::connect(boton, &QPushButton::clicked, ventana, [ventana, f]() {
    try {
      f();
    } catch (const std::exception& error) {
      informar_fallo(ventana, error);
    }
  });
}

QPushButton* boton(QWidget* padre, const char* nombre) {
  auto* b = new QPushButton(padre);
  b->setObjectName(QString::fromLatin1(nombre));
  b->setMinimumWidth(twipsAPixeles(1215));
  return b;
}

}  // namespace

FormGenerar::FormGenerar() {
  crearControles();
  Form_Load();
}

FormGenerar::~FormGenerar() = default;

void FormGenerar::crearControles() {
  auto* capa = new QVBoxLayout(this);
  auto* marcos = new QHBoxLayout;
  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  auto* c1 = new QVBoxLayout(Frame1);
  auto caja = [&](const char* nombre) {
    auto* c = new QCheckBox(Frame1);
    c->setObjectName(QString::fromLatin1(nombre));
    c->setChecked(true);
    c1->addWidget(c);
    return c;
  };
  checkTreferen = caja("checkTreferen");
  checkTarticul = caja("checkTarticul");
  checkMarticul = caja("checkMarticul");
  checkTprecio = caja("checkTprecio");
  checkTfoto = caja("checkTfoto");
  checkDocumentos = caja("checkDocumentos");
  // Reference and name are always written.
  checkTreferen->setEnabled(false);
  checkTarticul->setEnabled(false);
  c1->addStretch();
  Frame2 = new QGroupBox(this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  auto* c2 = new QVBoxLayout(Frame2);
  estructura = new QTreeView(Frame2);
  estructura->setObjectName(QStringLiteral("estructura"));
  estructura->header()->hide();
  modelo = new ModeloGeneracion(this);
  estructura->setModel(modelo);
  c2->addWidget(estructura);
  marcos->addWidget(Frame1, 9);
  marcos->addWidget(Frame2, 10);
  capa->addLayout(marcos, 1);
  auto* fila = new QHBoxLayout;
  botonPrevisualizar = boton(this, "botonPrevisualizar");
  botonGenerar = boton(this, "botonGenerar");
  botonExportar = boton(this, "botonExportar");
  fila->addStretch();
  for (QPushButton* b : {botonPrevisualizar, botonGenerar, botonExportar}) fila->addWidget(b);
  fila->addStretch();
  capa->addLayout(fila);
  conectar(botonPrevisualizar, this, [this]() { botonPrevisualizar_Click(); });
  conectar(botonGenerar, this, [this]() { botonGenerar_Click(); });
  conectar(botonExportar, this, [this]() { botonExportar_Click(); });
}

void FormGenerar::Form_Load() {
  colocar_formulario(0, 0, 10710, 7875, *this);
  if (QWidget* importar = buscar_formulario(QStringLiteral("formImportarCatalogo"))) cerrar_formulario(importar);
  setWindowTitle(palabra(1004));
  Frame1->setTitle(palabra(2101));
  Frame2->setTitle(palabra(2102));
  checkTreferen->setText(palabra(1402));
  checkTarticul->setText(palabra(1403));
  checkMarticul->setText(palabra(1404));
  checkTprecio->setText(palabra(1406));
  checkTfoto->setText(palabra(1405));
  checkDocumentos->setText(palabra(1401));
  botonPrevisualizar->setText(palabra(4011));
  botonGenerar->setText(palabra(4012));
  botonExportar->setText(palabra(4016));
  fotoscanctl = std::make_unique<MedidorFotoscan>(estado().carpetaPrograma());
  generar_estructura(clave_nodo(estado().catalogoActivo));
}

void FormGenerar::generar_estructura(const QString& clave) {
  ado::Recordset rs;
  rs.abrir("SELECT Ncatalog, Tcatalog FROM datosCatalogo WHERE Ncatalog = ?", estado().conexion,
           {ado::Valor(std::int64_t{estado().catalogoActivo})});
  if (rs.eof()) throw FalloPropio(TextoPropio::SinCatalogo);
  const std::int64_t catalogo = rs.campo(0).entero();
  modelo->poner(ArbolGeneracion(catalogo, QString::fromStdString(rs.campo(1).textoO()),
                                leer_familias(estado().conexion, catalogo)));
  estructura->expand(modelo->indice(0));
  if (clave.isEmpty()) return;
  const int nodo = modelo->arbol().buscar(clave);
  if (nodo < 0) throw FalloPropio(TextoPropio::ElementoNoEncontrado);
  estructura->setCurrentIndex(modelo->indice(nodo));
  modelo->marcar(0, true);
}

const ArbolGeneracion& FormGenerar::arbol() const { return modelo->arbol(); }

Campos FormGenerar::campos() const {
  return {checkTreferen->isChecked(), checkTarticul->isChecked(), checkMarticul->isChecked(),
          checkTprecio->isChecked(),  checkTfoto->isChecked(),    checkDocumentos->isChecked()};
}

Generacion FormGenerar::generacion() {
  return {estado().conexion, estado().carpetaPrograma(), estado().catalogoActivo, *fotoscanctl, anotar_progreso};
}

bool FormGenerar::modoGenerar() const { return !botonGenerar->isHidden(); }

void FormGenerar::botonPrevisualizar_Click() {
  {
    EjecucionProgreso ejecucion(4011);
    const Generacion g = generacion();
    generar_tree_nested(g, arbol(), campos(), {});
    generar_secciones(g, {});
    generar_estilo(g, {});
    ejecucion.terminar();
  }
  // The viewer starts whatever the log holds, as a program with "salida" as its folder.
  const fs::path salida = estado().carpetaPrograma() / "salida";
  estado().shell().iniciar(texto_ruta(salida / "catalogo"), {}, texto_ruta(salida));
  cerrar_formulario(this);
}

void FormGenerar::abrirSelector(int titulo) {
  if (QWidget* selector = abrir_formulario(QStringLiteral("formSelCarpeta"))) selector->setWindowTitle(palabra(titulo));
}

void FormGenerar::botonGenerar_Click() { abrirSelector(2103); }
void FormGenerar::botonExportar_Click() { abrirSelector(2104); }

}  // namespace editor
