#pragma once
// Tells in a control's area what its work has waited on the medium for a second or more:
// "Waiting for <file>..." along the area's bottom edge, gone once the medium has answered.
#include <QLabel>
#include <QTimer>
#include <vector>

#include "viewer/controls/reader/Reader.h"

namespace catalogo {

class WaitingNotice final : public QLabel {
 public:
  // Over `area` (its child), for the work of `waiters`.
  WaitingNotice(QWidget& area, std::vector<Waiter> waiters);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Look();
  void Place();

  QWidget& area_;
  std::vector<Waiter> waiters_;
  QTimer timer_;
};

}  // namespace catalogo
