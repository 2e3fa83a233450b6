#pragma once
// The player window of the main window: it hosts the player control, sees the control's mouse
// and key messages before the control does, runs the movie's context-menu commands and offers
// the calls through which the host drives the control.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/MessageLoop.h"
#include "platform/win/SystemMenu.h"
#include "viewer/controls/ShockwaveFlash.h"

namespace catalogo {

inline constexpr std::uint32_t kSetWindowlessMessage = 0x8000 + 3;

class CShockwaveFlash final : public QObject, public win::MessageTarget {
 public:
  // Decides for each mouse or key event of the control's window: true passes it on. It also
  // hears when that window loses the focus (its answer is not used then).
  using InputFilter = std::function<bool(QEvent& event)>;

  CShockwaveFlash(std::unique_ptr<IShockwaveFlash> control, QWidget& parent);
  ~CShockwaveFlash() override;

  IShockwaveFlash* Control() const { return control_.get(); }
  QWidget* Window() const { return window_; }
  win::Handle Handle() const { return handle_; }
  void SetInputFilter(InputFilter filter) { filter_ = std::move(filter); }
  // Called after each movie that loads (the Application object's onMovieLoaded).
  void SetMovieLoadedHandler(std::function<void()> handler) { movieLoaded_ = std::move(handler); }

  // Sets the control's Movie (the path's text); on success reads the movie's size from its header.
  bool LoadMovie(const std::filesystem::path& path);
  int MovieWidth() const { return movieWidth_; }
  int MovieHeight() const { return movieHeight_; }
  bool IsWindowless() const { return windowless_; }

  bool GetPlaying();
  void SetPlaying(bool playing);
  std::int32_t GetScaleMode();
  void SetScaleMode(std::int32_t mode);
  void SetBackgroundColor(std::int32_t rgb);
  std::u16string GetMovie();
  // The file of the control's Movie.
  std::filesystem::path MoviePath();

  void OnInitMenuPopup(win::Menu& menu);
  void OnCommand(std::uint32_t id);
  void OnSetWindowless(bool on);
  // The main window's geometry while the windowless mode is switched on, to go back to.
  std::function<QRect()> frameGeometry;
  std::function<void(const QRect&)> restoreFrameGeometry;

  // Releases the control and destroys its window.
  void ReleaseControl();

  static int& ZoomCounter();

  std::intptr_t windowProc(const win::Message& message) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FromPlacedControl() const;

  std::unique_ptr<IShockwaveFlash> control_;
  QPointer<QWidget> window_;
  win::Handle handle_ = 0;
  InputFilter filter_;
  std::function<void()> movieLoaded_;
  int movieWidth_ = 0, movieHeight_ = 0;
  bool windowless_ = false;
  QRect windowlessRect_;
};

}  // namespace catalogo
