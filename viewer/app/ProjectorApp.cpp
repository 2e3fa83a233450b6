#include "viewer/app/ProjectorApp.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "platform/ui/Dialogos.h"
#include "platform/win/MessageLoop.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/app/Host.h"
#include "viewer/app/HostBridge.h"
#include "viewer/app/MachineChanges.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/MenuSkin.h"
#include "viewer/formats/Attachments.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/QtPathText.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/stored/StoredSettings.h"

namespace catalogo {

ApplicationEvents& AppEvents() {
  static ApplicationEvents events;
  return events;
}

std::uint32_t ApplyInteractionSwitches(QWidget& frame, std::uint32_t flags) {
  if (flags & 0x10) {
    frame.setCursor(Qt::BlankCursor);
  } else {
    frame.unsetCursor();
  }
  // The system-wide switches (0x1 task switching, 0x100 screen saver) have no effect here.
  return 0;
}

void RestoreInteractionSwitches(std::uint32_t) {}

namespace {

bool IsModalWindow(const QWidget& w) { return w.isWindow() && (w.isModal() || w.windowType() == Qt::Popup); }

void Dismiss(QWidget& w) {
  if (!w.isVisible()) return;
  if (auto* dialog = qobject_cast<QDialog*>(&w)) {
    dialog->reject();
  } else {
    w.close();
  }
}

}  // namespace

// Dismisses, as Esc would, what the viewer shows in a loop of its own (a menu, a message box,
// the password prompt, the Open dialog): those open now, and those shown later while it lives.
class ModalDismisser final : public QObject {
 public:
  ModalDismisser() {
    QCoreApplication::instance()->installEventFilter(this);
    for (int i = 0; i < 16 && QApplication::activePopupWidget() != nullptr; ++i) {
      QApplication::activePopupWidget()->close();
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (IsModalWindow(*w)) Dismiss(*w);
    }
  }
  ~ModalDismisser() override {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (IsModalWindow(*w)) QTimer::singleShot(0, w, [w] { Dismiss(*w); });
    }
    return false;
  }
};

CProjectorApp::CProjectorApp(ViewerEnvironment environment) : env_(std::move(environment)) {
  StopExtractionsWhen(&ExitAsked());
  tray_ = std::make_unique<CTrayIcon>(env_.makeTrayArea ? env_.makeTrayArea() : MakeQtTrayArea());
  ScriptRuntime::InstallEngineClasses();
  host_ = std::make_unique<HostBridge>(*this);
  static const bool teardownAdded = [] {
    // The tray's script handlers belong to the runtime that set them.
    ScriptRuntime::AddRuntimeTeardown([] {
      if (CProjectorApp* app = GetApp()) app->Tray().SetEventSink({});
    });
    return true;
  }();
  (void)teardownAdded;
}

CProjectorApp::~CProjectorApp() {
  if (!exited_) ExitInstance();
  host_.reset();
}

void CProjectorApp::ShowError(const QString& text) {
  env_.dialogs->mensaje(nullptr, text, kApplicationTitle, ui::Botones::Ok, ui::Icono::Critico);
}

bool CProjectorApp::InitInstance() {
  SetApp(this);
  InstallMenuSkinHook();
  start_ = StartResult::Failed;
  const bool ok = StartUp();
  if (ok) start_ = StartResult::Running;
  return ok;
}

