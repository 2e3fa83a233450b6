/*
 * Supplies the default notifier. It shows a Qt message box with the matching icon when the
 * application object is a QApplication, and otherwise writes one line, "title: text", to standard
 * error.
 */
#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <iostream>

#include "fotoscan/Notificador.h"
#include "platform/text/Texto.h"

namespace fotoscan {
namespace {

// A modal message box when a widget application runs; else a line on standard error.
class DefaultNotifier final : public Notifier {
 public:
  void showMessage(const std::u16string& text, const std::u16string& title, MessageIcon icon) override {
    // qobject_cast gives null when there is no application or only a QCoreApplication, so a
    // program without widgets never opens a box.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      const QString qTitle = QString::fromStdU16String(title);
      const QString qText = QString::fromStdU16String(text);
      if (icon == MessageIcon::Critical)
        QMessageBox::critical(nullptr, qTitle, qText, QMessageBox::Ok);
      else
        QMessageBox::information(nullptr, qTitle, qText, QMessageBox::Ok);
      return;
    }
    std::cerr << texto::utf16ToUtf8(title) << ": " << texto::utf16ToUtf8(text) << '\n';
  }
};

}  // namespace

// Each call returns a new instance.
std::shared_ptr<Notifier> defaultNotifier() { return std::make_shared<DefaultNotifier>(); }

}  // namespace fotoscan
