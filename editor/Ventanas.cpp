#include "editor/Ventanas.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <map>

#include "editor/Avisos.h"
#include "editor/Estado.h"
#include "editor/FormAbout.h"
#include "editor/FormAbrirCatalogo.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/FormArticulo.h"
#include "editor/FormAyudaInicio.h"
#include "editor/FormContenido.h"
#include "editor/FormDatos.h"
#include "editor/FormDocumento.h"
#include "editor/FormEmpresa.h"
#include "editor/FormIdioma.h"
#include "editor/FormInicio.h"
#include "editor/FormModificarFamilia.h"
#include "editor/FormMover.h"
#include "editor/FormNuevaFamilia.h"
#include "editor/FormSeccion.h"
#include "editor/Procedimientos.h"
#include "editor/generation/FormExportarEstilo.h"
#include "editor/generation/FormImportarCatalogo.h"
#include "editor/generation/FormImportarCsv.h"
#include "editor/generation/FormImportarEstilo.h"
#include "editor/generation/FormGenerar.h"
#include "editor/generation/FormProgreso.h"
#include "editor/generation/FormSelCarpeta.h"
#include "platform/ui/Dialogos.h"

namespace editor {
namespace {

std::map<QString, FabricaVentana>& fabricas() {
  static std::map<QString, FabricaVentana> f;
  return f;
}

// Child windows in load order; a closed one is hidden until it is deleted.
std::vector<QPointer<QMdiSubWindow>>& hijas() {
  static std::vector<QPointer<QMdiSubWindow>> h;
  return h;
}

bool cargada(const QPointer<QMdiSubWindow>& sub) { return sub && !sub->isHidden() && sub->widget(); }

// The frame of a child window. It remembers the window that was current when it opened: when it
// closes while current, that window (or, when it is gone too, the one that opened it, and so
// on) becomes current and comes to the front again, rather than whichever window the area
// would pick by its own order (the catalogue window, which covers the rest).
class MarcoVentana final : public QMdiSubWindow {
 public:
  explicit MarcoVentana(QMdiSubWindow* abridor) : abridor_(abridor) {}

 protected:
  void closeEvent(QCloseEvent* evento) override {
    QMdiArea* area = mdiArea();
    const bool actual = area && area->currentSubWindow() == this;
    QMdiSubWindow::closeEvent(evento);
    if (!evento->isAccepted() || !actual) return;
    if (QMdiSubWindow* abridor = abridorCargado()) area->setActiveSubWindow(abridor);
  }

 private:
  QMdiSubWindow* abridorCargado() const {
    QPointer<QMdiSubWindow> a = abridor_;
    for (int pasos = 0; a && pasos < 100; ++pasos) {
      if (cargada(a)) return a;
      auto* marco = dynamic_cast<MarcoVentana*>(a.data());
      if (!marco) return nullptr;
      a = marco->abridor_;
    }
    return nullptr;
  }

  QPointer<QMdiSubWindow> abridor_;
};

// Combos take the width their layout gives them, whatever their longest entry, so that a long
// name neither widens the window nor squeezes what stands beside them; an entry too long for
// the list is cut at its end.
void combosDeAnchoFijo(QWidget& ventana) {
  constexpr int kCaracteresMinimos = 12;
  for (QComboBox* combo : ventana.findChildren<QComboBox*>()) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(std::max(combo->minimumContentsLength(), kCaracteresMinimos));
    combo->view()->setTextElideMode(Qt::ElideRight);
  }
}

// A text longer than its box shows its beginning: when the window fills the box, whenever the
// program changes the text while the user is not typing in it, and when the user picks an entry
// of an editable combo (from its list, with the arrow keys or by confirming a typed name).
void textosAlPrincipio(QWidget& ventana) {
  for (QLineEdit* caja : ventana.findChildren<QLineEdit*>()) {
    caja->setCursorPosition(0);
    QObject::connect(caja, &QLineEdit::textChanged, caja, [caja]() {
      if (!caja->hasFocus()) caja->setCursorPosition(0);
    });
  }
  for (QComboBox* combo : ventana.findChildren<QComboBox*>())
    if (QLineEdit* caja = combo->lineEdit())
      QObject::connect(combo, &QComboBox::activated, caja, [caja]() { caja->setCursorPosition(0); });
}

QWidget* crear(const QString& nombre, bool avisar) {
  FormInicio* inicio = estado().formInicio.data();
  auto it = fabricas().find(nombre);
  if (!inicio || it == fabricas().end()) {
    if (avisar)
      estado().dialogos().mensaje(inicio, textoVentanaNoDisponible(), estado().tituloPrograma, ui::Botones::Ok,
                                  ui::Icono::Informacion);
    return nullptr;
  }
  QWidget* ventana = nullptr;
  try {
    ventana = it->second();
  } catch (const std::exception& error) {
    // A window whose Load fails is reported like any failure a handler catches.
    estado().dialogos().mensaje(inicio, texto_fallo(error), estado().tituloPrograma, ui::Botones::Ok,
                                ui::Icono::Critico);
    return nullptr;
  }
  ventana->setObjectName(nombre);
  combosDeAnchoFijo(*ventana);
  textosAlPrincipio(*ventana);
  QMdiArea* area = inicio->areaHijas();
  auto* sub = new MarcoVentana(area->currentSubWindow());
  sub->setWidget(ventana);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  area->addSubWindow(sub);
  if (const QVariant marco = ventana->property(kPropiedadMarco); marco.isValid())
    sub->setWindowFlags(Qt::SubWindow | Qt::WindowFlags(marco.toInt()));
  if (const QVariant lugar = ventana->property(kPropiedadLugar); lugar.isValid()) colocarMarco(*sub, lugar.toRect());
  auto& lista = hijas();
  std::erase_if(lista, [](const QPointer<QMdiSubWindow>& s) { return !cargada(s); });
  lista.emplace_back(sub);
  sub->show();
  return ventana;
}

}  // namespace