bool CProjectorApp::StartUp() {
  const ResourceStore& resources = *env_.resources;
  const auto id = LoadAppIdentity(resources);
  if (!id) {
    ShowError(kInvalidDataText);
    return false;
  }
  identity = *id;
  store = env_.openStore(identity);
  // What a killed viewer left muted is put back as the folders it left are swept.
  SetRecordedPutBack(MachineChange::SpeakersMute,
                     [mixer = std::shared_ptr<Mixer>(env_.mixer->Another())](std::string_view record) {
                       if (mixer) PutBackLeftMute(*mixer, record);
                       return true;
                     });
  // No window exists yet to report through, and the customer would see nothing at all: the
  // reason is told in a box of its own.
  try {
    CreateTempFolder();
    WatchTempFolder(GetTempFolder());
  } catch (const CMavrelBaseException& e) {
    ShowError(QString("%1\n%2").arg(kNoTempFolderText, QString::fromLocal8Bit(e.what())));
    return false;
  }
  settings = ProjectorSettings{};
  ClearMovieListRecord(movies);
  // The settings, stamp, region and movie-list resources are required: a viewer without one
  // ends here with a message instead of running half-made.
  try {
    ChooseSettings(resources, *store, settings);
    LoadRegionList(resources, regions);
    if (movies.list.GetCount() == 0) {
      ClearMovieListRecord(movies);
      if (auto list = LoadResourceUnpacked(resources, "ML", "REELBOX")) ReadMovieList(movies, *list, env_.exeFolder);
    }
  } catch (const CMavrelBaseException& e) {
    ShowError(QString("%1:\n%2").arg(kInvalidDataText, QString::fromStdString(e.what())));
    return false;
  }
  owner_ = std::make_unique<QWidget>();
  frame_ = std::make_unique<CMainFrame>(*this);
  WatchWindow(*frame_);
  SetExceptionReporter([this](const std::string& text) {
    const QString title = frame_ ? frame_->DisplayTitle() : QString(kApplicationTitle);
    env_.dialogs->mensaje(frame_.get(), QString::fromStdString(text), title, ui::Botones::Ok, ui::Icono::Critico);
  });
  SetMessageReporter([this](const std::string& text) {
    env_.dialogs->mensaje(frame_.get(), QString::fromStdString(text), kApplicationTitle, ui::Botones::Ok,
                          ui::Icono::Ninguno);
  });
  if (!frame_->OnCreate()) return false;
  frame_->SetNoMovie(movies.list.GetCount() == 0);
  if (!frame_->Dispatcher().RunInitializeScript()) {
    start_ = StartResult::Declined;
    return false;
  }
  muteChanged = SetSpeakerMute(*env_.mixer, mute, true, (settings.miscellaneous.flags & 0x100) != 0);
  if (muteChanged) KeepPutBack(MachineChange::SpeakersMute, SpeakerMutePutBack(*env_.mixer, mute), RecordOf(mute));
  BuildSystemMenu(frame_->SystemMenu(), settings.behaviour.extendContextMenu, systemMenuBaseCount);
  interactionChanges = ApplyInteractionSwitches(*frame_, settings.interaction.flags);
  if (settings.behaviour.flags & 0x1000) {
    tray_->SetTip(frame_->DisplayTitle());
    tray_->SetIcon(ViewerIcon(settings.behaviour.flags & 0x2 ? 128 : 198));
    tray_->Area().onMouse = [this](std::uint32_t message) {
      if (frame_) win::MessageLoop::instance().post(frame_->Handle(), kTrayMessage, kTrayIconId, message);
    };
    tray_->Add();
  }
  if (movies.list.GetCount() > 0) {
    const std::filesystem::path movie = GetStartMovie(movies, AppEvents().onGetMovie);
    frame_->PlayMovie(movie);
    frame_->ApplyWindowStyle();
    frame_->ApplySizeAndPos(movie);
    if (settings.appearance.windowShape == 2) frame_->ApplyWindowShape();
  } else {
    frame_->ApplyWindowStyle();
    frame_->show();
  }
  clientAspect = frame_->GetClientAspect();
  frame_->ApplyTopmost(settings.behaviour.flags, false);
  frame_->ApplyHelpFile();
  frame_->update();
  return true;
}

bool CProjectorApp::OnIdle(int) {
  if (frame_ && !frame_->IsClosed()) {
    if (auto name = frame_->TakeAsyncScript()) {
      frame_->Dispatcher().OnFSCommand("Tarpo_Run", *name);
      return frame_ && !frame_->AsyncScripts().empty();
    }
  }
  return false;
}

void CProjectorApp::FrameClosed() { QCoreApplication::exit(0); }

// A signal ends the viewer promptly: the boxes and menus it shows are dismissed, so that the
// commands that showed them return, and the window closes then.
void CProjectorApp::RequestClose() {
  AskExit();
  if (frame_ && !frame_->IsClosed()) {
    DismissModals();
    win::MessageLoop::instance().post(frame_->Handle(), win::WM_CLOSE);
  } else {
    QCoreApplication::exit(0);
  }
}

void CProjectorApp::DismissModals() {
  if (!dismisser_ && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    dismisser_ = std::make_unique<ModalDismisser>();
  }
}

void CProjectorApp::DestroyFrame() {
  if (!frame_) return;
  if (!frame_->IsClosed()) {
    // Start-up ended before the loop: the window goes the way a close takes it.
    frame_->Dispatcher().OnFSCommand("Tarpo_Quit", "");
    tray_->Remove();
  }
  SetExceptionReporter({});
  SetMessageReporter({});
  frame_.reset();
}

int CProjectorApp::ExitInstance() {
  if (exited_) return start_ == StartResult::Failed ? 1 : 0;
  exited_ = true;
  dismisser_.reset();
  DestroyFrame();
  // Windows of released controls that wait for the next turn of the loop go now, while the
  // application still exists.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  RemoveMenuSkinHook();
  tray_->Remove();
  RestoreInteractionSwitches(interactionChanges);
  // The display mode and the speakers' mute, by the rule that every end of the process follows.
  PutBackMachineChanges(std::chrono::steady_clock::now() + kPutBackTime);
  SetRecordedPutBack(MachineChange::SpeakersMute, {});  // its mixer is this viewer's
  muteChanged = false;
  if (movies.list.GetCount() > 0 && (movies.flags & kCarriedFlag)) {
    for (const auto& entry : movies.list) std::remove(entry.path.c_str());
  }
  FreeProductStrings(settings);
  FreeAboutStrings(settings);
  FreeBuildRecordText(settings);
  ClearMovieListRecord(movies);
  regions.reset();
  carriedPlayer.reset();
  DeleteTempFolder();
  if (!endOfSession) owner_.reset();
  if (GetApp() == this) SetApp(nullptr);
  return start_ == StartResult::Failed ? 1 : 0;
}

int CProjectorApp::Run() {
  win::MessageLoop::instance().setIdleHandler([this](int count) { return OnIdle(count); });
  if (InitInstance()) QCoreApplication::exec();
  win::MessageLoop::instance().setIdleHandler({});
  return ExitInstance();
}

void CProjectorApp::WinHelp() {
  if (!(settings.miscellaneous.flags & 0x1000) || helpFile.empty()) return;
  env_.dialogs->ayuda(QTextOfPath(helpFile), 0);
}

}  // namespace catalogo
