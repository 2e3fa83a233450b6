#pragma once
// A vertical spin button: an upper and a lower arrow beside a list, 255 by 615 twips. The
// upper arrow raises SpinUp, the lower SpinDown; Enabled switches both.
#include <QWidget>

class QToolButton;

namespace editor {

class BotonGiro : public QWidget {
  Q_OBJECT
 public:
  explicit BotonGiro(QWidget* padre = nullptr);

  QToolButton* arriba() const { return arriba_; }
  QToolButton* abajo() const { return abajo_; }

 signals:
  void SpinUp();
  void SpinDown();

 private:
  QToolButton* arriba_;
  QToolButton* abajo_;
};

}  // namespace editor
