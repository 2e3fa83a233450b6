#include "editor/generation/FormImportarCatalogo.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "editor/generation/ImportarXmlV1.h"
#include "editor/generation/ImportarXmlV2.h"
#include "editor/generation/Importacion.h"

namespace editor {
namespace {

namespace fs = std::filesystem;

template <typename F>
void protegido(QWidget* w, F&& f) {
  try {
    f();
  } catch (const std::exception& error) {
    informar_fallo(w, error);
  }
}

}  // namespace

FormImportarCatalogo::FormImportarCatalogo() {
  setProperty(kPropiedadMarco, static_cast<int>(Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint));
  crearControles();
  protegido(this, [this] { Form_Load(); });
}

void FormImportarCatalogo::crearControles() {
  auto* capa = new QVBoxLayout(this);
  frameOpciones = new QGroupBox(this);
  frameOpciones->setObjectName(QStringLiteral("frameOpciones"));
  auto* opciones = new QVBoxLayout(frameOpciones);
  for (int i = 0; i < 3; ++i) {
    Option1[i] = new QRadioButton(frameOpciones);
    Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
    opciones->addWidget(Option1[i]);
    connect(Option1[i], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
  }
  Option1[0]->setText(QStringLiteral("Tolvane! 1.0"));
  Option1[1]->setText(QStringLiteral("Tolvane! 2.0"));
  Option1[1]->setChecked(true);
  capa->addWidget(frameOpciones);

  auto etiqueta = [this](const char* nombre, const QString& texto = QString()) {
    auto* l = new QLabel(texto, this);
    l->setObjectName(QString::fromLatin1(nombre));
    return l;
  };
  auto* filaEtiqueta = new QHBoxLayout;
  etiquetaXml = etiqueta("etiquetaXml");
  Label1 = etiqueta("Label1", QStringLiteral("*"));
  filaEtiqueta->addWidget(etiquetaXml);
  filaEtiqueta->addWidget(Label1);
  filaEtiqueta->addStretch();
  capa->addLayout(filaEtiqueta);
  auto* filaArchivo = new QHBoxLayout;
  fileXml = new QLineEdit(this);
  fileXml->setObjectName(QStringLiteral("fileXml"));
  botonXml = new QPushButton(this);
  botonXml->setObjectName(QStringLiteral("botonXml"));
  filaArchivo->addWidget(fileXml, 1);
  filaArchivo->addWidget(botonXml);
  capa->addLayout(filaArchivo);

  auto* filaSeparador = new QHBoxLayout;
  etiquetaSeparador = etiqueta("etiquetaSeparador");
  Label3 = etiqueta("Label3", QStringLiteral("*"));
  separador = new QLineEdit(QStringLiteral(";"), this);
  separador->setObjectName(QStringLiteral("separador"));
  separador->setMaximumWidth(80);
  filaSeparador->addWidget(etiquetaSeparador);
  filaSeparador->addWidget(Label3);
  filaSeparador->addWidget(separador);
  filaSeparador->addStretch();
  capa->addLayout(filaSeparador);
  for (QWidget* w : {static_cast<QWidget*>(etiquetaSeparador), static_cast<QWidget*>(Label3),
                     static_cast<QWidget*>(separador)})
    w->setVisible(false);
  capa->addStretch();

  auto* botones = new QHBoxLayout;
  botonAceptar = new QPushButton(this);
  botonAceptar->setObjectName(QStringLiteral("botonAceptar"));
  botonCancelar = new QPushButton(this);
  botonCancelar->setObjectName(QStringLiteral("botonCancelar"));
  botones->addStretch();
  botones->addWidget(botonAceptar);
  botones->addWidget(botonCancelar);
  capa->addLayout(botones);

  connect(botonXml, &QPushButton::clicked, this, [this] { botonXml_Click(); });
  connect(botonAceptar, &QPushButton::clicked, this, [this] { botonAceptar_Click(); });
  connect(botonCancelar, &QPushButton::clicked, this, [this] { botonCancelar_Click(); });
}

void FormImportarCatalogo::Form_Load() {
  colocar_formulario(400, 200, 8115, 5250, *this);
  setWindowTitle(palabra(1034));
  frameOpciones->setTitle(palabra(2201));
  Option1[2]->setText(palabra(2203));
  etiquetaXml->setText(palabra(2202));
  etiquetaSeparador->setText(palabra(2204));
  botonXml->setText(palabra(4005));
  botonAceptar->setText(palabra(4014));
  botonCancelar->setText(palabra(4008));
}

int FormImportarCatalogo::opcion() const {
  for (int i = 0; i < 3; ++i)
    if (Option1[i]->isChecked()) return i;
  return -1;
}

void FormImportarCatalogo::Option1_Click(int indice) {
  const bool separado = indice == 2;
  protegido(this, [&] { etiquetaXml->setText(palabra(separado ? 2203 : 2202)); });
  for (QWidget* w : {static_cast<QWidget*>(Label3), static_cast<QWidget*>(etiquetaSeparador),
                     static_cast<QWidget*>(separador)})
    w->setVisible(separado);
}

void FormImportarCatalogo::botonXml_Click() {
  try {
    const QString filtro = opcion() == 2 ? QStringLiteral("txt Files (*.txt)") : QStringLiteral("XML Files (*.xml)");
    const auto elegido = estado().dialogos().abrirArchivo(this, QString(), filtro);
    if (elegido && !elegido->isEmpty()) fileXml->setText(*elegido);
  } catch (const std::exception& error) {
    mensaje(this, texto_fallo(error), ui::Botones::Ok, ui::Icono::Exclamacion);
  }
}

void FormImportarCatalogo::botonAceptar_Click() {
  try {
    if (estado().catalogoActivo == 0) {
      mensaje(this, texto_sin_catalogo(), ui::Botones::Ok, ui::Icono::Exclamacion);
      return;
    }
    if (fileXml->text().isEmpty()) {
      avisar(this, 5078, ui::Icono::Exclamacion);
      return;
    }
    if (!fs::is_regular_file(ruta_texto(fileXml->text()))) {
      avisar(this, 5079, ui::Icono::Exclamacion);
      return;
    }
    switch (opcion()) {
      case 1:
        importarXml(true);
        return;
      case 0:
        importarXml(false);
        return;
      default:
        if (separador->text().isEmpty()) {
          mensaje(this, texto_separador_vacio(), ui::Botones::Ok, ui::Icono::Exclamacion);
          return;
        }
        abrir_formulario(QStringLiteral("formImportarCsv"));
        return;
    }
  } catch (const std::exception& error) {
    // Any other failure is shown, and the dialog closes.
    informar_fallo(this, error);
    cerrar_formulario(this);
  }
}

void FormImportarCatalogo::importarXml(bool version2) {
  const fs::path archivo = fs::absolute(ruta_texto(fileXml->text()));
  const fs::path carpeta = archivo.parent_path();
  const std::vector<fs::path> carpetas =
      version2 ? std::vector<fs::path>{carpeta / "files"} : std::vector<fs::path>{carpeta / "img", carpeta / "fscommand"};
  for (const auto& c : carpetas) {
    if (!fs::is_directory(c)) {
      mensaje(this, palabra(5081).replace(QStringLiteral("[FILE]"), texto_ruta(c)), ui::Botones::Ok,
              ui::Icono::Exclamacion);
      return;
    }
  }
  bool importado = false;
  {
    CursorEspera espera;
    const QString imagenes = texto_ruta(carpetas.front()), documentos = texto_ruta(carpetas.back());
    importado = version2 ? importar_xml_v2(texto_ruta(archivo), imagenes, documentos)
                         : importar_xml_v1(texto_ruta(archivo), imagenes, documentos);
  }
  if (importado) avisar(this, 5082, ui::Icono::Informacion);
  cerrar_formulario(this);
}

void FormImportarCatalogo::botonCancelar_Click() { cerrar_formulario(this); }

}  // namespace editor
