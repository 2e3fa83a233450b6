#include "viewer/app/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/shell/Shell.h"
#include "platform/text/Texto.h"
#include "platform/ui/Dialogos.h"
#include "platform/win/KeyRepeat.h"
#include "platform/win/OnScreen.h"
#include "platform/win/Region.h"
#include "script/Trace.h"
#include "viewer/app/CloseBoxWatch.h"
#include "viewer/app/ExitKeyWatch.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/app/MenuSkin.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/app/TrayIcon.h"
#include "viewer/controls/PlayerChoice.h"
#include "viewer/controls/ViewerTexts.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/MovieHeader.h"
#include "viewer/formats/PathText.h"

namespace catalogo {
namespace {

QString FromAnsi(const std::string& text) { return QString::fromStdString(texto::ansiToUtf8(text)); }

std::uint32_t MouseMessage(const QMouseEvent& e) {
  const bool left = e.button() == Qt::LeftButton, right = e.button() == Qt::RightButton;
  switch (e.type()) {
    case QEvent::MouseMove: return win::WM_MOUSEMOVE;
    case QEvent::MouseButtonPress: return left ? win::WM_LBUTTONDOWN : right ? win::WM_RBUTTONDOWN : 0;
    case QEvent::MouseButtonRelease: return left ? win::WM_LBUTTONUP : right ? win::WM_RBUTTONUP : 0;
    case QEvent::MouseButtonDblClick: return left ? win::WM_LBUTTONDBLCLK : right ? win::WM_RBUTTONDBLCLK : 0;
    default: return 0;
  }
}

std::uint32_t ModifierBits(Qt::KeyboardModifiers m) {
  return (m & Qt::AltModifier ? 0x4u : 0u) | (m & Qt::ControlModifier ? 0x2u : 0u) | (m & Qt::ShiftModifier ? 0x1u : 0u);
}

}  // namespace

CMainFrame::CMainFrame(CProjectorApp& app)
    : app_(app), runtime_(*app.Env().resources), dispatcher_(runtime_, *this), systemMenu_(win::DefaultSystemMenu()) {
  setWindowIcon(ViewerIcon(128));
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The creation styles: an overlapped application window, rewritten from the Appearance.
  const WindowStyle ws = ComputeWindowStyle(app_.settings.appearance);
  style_ = Restyled(WS_OVERLAPPEDWINDOW, ws.remove, ws.add);
  exStyle_ = Restyled(WS_EX_APPWINDOW, ws.exRemove, ws.exAdd);
  handle_ = win::MessageLoop::instance().registerWindow(this, this);
  moveSize_ = new win::MoveSizeWatcher(
      *this,
      [this] {
        userSizing_ = true;
        sizeMoveStart_ = stableClient_;
      },
      [this] { OnExitSizeMove(); });
}

CMainFrame::~CMainFrame() {
  win::MessageLoop::instance().unregisterWindow(handle_);
  runtime_.EndRuntime();
  player_.reset();
}

bool CMainFrame::OnCreate() {
  const ViewerEnvironment& env = app_.Env();
  PlayerChoice choice;
  choice.onGetFlashPlayer = AppEvents().onGetFlashPlayer;
  choice.registeredVersion = [&env] { return RegisteredPlayerVersion(env.exeFolder); };
  choice.resources = env.resources;
  choice.probe = env.probe;
  choice.tempFolder = GetTempFolder();
  const std::filesystem::path path = PrepareFlashPlayer(choice);
  std::unique_ptr<IShockwaveFlash> control;
  try {
    control = path.empty() ? CreateRegisteredPlayer(env.exeFolder) : PlayerModule::CreateFromFile(path, app_.carriedPlayer);
  } catch (const com::Error&) {
    control.reset();
  }
  if (!control) {
    if (dispatcher_.RunInitializeScript()) {
      env.dialogs->mensaje(nullptr, kPlayerFailedText, kApplicationTitle, ui::Botones::Ok, ui::Icono::Ninguno);
    }
    return false;
  }
  control->setFSCommandHandler(
      [this](const std::u16string& command, const std::u16string& args) { OnFSCommand(command, args); });
  player_ = std::make_unique<CShockwaveFlash>(std::move(control), *this);
  player_->SetInputFilter([this](QEvent& e) { return FilterPlayerInput(e); });
  win::KeyRepeat::instance();  // follows the keys from now on, those of boxes and menus too
  player_->SetMovieLoadedHandler([] {
    if (AppEvents().onMovieLoaded) AppEvents().onMovieLoaded();
  });
  player_->frameGeometry = [this] { return frameGeometry(); };
  player_->restoreFrameGeometry = [this](const QRect& r) { SetFrameRect(r); };
  if (QWidget* w = player_->Window()) {
    w->setGeometry(rect());
    w->setFocus();
  }
  app_.systemMenuBaseCount = systemMenu_.count();
  EnableMenuSkin(*this, true);
  const std::uint32_t shape = app_.settings.appearance.windowShape;
  player_->OnSetWindowless(shape == 1 || shape == 3);
  WatchExitRequests();
  return true;
}

// Every exit request reaches OnClose, also those this thread cannot take as it comes: the close
// box while a box of a command blocks the window (the toolkit drops it), and Esc while the thread
// does not take its events (the exit-key watch stands in, told of the events the thread takes).
void CMainFrame::WatchExitRequests() {
  closeBox_ = WatchCloseBox(*this, [this] { win::MessageLoop::instance().post(handle_, win::WM_CLOSE); });
  windowEvents_ = FollowWindowEvents([this] { return EscapeCloses(); });
}

// Whether a release of Esc would close the window now: the keys go to the movie itself.
bool CMainFrame::EscapeCloses() const {
  const QWidget* stage = player_ ? player_->Window() : nullptr;
  return !closed_ && stage != nullptr && QApplication::focusWidget() == stage &&
         QApplication::activePopupWidget() == nullptr && (app_.settings.interaction.exitKeys & 0x1) != 0;
}

std::optional<std::string> CMainFrame::TakeAsyncScript() {
  if (asyncScripts_.empty()) return std::nullopt;
  std::string name = std::move(asyncScripts_.front());
  asyncScripts_.pop_front();
  return name;
}

void CMainFrame::PlayMovie(const std::filesystem::path& path) {
  if (!player_) return;
  player_->SetPlaying((app_.settings.behaviour.flags & 0x1) != 0);
  player_->LoadMovie(path);
}

void CMainFrame::ApplyWindowStyle() {
  AwaitShowing();
  hide();
  const WindowStyle ws = ComputeWindowStyle(app_.settings.appearance);
  style_ = Restyled(style_, ws.remove, ws.add);
  exStyle_ = Restyled(exStyle_, ws.exRemove, ws.exAdd);
  const ToolkitWindowFlags f = ToToolkitFlags(style_, exStyle_);
  Qt::WindowFlags flags = f.tool ? Qt::Tool : Qt::Window;
  if (f.frameless) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint;
    if (f.title) flags |= Qt::WindowTitleHint;
    if (f.minimize) flags |= Qt::WindowMinimizeButtonHint;
    if (f.maximize) flags |= Qt::WindowMaximizeButtonHint;
    if (f.close) flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (f.help) flags |= Qt::WindowContextHelpButtonHint;
  }
  if (windowFlags() & Qt::WindowStaysOnTopHint) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setWindowTitle(FromAnsi(app_.settings.appearance.caption));
  win::MessageLoop::instance().send(handle_, kSetScaleModeMessage, 0, app_.settings.appearance.scaleMode);
}

