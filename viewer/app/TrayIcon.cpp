/*
 * Drives the notification-area icon: CTrayIcon holds the icon, tip and balloon settings and hands
 * them, cut to fixed lengths, to a TrayArea only while added_ is true. QtTrayArea maps them onto a
 * QSystemTrayIcon made on first use and turns its activations into the mouse messages reported
 * through onMouse. TrayEventSlot maps those messages onto handler slots that FireTrayEvent passes
 * to the script sink, and ViewerIcon paints the viewer's icons.
 */
#include "viewer/app/TrayIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/win/Messages.h"
#include "viewer/app/PictureFile.h"

namespace catalogo {
namespace {

// The toolkit's tray icon is made when first used: making it asks the desktop about its
// notification area, which a viewer that shows no tray icon need not wait for at start.
class QtTrayArea final : public TrayArea {
 public:
  bool Add(const QIcon& icon, const QString& tip) override {
    // Without a tray on the desktop nothing is made and CTrayIcon stays not added.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    Icon().setIcon(icon);
    Icon().setToolTip(tip);
    Icon().show();
    return true;
  }
  bool Remove() override {
    // Only hides an icon that was made; removing never reports failure.
    if (icon_) icon_->hide();
    return true;
  }
  void Modify(const QIcon& icon, const QString& tip) override {
    Icon().setIcon(icon);
    Icon().setToolTip(tip);
  }
  void ShowBalloon(const QString& title, const QString& text, int kind, int milliseconds) override {
    const QSystemTrayIcon::MessageIcon icons[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                  QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    // A kind outside 0..3 shows no icon.
    Icon().showMessage(title, text, icons[kind >= 0 && kind <= 3 ? kind : 0], milliseconds);
  }

 private:
  QSystemTrayIcon& Icon() {
    if (icon_) return *icon_;
    icon_ = std::make_unique<QSystemTrayIcon>();
    // The icon is the connection's context, so the handler goes with it; activations not mapped
    // below are dropped.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(), [this](QSystemTrayIcon::ActivationReason r) {
      if (!onMouse) return;
      switch (r) {
        case QSystemTrayIcon::Trigger: onMouse(win::WM_LBUTTONUP); break;
        case QSystemTrayIcon::DoubleClick: onMouse(win::WM_LBUTTONDBLCLK); break;
        case QSystemTrayIcon::Context: onMouse(win::WM_RBUTTONUP); break;
        default: break;
      }
    });
    return *icon_;
  }

  std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace

std::unique_ptr<TrayArea> MakeQtTrayArea() { return std::make_unique<QtTrayArea>(); }

CTrayIcon::CTrayIcon(std::unique_ptr<TrayArea> area) : area_(std::move(area)) {}

bool CTrayIcon::Add() {
  // A repeat call, or one before any icon is set, returns the current state without touching the
  // area.
  if (added_ || icon_.isNull()) return added_;
  added_ = area_->Add(icon_, tip_.left(126));
  return added_;
}

void CTrayIcon::Remove() {
  // added_ is cleared only when the area reports success.
  if (added_ && area_->Remove()) added_ = false;
}

void CTrayIcon::Modify() {
  if (added_) area_->Modify(icon_, tip_.left(126));
}

void CTrayIcon::ShowBalloon() {
  if (added_) area_->ShowBalloon(balloonTitle_.left(62), balloonText_.left(254), balloonKind_, balloonTimeout_);
}

void CTrayIcon::SetIcon(const QIcon& icon) {
  // A null icon is ignored, so the last valid icon stays.
  if (!icon.isNull()) icon_ = icon;
}

bool CTrayIcon::LoadIconFile(const std::filesystem::path& path) {
  const QPixmap pixmap = LoadPictureFile(path);
  if (pixmap.isNull()) return false;
  // Scaled to fit 16 by 16 keeping its proportions, e.g. a 64 by 32 picture becomes 16 by 8.
  SetIcon(QIcon(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  return true;
}

int CTrayIcon::BalloonIconFromName(const QString& text) {
  if (text.compare("info", Qt::CaseInsensitive) == 0) return 1;
  if (text.compare("warning", Qt::CaseInsensitive) == 0) return 2;
  if (text.compare("error", Qt::CaseInsensitive) == 0) return 3;
  // Names match without regard to case; anything else, an empty name included, gives 0, no icon.
  return 0;
}

void CTrayIcon::FireTrayEvent(int index) {
  // Indexes outside 0..5 and calls before a sink is set are dropped.
  if (index >= 0 && index < 6 && sink_) sink_(index);
}

int TrayEventSlot(std::uint32_t m) {
  switch (m) {
    case win::WM_MOUSEMOVE: return 0;
    case win::WM_LBUTTONUP: return 1;
    case win::WM_RBUTTONUP: return 2;
    case win::WM_LBUTTONDBLCLK: return 3;
    case win::WM_RBUTTONDBLCLK: return 4;
    default: return -1;
  }
}

QIcon ViewerIcon(int id) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Any id other than 128 draws the plain round icon with a white triangle.
  if (id == 128) {
    // An open catalogue: two pages on a dark cover.
    p.setBrush(QColor(0x1F, 0x4E, 0x79));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(1, 3, 30, 26, 4, 4);
    p.setBrush(QColor(0xF4, 0xF1, 0xE8));
    p.drawRect(4, 6, 11, 20);
    p.drawRect(17, 6, 11, 20);
    p.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 2));
    p.drawLine(6, 11, 13, 11);
    p.drawLine(19, 11, 26, 11);
  } else {
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(12, 9), QPoint(24, 16), QPoint(12, 23)}));
  }
  return QIcon(pixmap);
}

}  // namespace catalogo
