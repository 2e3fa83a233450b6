#include <QCoreApplication>
#include <QMetaObject>

#include "viewer/controls/reader/Reader.h"

namespace catalogo {

void OnWindowThread(std::function<void()> done) {
  // Posted to the application, which lives on the window's thread.
  if (QCoreApplication* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
}

}  // namespace catalogo