// The window manager takes a window on some time after it is shown. Hidden before that, the
// window would be taken on after the hiding and stay off the screen from then on (showing it
// again asks for what the window manager thinks done), so a window on its way to the screen is
// waited for first, a while at most.
void CMainFrame::AwaitShowing() {
  const QPointer<QWindow> w = windowHandle();
  QElapsedTimer waited;
  waited.start();
  while (w != nullptr && isVisible() && !isMinimized() && !win::IsOnScreen(*w) && waited.elapsed() < kShowWait) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(5);
  }
}

QSize CMainFrame::NonClientSize() const {
  if (!isVisible()) return {0, 0};
  return frameGeometry().size() - geometry().size();
}

// A window without a frame is placed by its client area, which is all of it: placed by its
// frame, the toolkit would still offset it by the frame that the window manager drew around it
// before it lost its border.
void CMainFrame::SetFrameRect(const QRect& r) {
  moveSize_->setSuppressed(true);
  const ToolkitWindowFlags flags = ToToolkitFlags(style_, exStyle_);
  const QSize client = (r.size() - (flags.frameless ? QSize(0, 0) : NonClientSize())).expandedTo(QSize(1, 1));
  if (flags.resizable) {
    setMinimumSize(1, 1);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(client);
  } else {
    setFixedSize(client);
  }
  if (flags.frameless) {
    setGeometry(QRect(r.topLeft(), client));
  } else {
    move(r.topLeft());
  }
  moveSize_->setSuppressed(false);
}

