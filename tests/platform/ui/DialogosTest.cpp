#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

#include "platform/ui/Dialogos.h"
#include "platform/ui/Traduccion.h"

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

// The editor's own boxes and file dialogs wear the button texts they are given (the toolkit has
// no Basque), and a text holding markup characters is shown as written.
TEST(Dialogos, BoxesAndFileDialogsWearTheGivenButtonTexts) {
  aplicacion();
  ui::DialogosQt dialogos;
  dialogos.ponerTextosBotones({"Onartu", "Ezeztatu", "Bai", "Ez", "Ireki", "Gorde", "Ezabatu", "'%1' ezabatu?", ""});
  QStringList vistos;
  Qt::TextFormat formato = Qt::AutoText;
  QTimer::singleShot(0, [&]() {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(caja, nullptr);
    formato = caja->textFormat();
    for (QAbstractButton* b : caja->buttons()) vistos << b->text();
    caja->button(QMessageBox::Cancel)->click();
  });
  const auto r = dialogos.mensaje(nullptr, QStringLiteral("<b>Pintura & Cía</b>"), QStringLiteral("Tolvane!"),
                                  ui::Botones::OkCancelar, ui::Icono::Ninguno);
  EXPECT_EQ(r, ui::Respuesta::Cancelar);
  vistos.sort();
  EXPECT_EQ(vistos, QStringList({"Ezeztatu", "Onartu"}));
  EXPECT_EQ(formato, Qt::PlainText);

  QStringList etiquetas;
  QTimer::singleShot(0, [&]() {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    etiquetas << d->windowTitle() << d->labelText(QFileDialog::Accept) << d->labelText(QFileDialog::Reject);
    d->reject();
  });
  EXPECT_EQ(dialogos.abrirArchivo(nullptr, QString(), QStringLiteral("JPG Files (*.jpg)")), std::nullopt);
  EXPECT_EQ(etiquetas, QStringList({"Ireki", "Ireki", "Ezeztatu"}));
}

// The toolkit's own boxes, such as the file dialog's question before it deletes a file, take the
// given texts too, in front of the toolkit's translation (Spanish stands in for Basque, which it
// lacks); a text not given stays the toolkit's.
TEST(Dialogos, TheToolkitsOwnQuestionsTakeTheGivenTexts) {
  aplicacion();
  ui::DialogosQt dialogos;
  dialogos.ponerTextosBotones({"Onartu", "Ezeztatu", "Bai", "Ez", "Ireki", "Gorde", "Ezabatu", "'%1' ezabatu?", ""});
  const bool espanol = !ui::traducirToolkit({"es"}).isEmpty();
  QMessageBox pregunta(QMessageBox::Warning, QFileDialog::tr("Delete"),
                       QFileDialog::tr("Are you sure you want to delete '%1'?").arg("a.jpg"),
                       QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(pregunta.windowTitle(), "Ezabatu");
  EXPECT_EQ(pregunta.text(), "'a.jpg' ezabatu?");
  EXPECT_EQ(pregunta.button(QMessageBox::Yes)->text(), "&Bai");
  EXPECT_EQ(pregunta.button(QMessageBox::No)->text(), "&Ez");
  if (espanol) {
    EXPECT_EQ(QFileDialog::tr("Could not delete directory."), "No fue posible borrar el directorio.");
  }
  ui::traducirToolkit({});
}

}  // namespace
