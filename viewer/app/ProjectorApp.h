#pragma once
// The viewer's application: start-up turns the program's own resources into a running viewer
// (identity, temporary folder, settings, region and movie lists, the main window with its
// player, the INITIALIZE script, the window's appearance); exit undoes every change start-up
// made to the machine, on every path.
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/settings/Ajustes.h"
#include "viewer/app/OpenDialog.h"
#include "viewer/app/SpeakerMute.h"
#include "viewer/app/TrayIcon.h"
#include "viewer/controls/PlayerChoice.h"
#include "viewer/formats/Identity.h"
#include "viewer/formats/MovieList.h"
#include "viewer/formats/ProjectorSettings.h"
#include "viewer/formats/ResourceStore.h"

namespace shell {
class Shell;
}
namespace ui {
class Dialogos;
}

namespace catalogo {

class CMainFrame;
class HostBridge;
class ModalDismisser;

inline constexpr const char* kInvalidDataText = "Invalid application data";
inline constexpr const char* kPlayerFailedText = "Failed to load the Macromedia Flash Player!";
inline constexpr const char* kNoTempFolderText = "The viewer could not make its temporary folder:";

// Everything the viewer takes from outside, so that tests can give their own.
struct ViewerEnvironment {
  const ResourceStore* resources = nullptr;
  std::function<std::unique_ptr<settings::Store>(const AppIdentity&)> openStore;
  ui::Dialogos* dialogs = nullptr;
  shell::Shell* shell = nullptr;
  Mixer* mixer = nullptr;
  LibraryProbe* probe = nullptr;
  std::function<std::unique_ptr<TrayArea>()> makeTrayArea;
  OpenDialogRunner openDialog;
  // Whether the desktop has a program for the file's type (its associations when not given).
  std::function<bool(const QString& file)> hasProgramFor;
  std::filesystem::path exeFolder;  // with its trailing separator
};

// What the Application script object answers at start-up and hears of (set by that object;
// empty until then).
struct ApplicationEvents {
  std::function<std::optional<std::filesystem::path>()> onGetFlashPlayer;
  std::function<std::filesystem::path()> onGetMovie;
  std::function<void()> onMovieLoaded;
};
ApplicationEvents& AppEvents();

enum class StartResult { Running, Declined, Failed };

class CProjectorApp {
 public:
  explicit CProjectorApp(ViewerEnvironment environment);
  ~CProjectorApp();

  // True to enter the message loop.
  bool InitInstance();
  // Undoes start-up; the exit status.
  int ExitInstance();
  // One queued asynchronous script per pass; true while more are queued.
  bool OnIdle(int idleCount);
  // Start-up, the loop and exit; the process's exit status.
  int Run();
  // How start-up ended (Declined: INITIALIZE returned false).
  StartResult LastStart() const { return start_; }

  void WinHelp();
  // Closes the main window as a user would (signals): the menus and boxes it shows are
  // dismissed first, and so are those shown until it has closed.
  void RequestClose();
  // Dismisses, as Esc would, the menus and boxes the viewer shows now and those it shows until
  // it has closed (the commands waiting for them return).
  void DismissModals();

  // State shared with the main window.
  const ViewerEnvironment& Env() const { return env_; }
  ProjectorSettings settings;
  MovieListRecord movies;
  RegionNameList regions;
  AppIdentity identity;
  std::unique_ptr<settings::Store> store;
  std::size_t systemMenuBaseCount = 0;
  float clientAspect = 0.0f;
  bool endOfSession = false;
  std::uint32_t interactionChanges = 0;
  SpeakerMuteRecord mute;
  bool muteChanged = false;
  std::string helpFile;
  std::unique_ptr<PlayerModule> carriedPlayer;
  CTrayIcon& Tray() { return *tray_; }
  CMainFrame* MainFrame() const { return frame_.get(); }

  // Called by the main window when it has closed.
  void FrameClosed();

 private:
  bool StartUp();
  void ShowError(const QString& text);
  void DestroyFrame();

  ViewerEnvironment env_;
  std::unique_ptr<CTrayIcon> tray_;
  std::unique_ptr<HostBridge> host_;  // the script objects' view of this viewer
  std::unique_ptr<QWidget> owner_;
  std::unique_ptr<CMainFrame> frame_;
  std::unique_ptr<ModalDismisser> dismisser_;  // once a close was requested
  StartResult start_ = StartResult::Failed;
  bool exited_ = false;
};

// Applies the Interaction flags that this platform honours (the cursor); the bit set of the
// system-wide switches changed, always empty here.
std::uint32_t ApplyInteractionSwitches(QWidget& frame, std::uint32_t flags);
void RestoreInteractionSwitches(std::uint32_t changes);

}  // namespace catalogo
