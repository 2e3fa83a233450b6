// The order of the editor's windows on a real X server with a window manager, as a user meets
// it: when a dialog closes, the window that opened it is the one in front and active, never the
// borderless catalogue window that covers the rest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "EntornoGeneracion.h"
#include "editor/Estado.h"
#include "editor/FormAbrirEmpresa.h"
#include "editor/FormEmpresa.h"
#include "editor/FormInicio.h"
#include "editor/Ventanas.h"
#include "editor/generation/FormGenerar.h"
#include "editor/generation/FormSelCarpeta.h"
#include "platform/ui/Dialogos.h"

namespace {

using namespace prueba;

class Apilado : public Generando {
 protected:
  void SetUp() override {
    aplicacion();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    Generando::SetUp();
    llenarCatalogo();
    // Real message boxes, answered by the user below.
    editor::estado().servicios.dialogos = &cajas;
    editor::FormInicio* inicio = editor::estado().formInicio.data();
    inicio->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(inicio));
    ASSERT_NE(editor::abrir_formulario(QStringLiteral("formDatos")), nullptr);
  }
  void TearDown() override {
    if (!IsSkipped()) editor::estado().servicios.dialogos = &entorno.dialogos;
  }

  QMdiArea* area() { return editor::estado().formInicio->areaHijas(); }
  // The names of the child windows from the front to the back, and the active one.
  std::string delanteAtras() {
    QStringList r;
    for (QMdiSubWindow* s : area()->subWindowList(QMdiArea::StackingOrder))
      if (s->isVisible() && s->widget()) r.prepend(s->widget()->objectName());
    return r.join(QStringLiteral(" > ")).toStdString();
  }
  std::string activa() {
    QMdiSubWindow* s = area()->activeSubWindow();
    return s && s->widget() ? s->widget()->objectName().toStdString() : std::string();
  }
  // Lets the window manager and the deferred deletions act.
  void esperar() {
    QTest::qWait(50);
    QApplication::processEvents();
  }
  // The user answers the next message box with its default button; its text is kept.
  void contestarCaja() {
    QTimer::singleShot(0, [this]() {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!caja) return;
      textoCaja = caja->text();
      caja->defaultButton() ? caja->defaultButton()->click() : caja->accept();
    });
  }
  template <class T>
  T* ventana(const char* nombre) {
    return qobject_cast<T*>(editor::buscar_formulario(QString::fromLatin1(nombre)));
  }
  // The generation dialog opened from the menu, then its folder chooser from "Generar".
  editor::FormSelCarpeta* generarConSelector() {
    editor::estado().formInicio->menuGenerar_Click();
    auto* generar = ventana<editor::FormGenerar>("formGenerar");
    if (!generar) return nullptr;
    generar->botonGenerar->click();
    return ventana<editor::FormSelCarpeta>("formSelCarpeta");
  }

  ui::DialogosQt cajas;
  QString textoCaja;
};

// Generation dialog -> Generar -> Cancelar: the generation dialog is back in front.
TEST_F(Apilado, CancellingTheFolderChooserShowsTheGenerationDialog) {
  editor::FormSelCarpeta* selector = generarConSelector();
  ASSERT_NE(selector, nullptr);
  esperar();
  EXPECT_EQ(activa(), "formSelCarpeta");
  selector->botonCancelar->click();
  esperar();
  EXPECT_EQ(activa(), "formGenerar");
  EXPECT_EQ(delanteAtras(), "formGenerar > formDatos");
  EXPECT_EQ(QApplication::activeWindow(), editor::estado().formInicio.data());
}

// Generar into a folder that cannot take the catalogue: after the error the chooser is still in
// front, over the generation dialog, so that the user can pick another folder.
TEST_F(Apilado, AGenerationErrorLeavesTheChooserInFront) {
  editor::FormSelCarpeta* selector = generarConSelector();
  ASSERT_NE(selector, nullptr);
  // "files" cannot be made there: a file of that name is in the way.
  fs::create_directories(programa().string() + "_destino");
  escribirTexto(fs::path(programa().string() + "_destino") / "files");
  selector->setPath(QString::fromStdString(programa().string() + "_destino"));
  contestarCaja();
  selector->botonModificarNuevo->click();
  esperar();
  EXPECT_TRUE(textoCaja.startsWith(QStringLiteral("No se ha podido usar el archivo"))) << textoCaja.toStdString();
  EXPECT_EQ(activa(), "formSelCarpeta");
  EXPECT_EQ(delanteAtras(), "formSelCarpeta > formGenerar > formDatos");
  EXPECT_EQ(QApplication::activeWindow(), editor::estado().formInicio.data());
  fs::remove_all(programa().string() + "_destino");
}

// Empresa -> Modificar datos -> Modificar -> Cancelar: the company list is back in front.
TEST_F(Apilado, CancellingTheCompanyDialogShowsTheCompanyList) {
  editor::abrir_formulario(QStringLiteral("formAbrirEmpresa"));
  auto* lista = ventana<editor::FormAbrirEmpresa>("formAbrirEmpresa");
  ASSERT_NE(lista, nullptr);
  lista->botonAbrir->click();
  auto* empresa = ventana<editor::FormEmpresa>("formEmpresa");
  ASSERT_NE(empresa, nullptr);
  esperar();
  empresa->botonCancelar->click();
  esperar();
  EXPECT_EQ(activa(), "formAbrirEmpresa");
  EXPECT_EQ(delanteAtras(), "formAbrirEmpresa > formDatos");

  // The same after a message box: saving a company without a name is refused, then Cancelar.
  lista->botonAbrir->click();
  empresa = ventana<editor::FormEmpresa>("formEmpresa");
  ASSERT_NE(empresa, nullptr);
  empresa->Tempresa->clear();
  contestarCaja();
  empresa->botonModificarNuevo->click();
  esperar();
  EXPECT_EQ(textoCaja, editor::palabra(5014));
  EXPECT_EQ(activa(), "formEmpresa");
  empresa->botonCancelar->click();
  esperar();
  EXPECT_EQ(activa(), "formAbrirEmpresa");
  EXPECT_EQ(delanteAtras(), "formAbrirEmpresa > formDatos");
}

}  // namespace
