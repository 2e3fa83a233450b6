/*
 * Every 250 ms, asks the reader whether any of the control's waiters has waited long on the
 * medium, and names that file in a label along the bottom of the area. The label hides once none
 * waits, and a filter on the area places it again when the area is resized.
 */
#include "viewer/controls/reader/WaitingNotice.h"

#include <QEvent>

#include "viewer/controls/ViewerTexts.h"

namespace catalogo {

WaitingNotice::WaitingNotice(QWidget& area, std::vector<Waiter> waiters) : QLabel(&area), area_(area), waiters_(std::move(waiters)) {
  setTextFormat(Qt::PlainText);  // it names the catalogue's files
  setWordWrap(true);
  setMargin(6);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  hide();
  area.installEventFilter(this);
  connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
  timer_.start(250);
}

bool WaitingNotice::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &area_ && event->type() == QEvent::Resize && isVisibleTo(&area_)) Place();
  return false;
}

void WaitingNotice::Look() {
  std::optional<std::string> waiting;
  for (const Waiter waiter : waiters_) {
    // Waiters are asked in the order given, and the first with a long wait is shown, even if a
    // later one has waited longer.
    if ((waiting = LongWait(waiter))) break;
  }
  if (!waiting) {
    if (!isHidden()) hide();
    return;
  }
  const QString text = ViewerText("Waiting for %1...").arg(QString::fromStdString(*waiting));
  // The label is placed and raised only when it is hidden or its text changes, so a steady wait
  // redraws nothing on each tick.
  if (text != this->text() || isHidden()) {
    setText(text);
    Place();
    show();
    raise();
  }
}

void WaitingNotice::Place() {
  const int width = area_.width();
  const int height = std::min(heightForWidth(width), area_.height());
  setGeometry(0, area_.height() - height, width, height);
}

}  // namespace catalogo
