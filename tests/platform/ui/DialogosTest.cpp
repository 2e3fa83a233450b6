#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

#include "platform/ui/Dialogos.h"

namespace {

QApplication& aplicacion() {
  static int argc = 1;
  static char nombre[] = "prueba";
  static char* argv[] = {nombre, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// A box asked for by a window that is still loading (no frame yet, not showing) or by no
// window at all stands over the program's window, never alone at the corner of the screen;
// a showing window keeps its own boxes.
TEST(Dialogos, BoxesStandOverAShowingWindow) {
  aplicacion();
  EXPECT_EQ(ui::duenoVisible(nullptr), nullptr);

  QMainWindow principal;
  auto* area = new QMdiArea(&principal);
  principal.setCentralWidget(area);
  principal.show();
  auto* hija = new QWidget;
  area->addSubWindow(hija)->show();
  const auto cargando = std::make_unique<QWidget>();

  EXPECT_EQ(ui::duenoVisible(hija), hija);
  EXPECT_EQ(ui::duenoVisible(cargando.get())->window(), &principal);
  EXPECT_EQ(ui::duenoVisible(nullptr)->window(), &principal);

  principal.hide();
  QWidget suelta;
  suelta.show();
  EXPECT_EQ(ui::duenoVisible(cargando.get()), &suelta);
}

}  // namespace
