#pragma once
// formAyudaInicio: how to start: a short presentation, three ways into the help file, and
// whether the window shows at the next start.
#include <QWidget>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;

namespace editor {

class FormAyudaInicio : public QWidget {
  Q_OBJECT
 public:
  // Load: places the window and sets its texts; the show box is always set.
  FormAyudaInicio();

  // The help file in the editor's language at topic 101, 102 or 103 (the topic cannot be
  // honoured on this platform: the file opens at its start).
  void deseo1_Click();
  void deseo2_Click();
  void deseo3_Click();
  void botonCerrar_Click();

  QLabel* titulo;
  QLabel* texto;
  QLabel* deseo;
  QLabel* deseo1;
  QLabel* deseo2;
  QLabel* deseo3;
  QLabel* colabora;
  QCheckBox* mostrar;
  QPushButton* botonCerrar;

 protected:
  // However the window closes, the show box decides the next start ("1" hides the window).
  void closeEvent(QCloseEvent* evento) override;

 private:
  void Form_Load();
};

}  // namespace editor