void CMainFrame::ApplySizeAndPos(const std::filesystem::path& moviePath) {
  SizeInputs in;
  const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (s != nullptr) {
    in.screenWidth = s->geometry().width();
    in.screenHeight = s->geometry().height();
  }
  if (!moviePath.empty() && FileExists(moviePath.native())) GetMovieInfoOfPath(moviePath, in.movieWidth, in.movieHeight);
  const QSize nc = NonClientSize();
  in.nonClientWidth = nc.width();
  in.nonClientHeight = nc.height();
  in.current = frameGeometry();
  const std::uint32_t windowSize = app_.settings.sizeAndPos.windowSize;
  const QRect r = ComputeWindowRect(app_.settings.sizeAndPos, in);
  switch (ShowKindOf(windowSize)) {
    case ShowKind::MoveAndShow:
    case ShowKind::FullScreen:
      SetFrameRect(r);
      show();
      break;
    case ShowKind::Maximize:
      SetFrameRect(r);
      showMaximized();
      break;
    case ShowKind::ShowOnly:
      show();
      break;
  }
}

void CMainFrame::ApplyWindowShape() {
  const AppearanceSettings& a = app_.settings.appearance;
  if (a.windowShape != 2) {
    win::SetWindowShape(*this, std::nullopt);
  } else {
    // The mask's name is text of the settings (ANSI); its file was written under the name's letters.
    const std::filesystem::path path = GetTempFolder() + PathOfText(texto::ansiToUtf16(a.maskName) + u".msk").native();
    std::ifstream in(path, std::ios::binary);
    if (in) {
      const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      if (const auto rects = win::ParseMaskFile(bytes); rects && player_) {
        const auto t = win::MaskTransform(player_->GetScaleMode(), player_->MovieWidth(), player_->MovieHeight(),
                                          width(), height(), 0, 0);
        win::SetWindowShape(*this, win::BuildRegion(*rects, t, size()));
      }
    }
  }
  if (player_) {
    win::MessageLoop::instance().send(player_->Handle(), kSetWindowlessMessage,
                                      a.windowShape == 1 || a.windowShape == 3 ? 1 : 0);
  }
}

void CMainFrame::ApplyTopmost(std::uint32_t flags, bool showIt) {
  if (flags & 0x10) showMinimized();
  const bool topmost = (flags & 0x100) != 0;
  if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != topmost) {
    const bool visible = isVisible();
    const bool minimized = isMinimized();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible) minimized ? showMinimized() : show();
  }
  if (showIt) show();
}

void CMainFrame::ApplyHelpFile() {
  const MiscellaneousSettings& m = app_.settings.miscellaneous;
  if (m.flags & 0x1000) app_.helpFile = m.helpFile;
  win::MessageLoop::instance().send(handle_, kSetBackgroundMessage, 0, m.flags);
}

