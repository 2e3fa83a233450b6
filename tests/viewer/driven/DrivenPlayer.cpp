// A player library for tests, placed beside the packed viewer as its registered player: the
// stage player, driven by lines on the viewer's standard input, so that a test can do what the
// catalogue movie and the customer would. One answer line per command line on standard output:
// "ok", "= <value>" or "error <text>".
//   set <name> <value>     sets a movie variable
//   get <name>             "= <value>" of a movie variable
//   fire <command> [<arg>] sends a movie command (FSCommand) and answers once it has returned
//   post <command> [<arg>] sends a movie command from the loop, as the movie would by itself,
//                          and answers at once (the command may show a box and wait for it)
//   shown                  "= menu", "= box <title>" or "= none": the menu or modal box shown
//                          ("= inactive box <title>" until it has the focus)
//   at <x> <y>             "= <x> <y>": a point of the stage on the screen (for real X input)
//   key <keys>             presses and releases keys ("Esc", "Ctrl+Q") on the focused widget
//   click <left|right> <x> <y>  clicks at a point of the stage (the widget there gets it)
//   labels [box]           "= <text> | <text> ...": the texts of the labels shown in the main window
//                          (with "box": the texts of the modal box shown)
//   pixel <x> <y>          "= #rrggbb": the colour shown at a point of the stage
//   geometry               "= x y w h sx sy sw sh": the main window's frame and its screen
//   wait <ms>              lets the viewer run for a while (its window may close meanwhile)
//   block <ms>             answers, then holds the window's thread that long (a read that waits)
//   spin <ms>              answers, then keeps the window's thread that long in a loop that looks
//                          at nothing (a loop that no stop reaches)
//   menu                   "= <text> | <text> ...": the entries of the menu shown (separators left out)
//   holdonexit <ms>        holds the window's thread that long when the viewer releases the player
//                          at its end (a teardown that waits)
// The close box is the test's own, never a command: the window manager's close, asked over X
// (DrivenViewer::CloseBox).
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/com/Componente.h"
#include "viewer/controls/player/StagePlayer.h"

