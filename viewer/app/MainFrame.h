#pragma once
// The viewer's one top-level window: it hosts the player window over its whole client area,
// answers the movie's commands, and gives itself the look and behaviour the settings describe
// (styles, size and position, shape, system menu, mouse and keys, the ways to quit).
#include <QRect>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/win/MessageLoop.h"
#include "platform/win/MoveSizeWatcher.h"
#include "platform/win/SystemMenu.h"
#include "viewer/app/CommandDispatcher.h"
#include "viewer/app/PlayerWindow.h"
#include "viewer/app/ScriptRuntime.h"
#include "viewer/app/WindowRules.h"

namespace catalogo {

class CProjectorApp;

inline constexpr std::uint32_t kQuitRequestMessage = 0x8000 + 100;
inline constexpr std::uint32_t kApplyShapeMessage = 0x8000 + 10;
inline constexpr std::uint32_t kSetScaleModeMessage = 0x8000 + 2001;
inline constexpr std::uint32_t kSetBackgroundMessage = 0x8000 + 2002;
inline constexpr std::uint32_t kFileOpenCommand = 0xE101;
inline constexpr int kScreenChangeWait = 3000;  // milliseconds
inline constexpr int kShowWait = 1000;          // milliseconds

class CMainFrame final : public QWidget, public win::MessageTarget, public CommandHost {
 public:
  explicit CMainFrame(CProjectorApp& app);
  ~CMainFrame() override;

  // Creates the player (the chosen player library); false when it cannot be made, after
  // INITIALIZE has run and, unless it returned false, the failure has been shown.
  bool OnCreate();

  win::Handle Handle() const { return handle_; }
  CShockwaveFlash* Player() const { return player_.get(); }
  ScriptRuntime& Runtime() { return runtime_; }
  CommandDispatcher& Dispatcher() { return dispatcher_; }
  win::Menu& SystemMenu() { return systemMenu_; }
  win::MoveSizeWatcher& MoveSize() { return *moveSize_; }
  const std::deque<std::string>& AsyncScripts() const { return asyncScripts_; }
  std::optional<std::string> TakeAsyncScript();
  void SetNoMovie(bool noMovie) { noMovie_ = noMovie; }
  bool IsClosed() const { return closed_; }

  void PlayMovie(const std::filesystem::path& path);
  void ApplyWindowStyle();
  void ApplySizeAndPos(const std::filesystem::path& moviePath);
  void ApplyWindowShape();
  void ApplyTopmost(std::uint32_t behaviourFlags, bool show);
  void ApplyHelpFile();
  float GetClientAspect() const;
  // After the display switched to a mode (switched) or back to the user's: waits until the
  // window's screen has the new size (at most kScreenChangeWait); on a switch the window covers
  // that screen, as a full-screen display mode does, and back on the user's mode it takes the
  // place it had before.
  void OnDisplayChanged(QSize size, bool switched);

  // The movie's command event.
  void OnFSCommand(const std::u16string& command, const std::u16string& args);
  void OnClose();
  void OnEndSession(bool ending);
  void OnSysCommand(std::uint32_t id);
  void OnFileOpen();
  void OnTrayNotify(std::uint32_t id, std::uint32_t mouseMessage);
  void ShowTrayMenu(std::uint32_t mouseMessage);
  void ToggleMainWindow();
  FrameState State() const;
  // The Appearance caption, or the product's name when it is empty (tray texts, reports).
  QString DisplayTitle() const;

  // CommandHost
  void CloseRequested() override { OnClose(); }
  void CloseAfterDispatch() override;
  void Fullscreen(std::optional<bool> on) override;
  void QueueAsyncScript(const std::string& name) override;
  void Exec(const std::u16string& commandLine) override;

  std::intptr_t windowProc(const win::Message& message) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool FilterPlayerInput(QEvent& event);
  void WatchExitRequests();
  bool EscapeCloses() const;
  void ShowSystemMenuPopup(QPoint at);
  std::uint32_t TrackMenu(const win::Menu& menu, QPoint at);
  bool HelpAvailable() const;
  void OnSetScaleMode(std::uint32_t scaleMode);
  void OnSetBackgroundColor(std::uint32_t flags);
  void OnExitSizeMove();
  void SetFrameRect(const QRect& rect);
  void AwaitShowing();
  QSize NonClientSize() const;

  CProjectorApp& app_;
  std::unique_ptr<CShockwaveFlash> player_;
  ScriptRuntime runtime_;
  CommandDispatcher dispatcher_;
  std::deque<std::string> asyncScripts_;
  bool noMovie_ = false;
  bool closed_ = false;
  win::Menu systemMenu_;
  win::Handle handle_ = 0;
  DragState drag_;
  KeyState keys_;
  win::MoveSizeWatcher* moveSize_ = nullptr;
  QRect sizeMoveStart_;  // client area when the user's move or resize began
  QRect stableClient_;   // client area outside user moves and resizes
  bool userSizing_ = false;
  std::optional<QRect> beforeDisplaySwitch_;
  std::uint32_t style_ = 0, exStyle_ = 0;
  // Last, so that they go first: they read the members above.
  std::unique_ptr<QObject> closeBox_;
  std::unique_ptr<QObject> windowEvents_;
};

}  // namespace catalogo
