/*
 * Presents the viewer to the script objects over one CProjectorApp: construction installs this
 * bridge as the viewer host and sets the Application handlers, which fire script events through
 * the main frame's runtime context, and destruction removes both. Window, player and movie-size
 * queries go through MainWindow, so a missing or closed frame gives 0, null or an empty size.
 * EnterScriptCall and LeaveScriptCall must pair in nested order. OpenDocument resolves and checks
 * a file before handing it to the shell, and shows the user a box naming what stopped it.
 */
#include "viewer/app/HostBridge.h"

#include <QCoreApplication>
#include <QPixmap>

#include "platform/shell/Shell.h"
#include "platform/ui/Dialogos.h"
#include "platform/text/Texto.h"
#include "viewer/app/MainFrame.h"
#include "viewer/app/PictureFile.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/controls/ViewerTexts.h"
#include "viewer/formats/FileAccess.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/QtPathText.h"
#include "viewer/objects/ApplicationObject.h"
#include "viewer/objects/ShellRules.h"

namespace catalogo {
namespace {

std::string ToAnsi(const QString& text) { return texto::utf8ToAnsi(text.toStdString()); }

// Null when there is no frame, when the frame has no engine, or when the engine has no context.
script::EngineContext* RuntimeContext(CProjectorApp& app) {
  CMainFrame* frame = app.MainFrame();
  script::Engine* engine = frame != nullptr ? frame->Runtime().engine() : nullptr;
  return engine != nullptr ? engine->context.get() : nullptr;
}

}  // namespace

HostBridge::HostBridge(CProjectorApp& app) : app_(app) {
  SetViewerHost(this);
  ApplicationEvents& events = AppEvents();
  events.onGetMovie = [this]() -> std::filesystem::path {
    script::EngineContext* ctx = RuntimeContext(app_);
    const auto path = ctx != nullptr ? fireOnGetMovie(*ctx) : std::nullopt;
    // With no context, or no answer from the script, the movie is an empty path.
    return path ? PathOfQLocation(*path) : std::filesystem::path();
  };
  events.onGetFlashPlayer = [this]() -> std::optional<std::filesystem::path> {
    script::EngineContext* ctx = RuntimeContext(app_);
    const auto path = ctx != nullptr ? fireOnGetFlashPlayer(*ctx) : std::nullopt;
    // Unlike the movie's handler, no answer is kept as nullopt rather than an empty path, so the
    // caller can tell an absent choice apart.
    if (!path) return std::nullopt;
    return PathOfQLocation(*path);
  };
  events.onMovieLoaded = [this] {
    script::EngineContext* ctx = RuntimeContext(app_);
    CMainFrame* frame = app_.MainFrame();
    // The event fires only with a context and a live player, and carries the player's current
    // movie.
    if (ctx != nullptr && frame != nullptr && frame->Player() != nullptr) {
      fireOnMovieLoaded(*ctx, QStringView(frame->Player()->GetMovie()).toString());
    }
  };
}

HostBridge::~HostBridge() {
  SetViewerHost(nullptr);
  // The handlers capture this; replacing them keeps later events from calling into a destroyed
  // bridge.
  AppEvents() = ApplicationEvents{};
}

win::Handle HostBridge::MainWindow() {
  CMainFrame* frame = app_.MainFrame();
  return frame != nullptr && !frame->IsClosed() ? frame->Handle() : 0;
}

win::Handle HostBridge::PlayerWindow() {
  // A nonzero MainWindow proves MainFrame is not null before it is dereferenced.
  CShockwaveFlash* player = MainWindow() != 0 ? app_.MainFrame()->Player() : nullptr;
  return player != nullptr ? player->Handle() : 0;
}

IShockwaveFlash* HostBridge::Player() {
  CShockwaveFlash* player = MainWindow() != 0 ? app_.MainFrame()->Player() : nullptr;
  return player != nullptr ? player->Control() : nullptr;
}

QSize HostBridge::MovieSize() {
  CShockwaveFlash* player = MainWindow() != 0 ? app_.MainFrame()->Player() : nullptr;
  return player != nullptr ? QSize(player->MovieWidth(), player->MovieHeight()) : QSize();
}

std::filesystem::path HostBridge::ExeFile() {
  const std::filesystem::path& folder = app_.Env().exeFolder;
  // Without a catalogue folder there is no program path.
  if (folder.empty()) return {};
  // The program's own name, by its bytes (the toolkit cannot name a program whose path is not UTF-8).
  std::error_code error;
  std::filesystem::path name = QCoreApplication::instance() != nullptr
                                   ? std::filesystem::read_symlink("/proc/self/exe", error).filename()
                                   : std::filesystem::path();
  // Used when the link cannot be read or no application object exists.
  if (name.empty()) name = "catalogo";
  return folder / name;
}

QStringList HostBridge::Arguments() {
  // The argument list needs an application instance; without one it is empty.
  return QCoreApplication::instance() != nullptr ? QCoreApplication::arguments() : QStringList();
}

std::vector<std::filesystem::path> HostBridge::MoviePaths() {
  std::vector<std::filesystem::path> paths;
  for (const MovieEntry& entry : app_.movies.list) {
    if (entry.kind == kMovieKind) paths.push_back(entry.path);
  }
  return paths;
}

void HostBridge::SetWindowShape(int mode, const QString& maskName) {
  CMainFrame* frame = app_.MainFrame();
  if (frame == nullptr) return;
  AppearanceSettings& a = app_.settings.appearance;
  // The mode is stored as given; only mode 2 replaces the mask name, so other modes keep the name
  // set before.
  a.windowShape = static_cast<std::uint32_t>(mode);
  if (mode == 2) a.maskName = ToAnsi(maskName);
  // Nothing happens without a frame; otherwise the shape is applied later through the posted
  // message.
  win::MessageLoop::instance().post(frame->Handle(), kApplyShapeMessage);
}

std::optional<QString> HostBridge::ReadProfile(const QString& section, const QString& entry) {
  // Without a profile store, reads give nothing and writes are dropped.
  if (!app_.store) return std::nullopt;
  const auto text = app_.store->readText(section.toStdString(), entry.toStdString());
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

void HostBridge::WriteProfile(const QString& section, const QString& entry, const QString& value) {
  if (app_.store) app_.store->writeText(section.toStdString(), entry.toStdString(), value.toStdString());
}

void HostBridge::RunCompiledScript(const QString& name) {
  if (CMainFrame* frame = app_.MainFrame()) frame->Runtime().RunCompiledScript(ToAnsi(name));
}

bool HostBridge::ProcessMessages() {
  CMainFrame* frame = app_.MainFrame();
  // Pumps both the toolkit's events and the window-message queue, then takes the quit-pending
  // flag: one quit request makes a single call return false and clears the flag, so the next call
  // returns true.
  QCoreApplication::processEvents();
  win::MessageLoop::instance().pump();
  if (frame != nullptr && frame->Dispatcher().IsQuitPending()) {
    frame->Dispatcher().SetQuitPending(false);
    return false;
  }
  return true;
}

void HostBridge::EnterScriptCall() {
  CMainFrame* frame = app_.MainFrame();
  if (frame != nullptr) frame->Dispatcher().EnterCall();
  // The frame is pushed even when null, so each LeaveScriptCall pops exactly one entry and stays
  // paired with its EnterScriptCall.
  entered_.push_back(frame);
}

void HostBridge::LeaveScriptCall() {
  if (entered_.empty()) return;
  CMainFrame* frame = entered_.back();
  entered_.pop_back();
  // The dispatch count is lowered only on the frame that raised it, and only while that frame is
  // still the main frame.
  if (frame != nullptr && frame == app_.MainFrame()) frame->Dispatcher().LeaveCall();
}

bool HostBridge::SetPlayerCursor(const std::optional<std::filesystem::path>& file) {
  QWidget* w = win::MessageLoop::instance().widget(PlayerWindow());
  // Without a player widget nothing changes and the call fails.
  if (w == nullptr) return false;
  if (!file) {
    // No file restores the default cursor.
    w->unsetCursor();
    return true;
  }
  const QPixmap picture = LoadPictureFile(*file);
  // A picture that fails to load leaves the current cursor in place and reports failure.
  if (picture.isNull()) return false;
  w->setCursor(QCursor(picture));
  return true;
}

// What cannot be opened is told to the customer: a missing file, one that a link among the
// catalogue's files leads out of the catalogue folder, a named pipe or device, a file type
// with no program.
bool HostBridge::OpenDocument(const QString& verb, const QString& file, const QString& directory,
                              const QString&) {
  const ViewerEnvironment& env = app_.Env();
  if (env.shell == nullptr) return false;
  const auto pathOf = [&env](const QString& name) {
    return PathOfName(name.toStdU16String(), {env.exeFolder, GetTempFolder()});
  };
  std::filesystem::path path = pathOf(file);
  // A relative path is taken from the folder given, else from the catalogue folder (never from the
  // working directory, which follows a folder renamed under the viewer).
  if (path.is_relative()) path = (directory.isEmpty() ? env.exeFolder : pathOf(directory)) / path;
  // The box names the file by its last component, or by the whole path when that component is
  // empty.
  const std::string name = texto::utf16ToUtf8(TextOfPath(path.filename().empty() ? path : path.filename()));
  const QString text = QTextOfPath(path);
  std::error_code error;
  std::string problem;
  // The checks run in order: whether the file can be opened at all, then that explore needs a
  // folder, then that a regular file needs a program; folders and other non-regular paths skip the
  // program check and go straight to the shell.
  if (const auto p = OpenableFileProblem(path, env.exeFolder)) {
    problem = FileProblemText(*p, name);
  } else if (verb == "explore" && !std::filesystem::is_directory(path, error)) {
    problem = "This is not a folder: " + name;
  } else if (std::filesystem::is_regular_file(path, error) &&
             !(env.hasProgramFor ? env.hasProgramFor(text) : DesktopProgramFor(text).has_value())) {
    problem = "No program on this computer opens files of this type: " + name;
  } else if (env.shell->abrir(text)) {  // printing goes through the document's own program, as opening does
    return true;
  } else {
    problem = "The file could not be opened: " + name;
  }
  // The box is shown only when dialogs exist, titled by the frame or else by the application
  // title; false is returned either way.
  if (env.dialogs != nullptr) {
    CMainFrame* frame = app_.MainFrame();
    env.dialogs->mensaje(frame, ShownText(QString::fromStdString(problem)), frame != nullptr ? frame->DisplayTitle() : QString(kApplicationTitle),
                         ui::Botones::Ok, ui::Icono::Informacion);
  }
  return false;
}

}  // namespace catalogo
