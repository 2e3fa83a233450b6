/*
 * Builds the start help window: a white panel of wrapped labels, three link labels that each open
 * the help file, and a show box whose state is written to the settings when the window closes. The
 * constructor lays out and wires the controls, then Load places the window and fills every caption
 * from the numbered language texts. A failure in Load or in a link's action is reported in a
 * message, and the window stays open.
 */
#include "editor/FormAyudaInicio.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/Estado.h"
#include "editor/Formularios.h"
#include "editor/Procedimientos.h"
#include "editor/Ventanas.h"
#include "platform/com/Error.h"
#include "platform/settings/Ajustes.h"

namespace editor {
namespace {

// Makes a named label that wraps its text; with negrita its current font is made bold, which
// titulo and deseo use.
QLabel* etiqueta(QWidget* padre, const char* nombre, bool negrita = false) {
  auto* l = new QLabel(padre);
  l->setObjectName(QString::fromLatin1(nombre));
  l->setWordWrap(true);
  if (negrita) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}

// A link: underlined, with the hand pointer, acting on a click.
QLabel* enlace(QWidget* padre, const char* nombre) {
  QLabel* l = etiqueta(padre, nombre);
  // Wrapping is turned off again so the link keeps the width of its text, which its left alignment
  // in the layout then holds.
  l->setWordWrap(false);
  // Rich text lets the anchor from textoEnlace show as a link, and the interaction flags let a
  // mouse click or the keyboard raise linkActivated.
  l->setTextFormat(Qt::RichText);
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  return l;
}

QString textoEnlace(const QString& texto) {
  // The caption is escaped before it goes into the anchor, so a language text holding < or & shows
  // as typed. The "#" target is not opened, because only linkActivated is connected.
  return QStringLiteral("<a href=\"#\">%1</a>").arg(texto.toHtmlEscaped());
}

}  // namespace

FormAyudaInicio::FormAyudaInicio() {
  // The property asks the shared window code to frame this window as a dialog.
  setProperty(kPropiedadMarco, kMarcoDialogo);
  setAutoFillBackground(true);
  QPalette blanco = palette();
  blanco.setColor(QPalette::Window, Qt::white);
  setPalette(blanco);
  auto* capa = new QVBoxLayout(this);
  titulo = etiqueta(this, "titulo", true);
  texto = etiqueta(this, "texto");
  deseo = etiqueta(this, "deseo", true);
  deseo1 = enlace(this, "deseo1");
  deseo2 = enlace(this, "deseo2");
  deseo3 = enlace(this, "deseo3");
  colabora = etiqueta(this, "colabora");
  mostrar = new QCheckBox(this);
  mostrar->setObjectName(QStringLiteral("mostrar"));
  QFont f = mostrar->font();
  f.setBold(true);
  mostrar->setFont(f);
  botonCerrar = new QPushButton(this);
  botonCerrar->setObjectName(QStringLiteral("botonCerrar"));
  capa->addWidget(titulo);
  capa->addWidget(texto);
  capa->addSpacing(8);
  capa->addWidget(deseo);
  // The links are left-aligned so each one takes only its text's width instead of the whole row.
  for (QLabel* l : {deseo1, deseo2, deseo3}) capa->addWidget(l, 0, Qt::AlignLeft);
  capa->addStretch();
  capa->addWidget(colabora);
  auto* fila = new QHBoxLayout;
  fila->addWidget(mostrar, 1);
  fila->addWidget(botonCerrar);
  capa->addLayout(fila);
  // Pairs each link with its handler so that one loop makes all three connections.
  const std::pair<QLabel*, void (FormAyudaInicio::*)()> enlaces[] = {
      {deseo1, &FormAyudaInicio::deseo1_Click}, {deseo2, &FormAyudaInicio::deseo2_Click},
      {deseo3, &FormAyudaInicio::deseo3_Click}};
  for (const auto& [l, h] : enlaces) {
    // h is copied into the lambda so that each connection keeps its own handler once the loop
    // moves on. A std::exception thrown by the handler is reported instead of leaving the slot.
    connect(l, &QLabel::linkActivated, this, [this, h = h]() {
      try {
        (this->*h)();
      } catch (const std::exception& error) {
        informar_fallo(this, error);
      }
    });
  }
  connect(botonCerrar, &QPushButton::clicked, this, [this]() { botonCerrar_Click(); });
  try {
    Form_Load();
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
}

void FormAyudaInicio::Form_Load() {
  colocar_formulario(0, 0, 8055, 6420, *this);
  setWindowTitle(palabra(2801));
  mostrar->setText(palabra(2802));
  titulo->setText(palabra(2803));
  texto->setText(palabra(2804));
  deseo->setText(palabra(2805));
  deseo1->setText(textoEnlace(palabra(2806)));
  deseo2->setText(textoEnlace(palabra(2807)));
  deseo3->setText(textoEnlace(palabra(2808)));
  // The language component has no text for this caption: the label stays empty then.
  try {
    colabora->setText(palabra(2809));
  } catch (const com::Error&) {
    colabora->clear();
  }
  botonCerrar->setText(palabra(4013));
  // The box is set on every opening, so closing without touching it keeps the window showing at
  // the next start.
  mostrar->setChecked(true);
}

void FormAyudaInicio::deseo1_Click() { mostrar_ayuda(1, 101); }
void FormAyudaInicio::deseo2_Click() { mostrar_ayuda(1, 102); }
void FormAyudaInicio::deseo3_Click() { mostrar_ayuda(1, 103); }
void FormAyudaInicio::botonCerrar_Click() { cerrar_formulario(this); }

void FormAyudaInicio::closeEvent(QCloseEvent* evento) {
  // A greyed box counts as set.
  const bool oculta = mostrar->checkState() == Qt::Unchecked;
  try {
    // The setting is written on every close. If the write fails, the failure is reported and the
    // close still goes ahead.
    estado().ajustes().writeText(kSeccionAjustes, "ocultarAyudaInicio", oculta ? "1" : "0");
  } catch (const std::exception& error) {
    informar_fallo(this, error);
  }
  evento->accept();
}

}  // namespace editor
