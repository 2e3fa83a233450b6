/*
 * Installs a style package chosen by its XML template and reports where it came from. The
 * template's stem is the style's name, and its folder joined with that stem is the folder whose
 * files must all be present before installing. After installing, the style list of an open
 * formDatos is reloaded. A FalloImportacion shows its own text, and any other failure shows word
 * 5085 with the style name.
 */
#include "editor/generation/FormImportarEstilo.h"

#include <QComboBox>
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

namespace fs = std::filesystem;

FormImportarEstilo::FormImportarEstilo() {
  montar_dialogo(*this, [this] { crearControles(); }, [this] { Form_Load(); });
}

void FormImportarEstilo::crearControles() {
  auto* capa = new QVBoxLayout(this);
  etiquetaCarpeta = nombrado(new QLabel(this), "etiquetaCarpeta");
  capa->addWidget(etiquetaCarpeta);
  capa->addLayout(fila_carpeta(*this, fileXml, "fileXml", botonCarpeta));
  // The field is disabled, so only the file chooser fills it.
  fileXml->setEnabled(false);
  capa->addStretch();
  capa->addLayout(fila_aceptar_cancelar(*this, botonAceptar, botonCancelar));
  connect(botonCarpeta, &QPushButton::clicked, this, [this] { botonCarpeta_Click(); });
  connect(botonAceptar, &QPushButton::clicked, this, [this] { botonAceptar_Click(); });
  connect(botonCancelar, &QPushButton::clicked, this, [this] { botonCancelar_Click(); });
}

void FormImportarEstilo::Form_Load() {
  colocar_formulario(0, 0, 6705, 3840, *this);
  setWindowTitle(palabra(2401));
  etiquetaCarpeta->setText(palabra(2402));
  rotular_botones(*botonCarpeta, *botonAceptar, *botonCancelar);
}

void FormImportarEstilo::botonCarpeta_Click() {
  try {
    const auto elegido = estado().dialogos().abrirArchivo(this, QString(), QStringLiteral("XML Files (*.xml)"));
    // A cancelled or empty choice leaves the current path unchanged.
    if (elegido && !elegido->isEmpty()) fileXml->setText(*elegido);
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormImportarEstilo::botonAceptar_Click() {
  QString estilo;
  try {
    if (fileXml->text().isEmpty()) {
      avisar(this, 5078, ui::Icono::Exclamacion);
      return;
    }
    const fs::path plantilla = ruta_texto(fileXml->text());
    // For "/estilos/Azul.xml" the style is "Azul", the package folder is "/estilos" and the files
    // are checked in "/estilos/Azul".
    estilo = texto_ruta(plantilla.stem());
    const fs::path paquete = plantilla.parent_path();
    if (!nombre_estilo_valido(estilo)) throw FalloImportacion(texto_nombre_estilo(estilo));
    // The first absent file's name takes the place of [FOTO] in word 5062, and nothing is
    // installed.
    if (const QString falta = primer_archivo_ausente(paquete / plantilla.stem()); !falta.isEmpty()) {
      mensaje(this, palabra(5062).replace(QStringLiteral("[FOTO]"), falta), ui::Botones::Ok, ui::Icono::Critico);
      return;
    }
    // Whenever instalar_estilo reports a PaqueteConservado, the callback shows it as a warning
    // while the install goes on.
    instalar_estilo(plantilla, estado().carpetaPrograma(), [this](const PaqueteConservado& p) {
      mensaje(this, texto_paquete_conservado(p), ui::Botones::Ok, ui::Icono::Exclamacion);
    });
    if (QWidget* datos = buscar_formulario(QStringLiteral("formDatos")))
      if (auto* lista = datos->findChild<QComboBox*>(QStringLiteral("Testilo"))) carga_estilos(lista->currentText(), *datos);
    mensaje(this,
            palabra(5086).replace(QStringLiteral("[ESTILO]"), estilo).replace(QStringLiteral("[CARPETA]"),
                                                                               texto_ruta(paquete)),
            ui::Botones::Ok, ui::Icono::Informacion);
  } catch (const FalloImportacion& fallo) {
    mensaje(this, fallo.texto(), ui::Botones::Ok, ui::Icono::Critico);
    return;
  } catch (const std::exception&) {
    try {
      // estilo is still empty if the failure came before it was set.
      mensaje(this, palabra(5085).replace(QStringLiteral("[ESTILO]"), estilo), ui::Botones::Ok, ui::Icono::Critico);
    } catch (const std::exception& error) {
      informar_fallo(this, error);
    }
    return;
  }
  // The window closes only after a successful install.
  cerrar_formulario(this);
}

void FormImportarEstilo::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
