#pragma once
// The Open dialog of a viewer without a movie list: a location (a file path or a URL) typed or
// chosen with "&Browse...".
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLineEdit;

namespace ui {
class Dialogos;
}

namespace catalogo {

inline constexpr const char* kOpenFilter = "Flash (*.swf *.spl);;All Files (*)";

class COpenDlg : public QDialog {
 public:
  COpenDlg(QWidget* parent, ui::Dialogos& dialogs);
  QString Location() const;
  void Browse();

 private:
  ui::Dialogos& dialogs_;
  QLineEdit* location_;
};

// Shows the dialog; the location on OK, nothing on Cancel. Tests replace it.
using OpenDialogRunner = std::function<std::optional<QString>(QWidget* parent)>;
OpenDialogRunner ModalOpenDialog(ui::Dialogos& dialogs);

}  // namespace catalogo
