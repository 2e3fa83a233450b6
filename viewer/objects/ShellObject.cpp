// The Shell object: starting programs (by argument list, never through a shell command line),
// opening, exploring or printing through the desktop, the program for a file type, special
// folders, recent documents and environment variables. What reaches beyond this viewer (the
// recycle bin, the wallpaper, the settings broadcast) is refused with one trace line.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QWidget>
#include <cstdlib>

#include "platform/win/MessageLoop.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/EngineContext.h"
#include "script/Trace.h"
#include "viewer/objects/HostObjects.h"
#include "viewer/objects/HostSupport.h"
#include "viewer/objects/ShellRules.h"
#include "viewer/objects/ViewerHost.h"
#include "viewer/objects/WindowObject.h"

// The process environment, walked by getEnvironmentStrings.
extern char** environ;

namespace catalogo {
namespace {

using script::ScriptValue;
using namespace host;

// ShellMethod maps an atom's position in the registered names directly to this enum, so it must
// keep the same order as the list in registerShellClass.
enum Method {
  kRun, kRunAndWait, kOpen, kExplore, kPrint, kFindExecutable, kGetSpecialFolder, kAddToRecentDocs,
  kClearRecentDocs, kEmptyRecycleBin, kGetEnvironmentStrings, kGetEnvironmentVariable, kSetEnvironmentVariable,
  kDelEnvironmentVariable, kExpandEnvironmentStrings, kSetDesktopWallpaper, kSettingChange, kGetFileVersionInfo
};

// Writes only the trace line; the method's answer stays whatever its case set before.
void Refused(EngineContext& ctx, const char* member) {
  script::writeTraceA(ctx, std::string("Shell.") + member + " is not available: it reaches beyond this viewer");
}

// Starts the command line's program with its arguments; the process, or nothing.
bool StartProgram(EngineContext& ctx, const QString& commandLine, bool wait) {
  // Splits with quoting rules but no shell, e.g. "\"a b\" c" gives program "a b" with arguments
  // ["c"].
  QStringList parts = QProcess::splitCommand(commandLine);
  if (parts.isEmpty()) {
    script::setMessage(ctx, "The command line is empty");
    return false;
  }
  const QString program = parts.takeFirst();
  QProcess process;
  process.setProgram(program);
  process.setArguments(parts);
  if (!wait) {
    qint64 pid = 0;
    // The detached program outlives this call and is not waited for.
    if (!QProcess::startDetached(program, parts, QString(), &pid)) {
      script::setMessage(ctx, "%s", ("The program could not be started: " + program).toLocal8Bit().constData());
      return false;
    }
    return true;
  }
  process.start();
  if (!process.waitForStarted()) {
    script::setMessage(ctx, "%s", process.errorString().toLocal8Bit().constData());
    return false;
  }
  // Blocks with no timeout. The exit code is not looked at, so true means only that the program
  // started.
  process.waitForFinished(-1);
  return true;
}

int ShellMethod(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, ScriptValue& out,
                ArgumentList a) {
  // Answers undefined unless a case sets a result.
  out = ScriptValue();
  if (atom == script::kAtomToString) {
    out = NewText(ctx, "[object Shell]");
    return 1;
  }
  // The atom's position in the class's name list selects the case; names outside the enum are not
  // handled.
  const int m = script::namesOf(cls).indexOf(atom);
  if (m < 0 || m > kGetFileVersionInfo) return 0;
  const auto first = TextArgument(a, 1);
  switch (m) {
    case kRun:
      // Answers null whether or not the program started.
      out = ScriptValue::null();
      // The started program's windows are not the viewer's: no Window can be given for them.
      if (first) StartProgram(ctx, *first, false);
      break;
    case kRunAndWait:
      if (first) {
        // The focus widget is remembered before the blocking wait, so the main window can be
        // activated again and focus given back afterwards.
        QWidget* focus = QApplication::focusWidget();
        StartProgram(ctx, *first, true);
        if (QWidget* main = win::MessageLoop::instance().widget(Host().MainWindow())) main->activateWindow();
        if (focus != nullptr && !focus->hasFocus()) focus->setFocus();
      }
      break;
    case kOpen: case kExplore: case kPrint: {
      if (!first) break;
      // The verb is chosen by offset from kOpen, so kOpen, kExplore and kPrint must stay adjacent
      // and in this order. Absent second and third arguments become empty texts.
      static const char* verbs[] = {"open", "explore", "print"};
      Host().OpenDocument(verbs[m - kOpen], *first, TextArgument(a, 2).value_or(QString()),
                          TextArgument(a, 3).value_or(QString()));
      break;
    }
    case kFindExecutable:
      out = ScriptValue::null();
      if (first) {
        if (auto program = FindExecutableFor(*first)) out = NewText(ctx, *program);
      }
      break;
    case kGetSpecialFolder:
      out = ScriptValue::null();
      if (first) {
        if (auto folder = SpecialFolder(*first)) out = NewText(ctx, *folder);
      }
      break;
    case kAddToRecentDocs: Refused(ctx, "addToRecentDocs"); break;
    case kClearRecentDocs: Refused(ctx, "clearRecentDocs"); break;
    case kEmptyRecycleBin: Refused(ctx, "emptyRecycleBin"); break;
    case kGetEnvironmentStrings: {
      QStringList names;
      // Collects names only; EnvironmentName drops the "=value" part of each entry.
      for (char** e = environ; e != nullptr && *e != nullptr; ++e) names << EnvironmentName(QString::fromLocal8Bit(*e));
      out = NewTextArray(ctx, names);
      break;
    }
    case kGetEnvironmentVariable: {
      out = ScriptValue::null();
      if (!first) break;
      const char* v = std::getenv(first->toLocal8Bit().constData());
      // A set but empty variable answers null, just as an unset one does.
      if (v != nullptr && *v != '\0') out = NewText(ctx, QString::fromLocal8Bit(v));
      break;
    }
    case kSetEnvironmentVariable: {
      out = ScriptValue::boolean(false);
      // Needs two arguments, both converted to strings. A name that is empty or contains "="
      // answers false without calling setenv; otherwise an existing value is overwritten.
      if (script::argumentCount(a) < 2) break;
      const QString name = TextOf(script::toStringValue(ctx, a[1]));
      const QString value = TextOf(script::toStringValue(ctx, a[2]));
      out = ScriptValue::boolean(ValidEnvironmentName(name) &&
                                 setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1) == 0);
      break;
    }
    case kDelEnvironmentVariable:
      out = ScriptValue::boolean(false);
      // Uses the same name rule as setEnvironmentVariable before unsetenv.
      if (first) out = ScriptValue::boolean(ValidEnvironmentName(*first) && unsetenv(first->toLocal8Bit().constData()) == 0);
      break;
    case kExpandEnvironmentStrings:
      out = ScriptValue::null();
      // Only a string argument is expanded. Unlike getEnvironmentVariable, the lookup treats a set
      // but empty variable as found, so its %NAME% becomes empty text.
      if (script::argumentCount(a) >= 1 && a[1].tag == script::kTagString) {
        out = NewText(ctx, ExpandEnvironment(TextOf(a[1]), [](const QString& name) -> std::optional<QString> {
                        const char* v = std::getenv(name.toLocal8Bit().constData());
                        if (v == nullptr) return std::nullopt;
                        return QString::fromLocal8Bit(v);
                      }));
      }
      break;
    case kSetDesktopWallpaper:
      out = ScriptValue::boolean(false);
      Refused(ctx, "setDesktopWallpaper");
      break;
    case kSettingChange: Refused(ctx, "settingChange"); break;
    case kGetFileVersionInfo: out = ScriptValue::null(); break;  // files here carry no version block
    default: break;
  }
  return 1;
}

// Every property name is reported as handled: reads give undefined, and writes are dropped.
int ShellProperty(EngineContext&, script::HostClass&, void*, script::Atom, int isPut, ScriptValue& value) {
  if (isPut == 0) value = ScriptValue();
  return 1;
}

}  // namespace

void registerShellClass(EngineContext& ctx) {
  std::initializer_list<const char*> names = {
      "run", "runAndWait", "open", "explore", "print", "findExecutable", "getSpecialFolder", "addToRecentDocs",
      "clearRecentDocs", "emptyRecycleBin", "getEnvironmentStrings", "getEnvironmentVariable",
      "setEnvironmentVariable", "delEnvironmentVariable", "expandEnvironmentStrings", "setDesktopWallpaper",
      "settingChange", "getFileVersionInfo"};
  script::HostClass* cls = script::defineNamedClass(ctx, names);
  cls->method = ShellMethod;
  cls->property = ShellProperty;
  // Instances can be made with new, but the methods do not use instance data.
  cls->construct = script::constructEmptyInstance;
  script::bindClassObject(ctx, "Shell", cls);
}

}  // namespace catalogo