void CMainFrame::OnDisplayChanged(QSize size, bool switched) {
  QPointer<QScreen> target = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (target == nullptr) return;
  // The toolkit learns of the new screen from the display server a moment later.
  QElapsedTimer waited;
  waited.start();
  while (target != nullptr && target->geometry().size() != size && waited.elapsed() < kScreenChangeWait) {
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (target == nullptr) return;
  if (switched) {
    if (!beforeDisplaySwitch_) beforeDisplaySwitch_ = frameGeometry();
    SetFrameRect(target->geometry());
    raise();
  } else if (beforeDisplaySwitch_) {
    SetFrameRect(*beforeDisplaySwitch_);
    beforeDisplaySwitch_.reset();
  }
}

float CMainFrame::GetClientAspect() const { return height() > 0 ? float(width()) / float(height()) : 0.0f; }

void CMainFrame::OnSetScaleMode(std::uint32_t scaleMode) {
  if (const auto mode = PlayerScaleMode(scaleMode); mode && player_) player_->SetScaleMode(*mode);
}

void CMainFrame::OnSetBackgroundColor(std::uint32_t flags) {
  if ((flags & 0x1) && player_) player_->SetBackgroundColor(BgrToRgb(app_.settings.miscellaneous.background));
}

// The aspect is kept on the client area, which is what the frame's width and height minus its
// borders give.
void CMainFrame::OnExitSizeMove() {
  userSizing_ = false;
  const QRect now = geometry();
  if (app_.settings.sizeAndPos.bKeepRatio == 0 || app_.clientAspect == 0.0f) return;
  const QRect kept = KeepRatioRect(sizeMoveStart_, now, 0, 0, app_.clientAspect);
  if (kept.size() != now.size()) SetFrameRect(QRect(frameGeometry().topLeft(), kept.size() + NonClientSize()));
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!userSizing_) stableClient_ = geometry();
  if (player_ && player_->Window() != nullptr) player_->Window()->setGeometry(rect());
}

void CMainFrame::OnFSCommand(const std::u16string& command, const std::u16string& args) {
  const std::string c = texto::utf16ToAnsi(command);
  dispatcher_.OnFSCommand(c.c_str(), std::u16string_view(args));
}

// From the first request the viewer ends in time, whatever runs; the window goes at once. During
// a dispatch (a command, a script call, a menu or dialog of the window) the close itself waits
// for the outermost one to return, which it does promptly: its boxes and menus are dismissed and
// its script stops at its next step. The close is not posted again meanwhile, which would keep
// the loop of a box busy.
void CMainFrame::OnClose() {
  if (closed_) return;
  AskExit();
  hide();
  if (dispatcher_.Depth() >= 1) {
    app_.DismissModals();
    dispatcher_.DeferClose();
    return;
  }
  dispatcher_.SetQuitPending(false);
  dispatcher_.OnFSCommand("Tarpo_Quit", "");
  script::CloseTraceFile();
  app_.Tray().Remove();
  player_.reset();
  closed_ = true;
  app_.FrameClosed();
}

void CMainFrame::CloseAfterDispatch() { win::MessageLoop::instance().post(handle_, win::WM_CLOSE); }

void CMainFrame::closeEvent(QCloseEvent* event) {
  event->ignore();
  OnClose();
}

// During a dispatch (a box of a command open) the player cannot go under the command: the end of
// the session then closes as a signal does, the boxes dismissed and the window closed once the
// command has returned.
void CMainFrame::OnEndSession(bool ending) {
  if (!ending) return;
  AskExit();
  if (dispatcher_.Depth() >= 1) {
    app_.endOfSession = true;
    app_.RequestClose();
    return;
  }
  app_.Tray().Remove();
  player_.reset();
  dispatcher_.OnFSCommand("Tarpo_Quit", "");
  script::CloseTraceFile();
  app_.endOfSession = true;
}

void CMainFrame::OnSysCommand(std::uint32_t id) {
  if (IsPlayerCommand(id)) {
    if (player_) player_->OnCommand(id);
  } else if (id == cmd::Help) {
    app_.WinHelp();
  }
  if (!FilterScreenSaverCommand(app_.settings.interaction.flags, id)) return;
  QWindow* w = windowHandle();
  switch (id & 0xFFF0) {
    case win::SC_MOVE:
      if (w != nullptr) w->startSystemMove();
      break;
    case win::SC_SIZE:
      if (w != nullptr) w->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
      break;
    case win::SC_MINIMIZE: showMinimized(); break;
    case win::SC_MAXIMIZE: showMaximized(); break;
    case win::SC_RESTORE: showNormal(); break;
    case win::SC_CLOSE: win::MessageLoop::instance().post(handle_, win::WM_CLOSE); break;
    default: break;
  }
}

void CMainFrame::OnFileOpen() {
  if (!noMovie_ || !app_.Env().openDialog) return;
  std::optional<QString> location;
  {
    const CommandDispatcher::CallScope dialog(dispatcher_);  // a close meanwhile waits for it
    location = app_.Env().openDialog(this);
  }
  if (!location || location->isEmpty()) return;
  const std::filesystem::path path = PathOfText(location->toStdU16String());
  PlayMovie(path);
  ApplySizeAndPos(path);
  app_.clientAspect = GetClientAspect();
}

