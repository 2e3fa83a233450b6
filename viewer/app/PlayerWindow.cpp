/*
 * Wraps the player control: the constructor creates the control's window, filters that window's
 * events and registers it with the message loop, whose command and windowless messages come back
 * through windowProc. Menu commands map onto control calls, with the zoom level kept in one
 * counter shared by every instance. Once the control is released, each call that needs it does
 * nothing. Loading a movie records its size from the file's header and then runs the loaded
 * handler.
 */
#include "viewer/app/PlayerWindow.h"

#include <QApplication>
#include <QEvent>

#include "viewer/app/WindowRules.h"
#include "viewer/formats/MovieHeader.h"
#include "viewer/formats/PathText.h"

namespace catalogo {

CShockwaveFlash::CShockwaveFlash(std::unique_ptr<IShockwaveFlash> control, QWidget& parent)
    : control_(std::move(control)) {
  window_ = control_->createWindow(&parent);
  if (window_ != nullptr) {
    window_->installEventFilter(this);
    window_->show();
  }
  // ReleaseControl unregisters this handle; 0 marks it as already unregistered.
  handle_ = win::MessageLoop::instance().registerWindow(this, window_);
}

CShockwaveFlash::~CShockwaveFlash() { ReleaseControl(); }

// ZoomIn and ZoomOut step this counter and pass its new value to Zoom, and the menu state reads
// it.
int& CShockwaveFlash::ZoomCounter() {
  static int counter = 0;
  return counter;
}

void CShockwaveFlash::ReleaseControl() {
  // The registration and the event filter are undone before the control is reset.
  if (handle_ != 0) {
    win::MessageLoop::instance().unregisterWindow(handle_);
    handle_ = 0;
  }
  if (window_ != nullptr) window_->removeEventFilter(this);
  control_.reset();  // the control destroys its window
}

bool CShockwaveFlash::LoadMovie(const std::filesystem::path& path) {
  // A negative result from put_Movie is a failure; the stored size and the handler call are then
  // skipped.
  if (!control_ || control_->put_Movie(TextOfPath(path)) < 0) return false;
  MovieHeader header;
  GetMovieInfo(path, header);
  // The size is taken from the header's bounds: left 0 and right 11000 give a width of 11000.
  movieWidth_ = header.right - header.left;
  movieHeight_ = header.bottom - header.top;
  if (movieLoaded_) movieLoaded_();
  return true;
}

bool CShockwaveFlash::GetPlaying() {
  bool playing = false;
  if (control_) control_->get_Playing(playing);
  return playing;
}

void CShockwaveFlash::SetPlaying(bool playing) {
  if (control_) control_->put_Playing(playing);
}

std::int32_t CShockwaveFlash::GetScaleMode() {
  std::int32_t mode = 0;
  if (control_) control_->get_ScaleMode(mode);
  return mode;
}

void CShockwaveFlash::SetScaleMode(std::int32_t mode) {
  if (control_) control_->put_ScaleMode(mode);
}

void CShockwaveFlash::SetBackgroundColor(std::int32_t rgb) {
  if (control_) control_->put_BackgroundColor(rgb);
}

std::u16string CShockwaveFlash::GetMovie() {
  std::u16string movie;
  if (control_) control_->get_Movie(movie);
  return movie;
}

std::filesystem::path CShockwaveFlash::MoviePath() { return PathOfLocation(GetMovie()); }

void CShockwaveFlash::OnInitMenuPopup(win::Menu& menu) {
  if (!control_) return;
  PlayerMenuState s;
  s.zoomCounter = ZoomCounter();
  control_->get_ScaleMode(s.scaleMode);
  control_->get_Quality2(s.quality2);
  control_->get_Playing(s.playing);
  // A movie counts as present when the control's Movie text is not empty.
  s.hasMovie = !GetMovie().empty();
  control_->get_Loop(s.loop);
  UpdatePlayerMenuStates(menu, s);
}

void CShockwaveFlash::OnCommand(std::uint32_t id) {
  if (!control_) return;
  // The quality is written only when it differs from the current one.
  auto setQuality = [this](const std::u16string& q) {
    std::u16string current;
    control_->get_Quality2(current);
    if (current != q) control_->put_Quality2(q);
  };
  switch (id) {
    case cmd::Rewind: control_->Rewind(); break;
    // Pre-decrement: from 0, ZoomOut passes -1 and leaves the counter at -1.
    case cmd::ZoomOut: control_->Zoom(--ZoomCounter()); break;
    case cmd::ShowAll: control_->put_ScaleMode(0); break;
    case cmd::Low: setQuality(u"Low"); break;
    case cmd::Medium: setQuality(u"Medium"); break;
    case cmd::High: setQuality(u"High"); break;
    case cmd::Play:
      // Play toggles between playing and stopped.
      if (GetPlaying()) {
        control_->Stop();
      } else {
        control_->Play();
      }
      break;
    case cmd::Forward: control_->Forward(); break;
    case cmd::Back: control_->Back(); break;
    case cmd::ZoomIn: control_->Zoom(++ZoomCounter()); break;
    case cmd::Loop: {
      bool loop = false;
      control_->get_Loop(loop);
      control_->put_Loop(!loop);
      break;
    }
    case cmd::Actual: control_->put_ScaleMode(3); break;
    // Ids not handled here go to the control's own command handling.
    default: control_->command(id); break;
  }
}

void CShockwaveFlash::OnSetWindowless(bool on) {
  // A repeated state is ignored, so a second "on" does not overwrite the saved geometry.
  if (on == windowless_) return;
  windowless_ = on;
  if (on) {
    if (frameGeometry) windowlessRect_ = frameGeometry();
    return;
  }
  // The saved geometry is restored only when both callbacks are set and the frame has moved or
  // resized since.
  if (frameGeometry && restoreFrameGeometry && frameGeometry() != windowlessRect_) restoreFrameGeometry(windowlessRect_);
}

std::intptr_t CShockwaveFlash::windowProc(const win::Message& m) {
  switch (m.id) {
    // The command id is the low word of wParam: 0x00010005 gives 5.
    case win::WM_COMMAND: OnCommand(std::uint32_t(m.wParam & 0xFFFF)); return 0;
    case kSetWindowlessMessage: OnSetWindowless(m.wParam != 0); return 0;
    default: return 0;
  }
}

// Only the player's own window's mouse and key messages are its input. Controls placed in it
// are windows of their own: a key they leave unhandled travels up to the player window (from
// the focused widget inside them), and so must not count as the player's.
bool CShockwaveFlash::FromPlacedControl() const {
  const QWidget* focus = QApplication::focusWidget();
  // The player window itself is excluded, so a key sent straight to it still counts as the
  // player's.
  return focus != nullptr && focus != window_ && window_->isAncestorOf(focus);
}

bool CShockwaveFlash::eventFilter(QObject* watched, QEvent* event) {
  // Without a filter, every event passes to the control.
  if (watched != window_ || !filter_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // A filter answer of false swallows the event, because returning true here stops its
      // delivery.
      return !filter_(*event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // Keys that arrive from a placed control bypass the filter and always pass.
      return !FromPlacedControl() && !filter_(*event);
    case QEvent::FocusOut:
      // The filter only hears of the focus loss; the event always reaches the control.
      filter_(*event);
      return false;
    default:
      return false;
  }
}

}  // namespace catalogo
