// The reference of the start-up benchmark: a minimal window of the toolkit, of the size of the
// benchmark's movie, that writes "first frame" to standard output when it first paints, as the
// viewer does with CATALOGO_FIRST_FRAME_NOTICE.
#include <QApplication>
#include <QWidget>
#include <cstdio>

namespace {

class Window final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (told_) return;
    told_ = true;
    std::fputs("first frame\n", stdout);
    std::fflush(stdout);
  }

 private:
  bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  Window window;
  window.resize(640, 480);
  window.show();
  return application.exec();
}