QString CMainFrame::DisplayTitle() const {
  const QString caption = FromAnsi(app_.settings.appearance.caption);
  if (!caption.isEmpty()) return caption;
  const auto& name = app_.settings.product[0];
  return name && !name->empty() ? FromAnsi(*name) : QString(kApplicationTitle);
}

// The Help entry stays greyed while the settings name no help file.
bool CMainFrame::HelpAvailable() const {
  return (app_.settings.miscellaneous.flags & 0x1000) != 0 && !app_.helpFile.empty();
}

FrameState CMainFrame::State() const { return {isMaximized(), isMinimized(), !isVisible()}; }

void CMainFrame::ToggleMainWindow() {
  if (!isVisible()) {
    // A window hidden from the minimised state comes back as the user left it before.
    isMinimized() ? showNormal() : show();
  } else if (!isMinimized()) {
    showMinimized();
    hide();
  } else {
    showNormal();
  }
}

void CMainFrame::OnTrayNotify(std::uint32_t id, std::uint32_t mouseMessage) {
  if (id == kTrayIconId) ShowTrayMenu(mouseMessage);
}

void CMainFrame::ShowTrayMenu(std::uint32_t mouseMessage) {
  CTrayIcon& tray = app_.Tray();
  if (!tray.UseDefaultMenu()) {
    tray.FireTrayEvent(TrayEventSlot(mouseMessage));
    return;
  }
  if (mouseMessage == win::WM_LBUTTONDBLCLK) {
    ToggleMainWindow();
    return;
  }
  if (mouseMessage != win::WM_RBUTTONUP) return;
  win::Menu menu = TrayMenu(State(), DisplayTitle(), app_.settings.behaviour.extendContextMenu);
  menu.enable(cmd::Help, HelpAvailable());
  if (player_) player_->OnInitMenuPopup(menu);
  const std::uint32_t chosen = TrackMenu(menu, QCursor::pos());
  if (chosen == cmd::Close) {
    OnClose();
  } else if (IsPlayerCommand(chosen)) {
    if (player_) player_->OnCommand(chosen);
  } else if (chosen == cmd::ToggleWindow) {
    ToggleMainWindow();
  } else if (chosen != 0) {
    OnSysCommand(chosen);
  }
}

// The menu's own loop counts as a dispatch: a close asked for while it is shown (a signal)
// waits until it has returned.
std::uint32_t CMainFrame::TrackMenu(const win::Menu& menu, QPoint at) {
  const CommandDispatcher::CallScope shown(dispatcher_);
  return win::TrackPopupMenu(menu, at, this);
}

void CMainFrame::ShowSystemMenuPopup(QPoint at) {
  win::Menu menu = systemMenu_;
  UpdateSystemMenuStates(menu, app_.settings.appearance, State());
  menu.enable(cmd::Help, HelpAvailable());
  if (player_) player_->OnInitMenuPopup(menu);
  const SystemMenuScope unskinned;
  const std::uint32_t chosen = TrackMenu(menu, at);
  if (chosen == 0) return;
  if (IsPlayerCommand(chosen)) {
    if (player_) player_->OnCommand(chosen);
  } else {
    OnSysCommand(chosen);
  }
}

