#pragma once
// The one icon of the viewer in the notification area, with its tip, balloon tips and the
// mouse messages it reports to the main window (WM_APP+2003 with identifier 128).
#include <QIcon>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace catalogo {

inline constexpr std::uint32_t kTrayIconId = 128;
inline constexpr std::uint32_t kTrayMessage = 0x8000 + 2003;

// The notification area itself; QtTrayArea shows the icon, tests record.
class TrayArea {
 public:
  virtual ~TrayArea() = default;
  virtual bool Add(const QIcon& icon, const QString& tip) = 0;
  virtual bool Remove() = 0;
  virtual void Modify(const QIcon& icon, const QString& tip) = 0;
  virtual void ShowBalloon(const QString& title, const QString& text, int iconKind, int milliseconds) = 0;
  // Mouse messages (WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK ...) on the icon.
  std::function<void(std::uint32_t mouseMessage)> onMouse;
};
std::unique_ptr<TrayArea> MakeQtTrayArea();

class CTrayIcon {
 public:
  explicit CTrayIcon(std::unique_ptr<TrayArea> area);
  bool Add();
  void Remove();
  void Modify();
  void ShowBalloon();
  void SetIcon(const QIcon& icon);
  bool LoadIconFile(const std::filesystem::path& path);
  static int BalloonIconFromName(const QString& text);
  void SetBalloonTimeout(int milliseconds) { balloonTimeout_ = milliseconds; }

  bool IsAdded() const { return added_; }
  const QString& Tip() const { return tip_; }
  const QString& BalloonText() const { return balloonText_; }
  const QString& BalloonTitle() const { return balloonTitle_; }
  int BalloonKind() const { return balloonKind_; }
  int BalloonTimeout() const { return balloonTimeout_; }
  void SetTip(const QString& tip) { tip_ = tip; }
  void SetBalloon(const QString& title, const QString& text, int kind) {
    balloonTitle_ = title;
    balloonText_ = text;
    balloonKind_ = kind;
  }
  // True (the start): tray clicks open the host's own menu; false hands them to the handlers.
  bool UseDefaultMenu() const { return defaultMenu_; }
  void SetUseDefaultMenu(bool on) { defaultMenu_ = on; }
  // The script handlers' entry, set by the tray script object: called with the slot index
  // (0 move, 1 left click, 2 right click, 3 left double click, 4 right double click).
  void SetEventSink(std::function<void(int index)> sink) { sink_ = std::move(sink); }
  void FireTrayEvent(int index);
  TrayArea& Area() { return *area_; }

 private:
  std::unique_ptr<TrayArea> area_;
  bool added_ = false;
  QIcon icon_;
  int balloonKind_ = 0;
  bool defaultMenu_ = true;
  QString tip_, balloonText_, balloonTitle_;
  int balloonTimeout_ = 3000;
  std::function<void(int)> sink_;
};

// The handler slot of a tray mouse message; -1 for none.
int TrayEventSlot(std::uint32_t mouseMessage);

// The viewer's two icons: 128 (the application's) and 198 (the plain one).
QIcon ViewerIcon(int id);

}  // namespace catalogo
