/*
 * A folder chooser with three callers. When formExportarEstilo or formImportarCsv is open, the
 * path goes back into that window's "carpeta" field. Otherwise an open formGenerar's generation or
 * export is run into that folder under a progress runner. ruta_ follows the tree's current item,
 * and the drive list holds the root and every ready mounted volume.
 */
#include "editor/generation/FormSelCarpeta.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

#include "editor/Estado.h"
#include "editor/FormInicio.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/Ejecucion.h"
#include "editor/generation/FormGenerar.h"
#include "editor/generation/FormProgreso.h"

namespace editor {

FormSelCarpeta::FormSelCarpeta() {
  setProperty(kPropiedadMarco, static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  auto* capa = new QVBoxLayout(this);
  Drive1 = new QComboBox(this);
  Drive1->setObjectName(QStringLiteral("Drive1"));
  capa->addWidget(Drive1);
  carpetas_ = new QFileSystemModel(this);
  // Only folders are listed, without the "." and ".." entries.
  carpetas_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  directorios = new QTreeView(this);
  directorios->setObjectName(QStringLiteral("directorios"));
  directorios->setModel(carpetas_);
  directorios->header()->hide();
  // Only the name column stays visible.
  for (int c = 1; c < carpetas_->columnCount(); ++c) directorios->hideColumn(c);
  capa->addWidget(directorios, 1);
  auto* fila = new QHBoxLayout;
  botonModificarNuevo = new QPushButton(this);
  botonModificarNuevo->setObjectName(QStringLiteral("botonModificarNuevo"));
  botonCancelar = new QPushButton(this);
  botonCancelar->setObjectName(QStringLiteral("botonCancelar"));
  fila->addStretch();
  fila->addWidget(botonModificarNuevo);
  fila->addWidget(botonCancelar);
  capa->addLayout(fila);
  connect(directorios->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& actual) {
            // Invalid indexes leave ruta_ as it was.
            if (actual.isValid()) ruta_ = carpetas_->filePath(actual);
          });
  connect(Drive1, &QComboBox::activated, this, [this]() { Drive1_Change(); });
  connect(botonModificarNuevo, &QPushButton::clicked, this, [this]() { botonModificarNuevo_Click(); });
  connect(botonCancelar, &QPushButton::clicked, this, [this]() { botonCancelar_Click(); });

  // Load.
  colocar_formulario(960, 960, 7290, 5115, *this);
  botonModificarNuevo->setText(palabra(4014));
  botonCancelar->setText(palabra(4008));
  // The drives are the mounted file systems, the root first.
  QStringList raices{QDir::rootPath()};
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
    if (v.isValid() && v.isReady() && !raices.contains(v.rootPath())) raices << v.rootPath();
  Drive1->addItems(raices);
  ruta_ = QDir::currentPath();
  setPath(raices.front());
}

void FormSelCarpeta::setPath(const QString& ruta) {
  // "/datos//catalogo/" becomes "/datos/catalogo".
  const QString limpia = QDir::cleanPath(ruta);
  ruta_ = limpia;
  carpetas_->setRootPath(limpia);
  const QModelIndex i = carpetas_->index(limpia);
  // A path the model does not index still becomes ruta_, but the tree selection stays as it was.
  if (!i.isValid()) return;
  directorios->setCurrentIndex(i);
  directorios->expand(i);
  directorios->scrollTo(i);
  // Setting the current index fires currentChanged, which writes the model's path form into ruta_;
  // this restores the cleaned form.
  ruta_ = limpia;
}

void FormSelCarpeta::Drive1_Change() {
  const QString raiz = Drive1->currentText();
  // A drive that no longer exists gives warning 5071 and leaves the tree as it was.
  if (!QDir(raiz).exists()) {
    avisar(this, 5071, ui::Icono::Critico);
    return;
  }
  setPath(raiz);
}

bool FormSelCarpeta::devolver(const QString& nombre) {
  QWidget* ventana = buscar_formulario(nombre);
  if (!ventana) return false;
  // The path goes into the caller's "carpeta" field. The caller is activated in the main window's
  // area when it sits in a subwindow, and then the chooser closes.
  if (auto* carpeta = ventana->findChild<QLineEdit*>(QStringLiteral("carpeta"))) carpeta->setText(ruta_);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(ventana->parentWidget()))
    if (FormInicio* inicio = estado().formInicio.data()) inicio->areaHijas()->setActiveSubWindow(sub);
  ventana->show();
  ventana->setFocus();
  cerrar_formulario(this);
  return true;
}

void FormSelCarpeta::botonModificarNuevo_Click() {
  // rechazo_destino gives the word of a refusal for the folder, checked against the program
  // folder, or nothing when the folder is accepted.
  if (const auto rechazo = rechazo_destino(ruta_, estado().carpetaPrograma())) {
    avisar(this, *rechazo, ui::Icono::Exclamacion);
    return;
  }
  // formExportarEstilo is tried before formImportarCsv, and the first one open receives the path.
  if (devolver(QStringLiteral("formExportarEstilo")) || devolver(QStringLiteral("formImportarCsv"))) return;
  auto* generar = qobject_cast<FormGenerar*>(buscar_formulario(QStringLiteral("formGenerar")));
  if (!generar) {
    cerrar_formulario(this);
    return;
  }
  try {
    // If any step throws, the runner's destructor closes the progress window and the error is then
    // shown, with the chooser left open.
    EjecucionProgreso ejecucion(4016);
    const std::filesystem::path destino = ruta_texto(ruta_);
    const Generacion g = generar->generacion();
    preparar_destino(g, destino);
    generar_tree_nested(g, generar->arbol(), generar->campos(), destino,
                        generar->modoGenerar() ? Forma::Catalogo : Forma::Intercambio);
    if (generar->modoGenerar()) {
      ejecucion.titular(4012);
      generar_secciones(g, destino);
      generar_estilo(g, destino);
      copiar_catalogo(g, destino);
    } else {
      copiar_exportacion(g, destino);
    }
    ejecucion.terminar();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
    return;
  }
  // On success the generation window and the chooser close, while the progress window stays to
  // show its result.
  cerrar_formulario(generar);
  cerrar_formulario(this);
}

void FormSelCarpeta::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