bool CMainFrame::FilterPlayerInput(QEvent& event) {
  const InteractionSettings& interaction = app_.settings.interaction;
  if (event.type() == QEvent::FocusOut) {
    // A menu, a box or a placed control now takes the keys: their releases are not the player's.
    keys_.down.clear();
    return true;
  }
  if (event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease) {
    auto& key = static_cast<QKeyEvent&>(event);
    const bool press = event.type() == QEvent::KeyPress;
    if (press && key.key() == Qt::Key_O && key.modifiers() == Qt::ControlModifier) {
      win::MessageLoop::instance().post(handle_, win::WM_COMMAND, kFileOpenCommand);
      return false;
    }
    if (!press && key.isAutoRepeat()) return !(interaction.keyPress & 0x10);
    const bool alt = key.modifiers() & Qt::AltModifier;
    const std::uint32_t message = press ? (alt ? win::WM_SYSKEYDOWN : win::WM_KEYDOWN) : (alt ? win::WM_SYSKEYUP : win::WM_KEYUP);
    const KeyResult r = HandleWindowKeys(keys_, interaction, message, VirtualKeyOf(key.key()),
                                         ModifierBits(key.modifiers()), press && win::KeyRepeat::instance().IsRepeat(key));
    if (r.close) win::MessageLoop::instance().post(handle_, win::WM_CLOSE);
    return r.passOn;
  }
  auto& mouse = static_cast<QMouseEvent&>(event);
  const std::uint32_t message = MouseMessage(mouse);
  if (message == 0) return true;
  const QPoint global = mouse.globalPosition().toPoint();
  const MouseResult r = HandleWindowMouse(drag_, interaction, message, (mouse.buttons() & Qt::LeftButton) != 0,
                                          false, global, frameGeometry());
  if (r.moveWindowTo) move(*r.moveWindowTo);
  if (r.action == MouseAction::ShowSystemMenu) {
    ShowSystemMenuPopup(global);
    return false;
  }
  return r.action == MouseAction::PassOn;
}

void CMainFrame::Fullscreen(std::optional<bool> on) {
  AppearanceSettings& a = app_.settings.appearance;
  if (on) {
    app_.settings.sizeAndPos.windowSize = *on ? 1 : 0;
    a.borderStyle = *on ? 0x1 : 0x100;
    a.windowShape = 0;
  }
  ApplyWindowStyle();
  ApplySizeAndPos(player_ ? player_->MoviePath() : std::filesystem::path());
  ApplyWindowShape();
}

void CMainFrame::QueueAsyncScript(const std::string& name) {
  asyncScripts_.push_back(name);
  win::MessageLoop::instance().requestIdle();
}

// The program is a path (the file system's bytes): one written with a folder is taken from the
// catalogue folder when relative, a bare name from beside the program or else from PATH.
void CMainFrame::Exec(const std::u16string& commandLine) {
  QStringList parts = QProcess::splitCommand(QString::fromStdU16String(commandLine));
  if (parts.isEmpty()) return;
  const QString program = parts.takeFirst();
  const std::filesystem::path written = PathOfLocation(program.toStdU16String());
  const std::filesystem::path& exeFolder = app_.Env().exeFolder;
  const auto runnable = [](const std::filesystem::path& p) {
    std::error_code error;
    return std::filesystem::is_regular_file(p, error) && access(p.c_str(), X_OK) == 0;
  };
  std::filesystem::path resolved;
  if (written.native().find('/') != std::string::npos) {
    resolved = written.is_relative() ? exeFolder / written : written;
  } else if (runnable(exeFolder / written)) {
    resolved = exeFolder / written;
  } else if (const QString found = QStandardPaths::findExecutable(program); !found.isEmpty()) {
    resolved = PathOfText(found.toStdU16String());
  }
  if (resolved.empty() || !runnable(resolved) ||
      !app_.Env().shell->iniciar(QString::fromStdU16String(TextOfPath(resolved)), parts, QString())) {
    app_.Env().dialogs->mensaje(this, ViewerText("The program could not be started: %1").arg(program), DisplayTitle(), ui::Botones::Ok,
                                ui::Icono::Critico);
  }
}

std::intptr_t CMainFrame::windowProc(const win::Message& m) {
  switch (m.id) {
    case win::WM_CLOSE:
    case kQuitRequestMessage: OnClose(); break;
    case win::WM_SYSCOMMAND: OnSysCommand(std::uint32_t(m.wParam)); break;
    case win::WM_COMMAND:
      if ((m.wParam & 0xFFFF) == kFileOpenCommand) OnFileOpen();
      break;
    case kApplyShapeMessage: ApplyWindowShape(); break;
    case kSetScaleModeMessage: OnSetScaleMode(std::uint32_t(m.lParam)); break;
    case kSetBackgroundMessage: OnSetBackgroundColor(std::uint32_t(m.lParam)); break;
    case kTrayMessage: OnTrayNotify(std::uint32_t(m.wParam), std::uint32_t(m.lParam)); break;
    default: break;
  }
  return 0;
}

}  // namespace catalogo