namespace {

QString Rest(const QString& line, int skip) { return line.section(' ', skip, -1, QString::SectionSkipEmpty); }

void Answer(const QString& text) {
  const QByteArray bytes = text.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

class DrivenPlayer final : public catalogo::StagePlayer {
 public:
  ~DrivenPlayer() override {
    *alive_ = false;
    // The player may go during a command that the reader's signal runs (the window closed during
    // a wait): the reader goes after it has returned.
    if (reader_) {
      reader_->setEnabled(false);
      reader_->deleteLater();
    }
    if (holdOnExit_ > 0) QThread::msleep(static_cast<unsigned long>(holdOnExit_));
  }

  QWidget* createWindow(QWidget* parent) override {
    QWidget* stage = StagePlayer::createWindow(parent);
    if (reader_ == nullptr) {
      reader_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
      QObject::connect(reader_, &QSocketNotifier::activated, [this] { ReadLines(); });
    }
    return stage;
  }
  void setFSCommandHandler(catalogo::FSCommandHandler handler) override { handler_ = std::move(handler); }

 private:
  // A command may end the player (the viewer closes its window while a wait lets it run): nothing
  // of the player is touched after a command that ended it.
  void ReadLines() {
    const std::shared_ptr<bool> alive = alive_;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      reader_->setEnabled(false);
      return;
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const QString line = QString::fromUtf8(pending_.data(), static_cast<qsizetype>(end));
      pending_.erase(0, end + 1);
      Answer(Run(line));
      if (!*alive) return;
    }
  }

  QString Run(const QString& line) {
    const QString verb = line.section(' ', 0, 0);
    QWidget* stage = window();
    if (verb == "set") {
      SetVariable(line.section(' ', 1, 1).toStdU16String(), Rest(line, 2).toStdU16String());
    } else if (verb == "get") {
      std::u16string value;
      GetVariable(line.section(' ', 1, 1).toStdU16String(), value);
      return "= " + QString::fromStdU16String(value);
    } else if (verb == "fire") {
      if (handler_) handler_(line.section(' ', 1, 1).toStdU16String(), Rest(line, 2).toStdU16String());
    } else if (verb == "post") {
      const std::u16string command = line.section(' ', 1, 1).toStdU16String(), arg = Rest(line, 2).toStdU16String();
      QTimer::singleShot(0, stage, [this, command, arg] {
        if (handler_) handler_(command, arg);
      });
    } else if (verb == "shown") {
      if (QApplication::activePopupWidget() != nullptr) return "= menu";
      // A box takes keys once the window manager has given it the focus.
      if (const QWidget* box = QApplication::activeModalWidget()) {
        return (box->isActiveWindow() ? "= box " : "= inactive box ") + box->windowTitle();
      }
      return "= none";
    } else if (verb == "at") {
      const QPoint at = stage->mapToGlobal(QPoint(line.section(' ', 1, 1).toInt(), line.section(' ', 2, 2).toInt()));
      return QString("= %1 %2").arg(at.x()).arg(at.y());
    } else if (verb == "key") {
      const QKeySequence keys(Rest(line, 1));
      if (keys.isEmpty()) return "error no such key";
      QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : stage;
      QTest::keyClick(target, keys[0].key(), keys[0].keyboardModifiers());
    } else if (verb == "click") {
      const QPoint at(line.section(' ', 2, 2).toInt(), line.section(' ', 3, 3).toInt());
      QWidget* target = stage->childAt(at) != nullptr ? stage->childAt(at) : stage;
      const QPoint local = target->mapFrom(stage, at);
      QTest::mouseClick(target, line.section(' ', 1, 1) == "right" ? Qt::RightButton : Qt::LeftButton, {}, local);
    } else if (verb == "labels") {
      const bool box = line.section(' ', 1, 1) == "box";
      const QWidget* shown = box ? QApplication::activeModalWidget() : stage->window();
      if (shown == nullptr) return "error no box shown";
      QStringList texts;
      for (const QLabel* label : shown->findChildren<QLabel*>()) {
        // A box's icon is a label without text.
        if (label->isVisible() && !(box && label->text().isEmpty())) texts << label->text().replace('\n', ' ');
      }
      return "= " + texts.join(" | ");
    } else if (verb == "pixel") {
      QWidget* top = stage->window();
      const QPoint at = stage->mapTo(top, QPoint(line.section(' ', 1, 1).toInt(), line.section(' ', 2, 2).toInt()));
      return "= " + top->grab(QRect(at, QSize(1, 1))).toImage().pixelColor(0, 0).name();
    } else if (verb == "geometry") {
      const QRect f = stage->window()->frameGeometry();
      const QRect s = stage->window()->screen()->geometry();
      return QString("= %1 %2 %3 %4 %5 %6 %7 %8")
          .arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())
          .arg(s.x()).arg(s.y()).arg(s.width()).arg(s.height());
    } else if (verb == "wait") {
      QElapsedTimer timer;
      timer.start();
      while (timer.elapsed() < line.section(' ', 1, 1).toInt()) QTest::qWait(10);
    } else if (verb == "block") {
      const int ms = line.section(' ', 1, 1).toInt();
      QTimer::singleShot(0, stage, [ms] { QThread::msleep(static_cast<unsigned long>(ms)); });
    } else if (verb == "spin") {
      const int ms = line.section(' ', 1, 1).toInt();
      QTimer::singleShot(0, stage, [ms] {
        QElapsedTimer spinning;
        spinning.start();
        while (spinning.elapsed() < ms) {
        }
      });
    } else if (verb == "menu") {
      const QWidget* popup = QApplication::activePopupWidget();
      if (popup == nullptr) return "error no menu shown";
      QStringList texts;
      for (const QAction* action : popup->actions()) {
        if (!action->isSeparator()) texts << action->text();
      }
      return "= " + texts.join(" | ");
    } else if (verb == "holdonexit") {
      holdOnExit_ = line.section(' ', 1, 1).toInt();
    } else {
      return "error unknown command " + verb;
    }
    return "ok";
  }

  catalogo::FSCommandHandler handler_;
  QPointer<QSocketNotifier> reader_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string pending_;
  int holdOnExit_ = 0;
};

}  // namespace

TOLVANE_COMPONENT_CLASSES({catalogo::kPlayerClassName, [] {
                             return std::unique_ptr<com::Object>(std::make_unique<DrivenPlayer>());
                           }})