void registrarVentana(const QString& nombre, FabricaVentana fabrica) { fabricas()[nombre] = std::move(fabrica); }
void registrarVentanasEditor() {
  // The main window is made by start-up; the catalogue, editing and generation windows
  // register here as they join the editor.
  registrarVentana(QStringLiteral("formDatos"), []() { return new FormDatos; });
  registrarVentana(QStringLiteral("formAbrirCatalogo"), []() { return new FormAbrirCatalogo; });
  registrarVentana(QStringLiteral("formEmpresa"), []() { return new FormEmpresa; });
  registrarVentana(QStringLiteral("formAbrirEmpresa"), []() { return new FormAbrirEmpresa; });
  registrarVentana(QStringLiteral("formNuevaFamilia"), []() { return new FormNuevaFamilia; });
  registrarVentana(QStringLiteral("formModificarFamilia"), []() { return new FormModificarFamilia; });
  registrarVentana(QStringLiteral("formMover"), []() { return new FormMover; });
  registrarVentana(QStringLiteral("formArticulo"), []() { return new FormArticulo; });
  registrarVentana(QStringLiteral("formDocumento"), []() { return new FormDocumento; });
  registrarVentana(QStringLiteral("formImportarCatalogo"), []() { return new FormImportarCatalogo; });
  registrarVentana(QStringLiteral("formImportarCsv"), []() { return new FormImportarCsv; });
  registrarVentana(QStringLiteral("formExportarEstilo"), []() { return new FormExportarEstilo; });
  registrarVentana(QStringLiteral("formImportarEstilo"), []() { return new FormImportarEstilo; });
  registrarVentana(QStringLiteral("formSeccion"), []() { return new FormSeccion; });
  registrarVentana(QStringLiteral("formContenido"), []() { return new FormContenido; });
  registrarVentana(QStringLiteral("formIdioma"), []() { return new FormIdioma; });
  registrarVentana(QStringLiteral("formAyudaInicio"), []() { return new FormAyudaInicio; });
  registrarVentana(QStringLiteral("formAbout"), []() { return new FormAbout; });
  registrarVentana(QStringLiteral("formGenerar"), []() { return new FormGenerar; });
  registrarVentana(QStringLiteral("formProgreso"), []() { return new FormProgreso; });
  registrarVentana(QStringLiteral("formSelCarpeta"), []() { return new FormSelCarpeta; });
}

void anularVentana(const QString& nombre) { fabricas().erase(nombre); }
bool ventanaRegistrada(const QString& nombre) { return fabricas().count(nombre) > 0; }

std::vector<QWidget*> formularios_abiertos() {
  std::vector<QWidget*> r;
  if (auto* inicio = estado().formInicio.data()) r.push_back(inicio);
  for (const auto& sub : hijas())
    if (cargada(sub)) r.push_back(sub->widget());
  return r;
}

QWidget* buscar_formulario(const QString& nombre) {
  for (QWidget* w : formularios_abiertos())
    if (w->objectName() == nombre) return w;
  return nullptr;
}

bool cerrar_formulario(QWidget* formulario) {
  if (!formulario) return true;
  auto* sub = qobject_cast<QMdiSubWindow*>(formulario->parentWidget());
  if (!sub) return formulario->close();
  return sub->close();
}

bool cerrar_formularios_hijos() {
  // Each pass closes one window; more passes than windows ever loaded means one keeps coming back.
  for (std::size_t pasos = formularios_abiertos().size() + hijas().size(); pasos > 0; --pasos) {
    const auto abiertos = formularios_abiertos();
    if (abiertos.size() <= 1) return true;
    if (!cerrar_formulario(abiertos[1])) return false;
  }
  return formularios_abiertos().size() <= 1;
}

QWidget* abrir_formulario(const QString& nombre) {
  if (QWidget* abierta = buscar_formulario(nombre); abierta && abierta != estado().formInicio.data())
    if (!cerrar_formulario(abierta)) return abierta;
  QWidget* ventana = crear(nombre, true);
  if (ventana) {
    auto* sub = qobject_cast<QMdiSubWindow*>(ventana->parentWidget());
    if (sub) estado().formInicio->areaHijas()->setActiveSubWindow(sub);
    ventana->setFocus();
  }
  return ventana;
}

QWidget* mostrar_formulario(const QString& nombre, bool avisar) {
  if (QWidget* abierta = buscar_formulario(nombre)) {
    abierta->show();
    return abierta;
  }
  return crear(nombre, avisar);
}

QString textoVentanaNoDisponible() { return texto_propio(TextoPropio::VentanaNoDisponible); }

}  // namespace editor
