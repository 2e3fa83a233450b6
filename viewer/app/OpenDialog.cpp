/*
 * Builds the Open dialog, whose "&Browse..." button fills the location field from a file chooser,
 * and wraps it in a runner that shows the dialog modally and returns the field's text only when OK
 * closes it.
 */
#include "viewer/app/OpenDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Dialogos.h"

namespace catalogo {

COpenDlg::COpenDlg(QWidget* parent, ui::Dialogos& dialogs) : QDialog(parent), dialogs_(dialogs) {
  setWindowTitle("Open");
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(
      "Enter the World Wide Web location (URL) or specify the local file you would like to open.", this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* label = new QLabel("Location:", this);
  location_ = new QLineEdit(this);
  location_->setObjectName("location");
  label->setBuddy(location_);
  row->addWidget(label);
  row->addWidget(location_, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // An action-role button does not end the dialog; only the accepted and rejected signals wired
  // below end exec().
  auto* browse = buttons->addButton("&Browse...", QDialogButtonBox::ActionRole);
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

QString COpenDlg::Location() const { return location_->text(); }

void COpenDlg::Browse() {
  // A cancelled chooser gives no value, so whatever was typed stays in the field.
  if (auto chosen = dialogs_.abrirArchivo(this, "Open", kOpenFilter)) location_->setText(*chosen);
}

OpenDialogRunner ModalOpenDialog(ui::Dialogos& dialogs) {
  // The runner holds the dialogs object by reference, so that object must outlive every call of
  // the runner.
  return [&dialogs](QWidget* parent) -> std::optional<QString> {
    COpenDlg dialog(parent, dialogs);
    // Cancel, Esc or closing the window all give no value; OK returns the field's text even when
    // it is empty.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Location();
  };
}

}  // namespace catalogo
