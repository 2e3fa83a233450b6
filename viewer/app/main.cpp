// catalogo: the viewer of a generated catalogue. Starts from its own resources, plays the
// catalogue movie beside it and answers the movie's commands with its compiled scripts.
#include <QApplication>
#include <QSocketNotifier>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/shell/Shell.h"
#include "platform/ui/Dialogos.h"
#include "platform/ui/Traduccion.h"
#include "viewer/app/ExitWatchdog.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/controls/ViewerTexts.h"
#include "viewer/controls/reader/Reader.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/objects/ConfigObjects.h"
#include "viewer/objects/HostAutomation.h"
#include "viewer/stored/StoredSettings.h"

namespace {

int signalPipe[2] = {-1, -1};

// SIGTERM, SIGINT and SIGHUP close the viewer as its window's close would, so that what it
// changed on the machine is put back; the exit watchdog receives them from the very start and
// ends the process in time whatever the window's thread is doing. One that arrives during
// start-up is answered by the window once the message loop runs.
void CatchSignals() {
  // Never full for the watchdog: a storm of signals must not hold it in a write.
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  catalogo::StartExitWatchdog([] {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
  });
}

void CloseOnSignals(catalogo::CProjectorApp& app, QObject& parent) {
  if (signalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &parent);
  QObject::connect(notifier, &QSocketNotifier::activated, &parent, [&app] {
    char bytes[256];
    while (read(signalPipe[0], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
    }
    app.RequestClose();
  });
}

// With CATALOGO_FIRST_FRAME_NOTICE set, the viewer writes one line to standard output when
// its main window first paints (the start-up benchmark waits for it).
class FirstFrameNotice final : public QObject {
 public:
  explicit FirstFrameNotice(catalogo::CProjectorApp& app) : app_(app) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* frame = app_.MainFrame();
    if (event->type() == QEvent::Paint && frame != nullptr && frame->isVisible() &&
        (watched == frame || frame->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
      std::fputs("first frame\n", stdout);
      std::fflush(stdout);
      QCoreApplication::instance()->removeEventFilter(this);
    }
    return false;
  }

 private:
  catalogo::CProjectorApp& app_;
};

// The viewer's run, within the application object: everything of its own is made and gone here.
int RunViewer(QApplication& application) {
  // The toolkit's own words (the window's menu, a box's buttons) and the viewer's own texts in
  // the user's language.
  ui::traducirToolkitAlSistema();
  catalogo::TranslateViewerToTheSystem();
  // The reader's threads end, or are left for good in a call to the medium, before the
  // application object and the process's static objects go (see Reader.h).
  catalogo::Reader reader;
  catalogo::InstallHostAutomation();
  QApplication::setQuitOnLastWindowClosed(false);
  std::string exeFolder;
  try {
    exeFolder = catalogo::GetExeFolder();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalogo: %s\n", e.what());
    return 1;
  }
  ui::DialogosQt dialogs;
  shell::ShellEscritorio shell;
  auto mixer = catalogo::OpenSystemMixer();
  catalogo::SystemLibraryProbe probe;
  catalogo::ViewerEnvironment env;
  env.resources = &catalogo::ProgramResources();
  env.openStore = [](const catalogo::AppIdentity& identity) { return catalogo::OpenIdentityStore(identity); };
  env.dialogs = &dialogs;
  env.shell = &shell;
  env.mixer = mixer.get();
  env.probe = &probe;
  env.openDialog = catalogo::ModalOpenDialog(dialogs);
  env.exeFolder = exeFolder;
  catalogo::InstallConfigurationObjects();
  catalogo::CProjectorApp app(std::move(env));
  QObject signalOwner;
  CloseOnSignals(app, signalOwner);
  FirstFrameNotice notice(app);
  if (std::getenv("CATALOGO_FIRST_FRAME_NOTICE") != nullptr) application.installEventFilter(&notice);
  QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, [&app] {
    if (auto* frame = app.MainFrame()) frame->OnEndSession(true);
  });
  return app.Run();
}

}  // namespace

int main(int argc, char** argv) {
  CatchSignals();
  catalogo::PrepareHostAutomation();
  QApplication application(argc, argv);
  const int status = RunViewer(application);
  // Only the toolkit's and the libraries' own teardown is left.
  catalogo::ClearedUp(status);
  return status;
}
