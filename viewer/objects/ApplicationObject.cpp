/*
 * Implements the script class Application. The index of a name in the list from
 * registerApplicationClass selects the member: ApplicationMethod handles the calls and
 * ApplicationProperty the reads and writes. Per-engine state lives in HostRuntime, namely the
 * timers, the three start-up handlers and the count of cursor hides. Timer callbacks and the fire
 * functions find that runtime again by its serial, so a callback whose engine is gone finds
 * nothing and does nothing. The configuration objects come from a function pointer, which
 * SetConfigurationRegistration must install before engines are made.
 */
#include "viewer/objects/ApplicationObject.h"

#include <QUrl>
#include <QWidget>
#include <cstdio>

#include "platform/win/MessageLoop.h"
#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/Conversions.h"
#include "script/Engine.h"
#include "script/EngineContext.h"
#include "script/Trace.h"
#include "viewer/controls/ShockwaveFlash.h"
#include "viewer/formats/Attachments.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/QtPathText.h"
#include "viewer/objects/HostRuntime.h"
#include "viewer/objects/HostSupport.h"
#include "viewer/objects/ViewerHost.h"

namespace catalogo {
namespace {

using script::ScriptValue;
using namespace host;

// The order must match the name list in registerApplicationClass. kAppearance to kStatusBar must
// also stay contiguous and in the order of kConfigGlobals, which is indexed by name - kAppearance.
enum Name {
  kGetBasePath, kSetBasePath, kSetInterval, kClearInterval, kTraceToFile, kCaptureMouse, kSendMessage, kSetFocus,
  kCmdLine, kCmdItems, kAssociate, kCursor, kTraceWnd, kAppearance, kSizeAndPos, kInteraction, kBehaviour,
  kSysTray, kDragdrop, kClipboard, kStatusBar, kIsScr, kIsPreview, kOnGetMovie, kOnGetFlashPlayer, kOnMovieLoaded
};
// The globals of the configuration objects, in the order of their properties.
constexpr const char* kConfigGlobals[] = {"_Appearance_", "_SizeAndPos_", "_Interaction_", "_Behaviour_",
                                          "_Tray_",       "_DragDrop_",   "_Clipboard_",   "_StatusBar_"};

// A function-local static, so it holds null before any SetConfigurationRegistration call, whatever
// the static initialisation order.
ConfigurationRegistration& configurationRegistration() {
  static ConfigurationRegistration registration = nullptr;
  return registration;
}

// Writes one trace line, for example "Application.associate is not available: it reaches beyond
// this viewer".
void Refused(EngineContext& ctx, const char* member) {
  script::writeTraceA(ctx, std::string("Application.") + member + " is not available: it reaches beyond this viewer");
}

// Where attachments are found: the temporary folder's "_extra" when an archive is appended to
// the program (its last four bytes are not 0), else the program's folder.
std::string AttachmentsFolder(const std::filesystem::path& exe) {
  // The program folder is chosen when the file cannot be opened, or when it is shorter than four
  // bytes (the seek fails), or when the last four bytes are all zero.
  std::FILE* f = std::fopen(exe.c_str(), "rb");
  std::uint8_t tail[4] = {};
  bool appended = false;
  if (f != nullptr) {
    if (std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4) {
      appended = (tail[0] | tail[1] | tail[2] | tail[3]) != 0;
    }
    std::fclose(f);
  }
  return appended ? GetTempFolder() + "_extra/" : GetFolderOfPath(exe.native());
}

// Null when the message loop has no widget for the player's window.
QWidget* PlayerWidget() { return win::MessageLoop::instance().widget(Host().PlayerWindow()); }

// The player's base folder as the control's Base: a "file:" address of the folder's bytes.
void SetBasePath(const std::optional<QString>& which) {
  std::filesystem::path base;
  const std::filesystem::path exe = Host().ExeFile();
  std::error_code error;
  // No argument selects the program's folder. "movies" selects the folder of the first movie path
  // and, with no movies, leaves base empty, so nothing changes. "attachments" creates the folder
  // when needed and gives up if that fails. Any other text is read as a location and is used only
  // if it names an existing directory.
  if (!which) {
    base = GetFolderOfPath(exe.native());
  } else if (which->compare("movies", Qt::CaseInsensitive) == 0) {
    const std::vector<std::filesystem::path> movies = Host().MoviePaths();
    if (!movies.empty()) base = GetFolderOfPath(movies.front().native());
  } else if (which->compare("attachments", Qt::CaseInsensitive) == 0) {
    if (exe.empty()) return;
    const std::string folder = AttachmentsFolder(exe);
    if (!DirectoryExists(folder) && !EnsurePrivateFolder(folder)) return;
    base = folder;
  } else if (const std::filesystem::path given = PathOfQLocation(*which); std::filesystem::is_directory(given, error)) {
    base = given;
  }
  if (base.empty()) return;
  std::string bytes = base.native();
  if (bytes.back() != '/') bytes += '/';
  if (IShockwaveFlash* player = Host().Player()) {
    const std::string url = "file://" + PercentEncodedPath(bytes);
    // Each char of the address is widened to one char16_t.
    player->put_Base(std::u16string(url.begin(), url.end()));
  }
}

// Accepts setInterval(function, ms, extra...) or setInterval(object, "method", ms, extra...), with
// arguments counted from 1. Any other shape leaves the answer 0, which never names a timer.
void StartInterval(EngineContext& ctx, ScriptValue& out, ArgumentList arguments) {
  out = ScriptValue::fromInteger(0);
  const std::uint32_t n = script::argumentCount(arguments);
  IntervalRecord record;
  std::int64_t milliseconds = 0;
  std::uint32_t first = 0;
  if (n >= 2 && IsFunction(arguments[1]) && arguments[2].tag == script::kTagInteger) {
    record.target = arguments[1];
    milliseconds = arguments[2].integer;
    first = 3;
  } else if (n >= 3 && arguments[2].tag == script::kTagString && arguments[3].tag == script::kTagInteger) {
    record.target = arguments[1];
    record.method = TextOf(arguments[2]).toStdString();
    milliseconds = arguments[3].integer;
    first = 4;
  } else {
    return;
  }
  // Delays outside 0 to 0x7FFFFFFF ms are refused, so the unsigned cast below cannot change the
  // value.
  if (milliseconds < 0 || milliseconds > 0x7FFFFFFF) return;
  // The list starts with the count of extra arguments. For setInterval(f, 100, "a", "b"): n = 4
  // and first = 3, so the list is [2, "a", "b"] and its size, 3, is passed as the count.
  record.arguments.push_back(ScriptValue::fromInteger(n >= first ? n - first + 1 : 0));
  for (std::uint32_t i = first; i <= n; ++i) record.arguments.push_back(arguments[i]);
  HostRuntime& runtime = HostRuntime::Of(ctx);
  // The lambda captures the serial and the id, not the runtime, so a timer that fires after its
  // runtime has gone returns quietly.
  const std::int64_t id = runtime.nextTimer++;
  const std::uint64_t serial = runtime.serial;
  record.backendTimer = win::MessageLoop::instance().backend().startTimer(
      static_cast<unsigned>(milliseconds), [serial, id] {
        HostRuntime* rt = HostRuntime::FindBySerial(serial);
        if (rt == nullptr) return;
        auto it = rt->timers.find(id);
        if (it == rt->timers.end()) return;
        const IntervalRecord copy = it->second;  // clearInterval in the callback may remove the record
        const std::uint32_t count = static_cast<std::uint32_t>(copy.arguments.size());  // the count included
        const ScriptCallScope scope;
        if (copy.method.empty()) {
          const ScriptValue none = ScriptValue::null();
          script::callFunctionValue(rt->ctx, &none, copy.target, count, copy.arguments.data());
        } else {
          script::callMethodByName(rt->ctx, copy.target, copy.method.c_str(), count, copy.arguments.data());
        }
      });
  // The callback looks the record up by id each time it fires. clearInterval stops the timer
  // through StopTimer with this same id.
  runtime.timers.emplace(id, std::move(record));
  out = ScriptValue::fromInteger(id);
}

// The member pointer picks which handler runs. It is called with one new object, and a path comes
// back only if the call succeeds, its result is truthy and the object's "value" is a string. For
// example, a handler that sets o.value = "intro.swf" and returns true yields "intro.swf".
std::optional<QString> FireGetPath(EngineContext& ctx, ScriptValue HostRuntime::*handler) {
  HostRuntime* runtime = HostRuntime::FindBySerial(ctx.serial);
  if (runtime == nullptr || !IsFunction(runtime->*handler)) return std::nullopt;
  const ScriptValue object = NewObject(ctx);
  const ScriptValue function = runtime->*handler;
  const auto list = ArgumentListOf({object});
  const ScriptCallScope scope;
  if (script::callGlobalFunction(ctx, nullptr, &function, 2, list.data()) == 0) return std::nullopt;
  if (!script::toBooleanValue(ctx, ctx.lastResult)) return std::nullopt;
  const auto value = GetMember(ctx, object, "value");
  if (!value || value->tag != script::kTagString) return std::nullopt;
  return TextOf(*value);
}

// toString is answered before the name lookup. Unknown names answer 0; every handled method
// answers 1.
int ApplicationMethod(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, ScriptValue& out,
                      ArgumentList arguments) {
  out = ScriptValue();
  if (atom == script::kAtomToString) {
    out = NewText(ctx, "[object Application]");
    return 1;
  }
  switch (script::namesOf(cls).indexOf(atom)) {
    case kGetBasePath: {
      out = ScriptValue::null();
      std::u16string base;
      // null when there is no player or get_Base reports a negative status.
      if (IShockwaveFlash* player = Host().Player(); player != nullptr && player->get_Base(base) >= 0) {
        out = NewText(ctx, QString::fromStdU16String(base));
      }
      return 1;
    }
    case kSetBasePath:
      // With no argument the base goes back to the program's folder. A first argument that is not
      // text does nothing.
      if (script::argumentCount(arguments) == 0) {
        SetBasePath(std::nullopt);
      } else if (auto text = TextArgument(arguments, 1)) {
        SetBasePath(text);
      }
      return 1;
    case kSetInterval: StartInterval(ctx, out, arguments); return 1;
    case kClearInterval:
      if (auto id = script::integerArgument(arguments, 1)) {
        HostRuntime& runtime = HostRuntime::Of(ctx);
        runtime.StopTimer(*id);
      }
      return 1;
    case kTraceToFile: {
      std::FILE* stream = nullptr;
      // A missing path, or one that cannot be opened, hands a null stream to SetTraceFile.
      if (const auto path = PathArgument(arguments, 1)) stream = std::fopen(path->c_str(), "w");
      script::SetTraceFile(stream);
      return 1;
    }
    // Always refused: only a trace line is written and the result stays undefined.
    case kAssociate:
      Refused(ctx, "associate");
      return 1;
    case kSendMessage: {
      const auto handle = script::integerArgument(arguments, 1);
      const auto message = script::integerArgument(arguments, 2);
      // Handle and message are both required; the two message arguments default to 0.
      if (!handle || !message) return 1;
      const auto w = script::integerArgument(arguments, 3).value_or(0);
      const auto l = script::integerArgument(arguments, 4).value_or(0);
      // Only the viewer's own windows are reached; any other handle answers 0.
      if (win::MessageLoop::instance().target(static_cast<win::Handle>(*handle)) == nullptr) {
        out = ScriptValue::fromInteger(0);
        Refused(ctx, "sendMessage to a window that is not the viewer's");
        return 1;
      }
      const std::intptr_t result = win::MessageLoop::instance().send(
          static_cast<win::Handle>(*handle), static_cast<std::uint32_t>(*message), static_cast<std::uintptr_t>(w),
          static_cast<std::intptr_t>(l));
      out = ScriptValue::fromInteger(result);
      return 1;
    }
    default: return 0;
  }
}

// Writes answer 1 for every known name, including read-only ones such as cmdLine, whose values are
// dropped. A handler keeps its old value unless the new one is a function.
int ApplicationProperty(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, int isPut,
                        ScriptValue& value) {
  const int name = script::namesOf(cls).indexOf(atom);
  if (name < 0) return 0;
  HostRuntime& runtime = HostRuntime::Of(ctx);
  ScriptValue* handler = name == kOnGetMovie         ? &runtime.onGetMovie
                         : name == kOnGetFlashPlayer ? &runtime.onGetFlashPlayer
                         : name == kOnMovieLoaded    ? &runtime.onMovieLoaded
                                                     : nullptr;
  if (isPut != 0) {
    if (handler != nullptr) {
      if (IsFunction(value)) *handler = value;
    } else if (name == kCaptureMouse) {
      if (QWidget* w = PlayerWidget()) {
        // A truthy value grabs the mouse and a falsy one releases it.
        script::toBooleanValue(ctx, value) ? w->grabMouse() : w->releaseMouse();
      }
    } else if (name == kSetFocus) {
      if (QWidget* w = PlayerWidget(); w != nullptr && script::toBooleanValue(ctx, value)) w->setFocus();
    } else if (name == kCursor) {
      // null resets the player cursor but leaves the hide count and the widget's own cursor alone.
      if (value.tag == script::kTagNull) {
        Host().SetPlayerCursor(std::nullopt);
      } else if (value.tag == script::kTagString) {
        const QString text = TextOf(value);
        if (text.compare("hide", Qt::CaseInsensitive) == 0) {
          // Hides are counted. Every other string takes one off the count (never below 0) and
          // loads that file as the cursor, falling back to an attachment resolved against the
          // program. So two "hide" writes need two other writes before the cursor shows again.
          ++runtime.cursorHidden;
        } else {
          if (runtime.cursorHidden > 0) --runtime.cursorHidden;
          const std::filesystem::path file = PathOfQText(text);
          if (!Host().SetPlayerCursor(file) && !Host().ExeFile().empty()) {
            const std::string resolved = ResolveAttachment(Host().ExeFile(), file.native());
            if (!resolved.empty()) Host().SetPlayerCursor(std::filesystem::path(resolved));
          }
        }
        // While the count is above 0 the widget shows a blank cursor. Otherwise a blank cursor is
        // removed, but a different cursor is kept.
        if (QWidget* w = PlayerWidget()) {
          if (runtime.cursorHidden > 0) {
            w->setCursor(Qt::BlankCursor);
          } else if (w->cursor().shape() == Qt::BlankCursor) {
            w->unsetCursor();
          }
        }
      }
    }
    return 1;
  }
  value = ScriptValue();
  switch (name) {
    case kAppearance: case kSizeAndPos: case kInteraction: case kBehaviour: case kSysTray: case kDragdrop:
    case kClipboard: case kStatusBar:
      // The global is found by interning its name. For kSysTray the index is kSysTray -
      // kAppearance = 4, which gives "_Tray_".
      value = ctx.globals[static_cast<std::size_t>(script::internName(ctx, kConfigGlobals[name - kAppearance]))];
      break;
    case kCmdLine: {
      QStringList quoted;
      // Items that are empty or hold a space are wrapped in double quotes. For example, [app, "a
      // b", ""] becomes: app "a b" "".
      for (const QString& a : Host().Arguments()) quoted << (a.contains(' ') || a.isEmpty() ? '"' + a + '"' : a);
      value = NewText(ctx, quoted.join(' '));
      break;
    }
    case kCmdItems: {
      const QStringList all = Host().Arguments();
      // Drops the first item, the program itself.
      value = NewTextArray(ctx, all.mid(1));
      break;
    }
    case kTraceWnd: value = ScriptValue::null(); break;
    case kCaptureMouse: {
      QWidget* w = PlayerWidget();
      value = ScriptValue::boolean(w != nullptr && QWidget::mouseGrabber() == w);
      break;
    }
    case kSetFocus: {
      QWidget* w = PlayerWidget();
      value = ScriptValue::boolean(w != nullptr && w->hasFocus());
      break;
    }
    case kIsScr: case kIsPreview: value = ScriptValue::boolean(false); break;
    case kOnGetMovie: case kOnGetFlashPlayer: case kOnMovieLoaded:
      // handler is never null here, since name is one of the three handler members.
      if (IsFunction(*handler)) value = *handler;
      break;
    default: break;
  }
  return 1;
}

// Calling Application as a function makes a new host object of this class with no native data.
void CallApplication(EngineContext& ctx, script::HostClass& cls, void*, ScriptValue& out, ArgumentList) {
  script::newHostObject(ctx, out, &cls, nullptr);
}

}  // namespace

// Items are split on spaces and tabs. An item that opens with " or ' runs to the next of the same
// quote, or to the end of the line if none follows. The first item and any empty items are
// dropped. For example, `prog "a b" 'c' ""` gives ["a b", "c"].
QStringList SplitCommandLine(const QString& line) {
  QStringList items;
  qsizetype i = 0;
  const qsizetype n = line.size();
  bool first = true;
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    QChar end = ' ';
    if (line[i] == '"' || line[i] == '\'') end = line[i++];
    const qsizetype start = i;
    while (i < n && line[i] != end) ++i;
    const QString item = line.mid(start, i - start);
    if (i < n) ++i;  // the character that ended the item
    if (!first && !item.isEmpty()) items << item;
    first = false;
  }
  return items;
}

std::optional<QString> fireOnGetMovie(EngineContext& ctx) { return FireGetPath(ctx, &HostRuntime::onGetMovie); }
std::optional<QString> fireOnGetFlashPlayer(EngineContext& ctx) {
  return FireGetPath(ctx, &HostRuntime::onGetFlashPlayer);
}

// The path is passed as text, and the handler's result is ignored.
void fireOnMovieLoaded(EngineContext& ctx, const QString& path) {
  HostRuntime* runtime = HostRuntime::FindBySerial(ctx.serial);
  if (runtime == nullptr || !IsFunction(runtime->onMovieLoaded)) return;
  const ScriptValue function = runtime->onMovieLoaded;
  const auto list = ArgumentListOf({NewText(ctx, path)});
  const ScriptCallScope scope;
  script::callGlobalFunction(ctx, nullptr, &function, 2, list.data());
}

void registerApplicationClass(EngineContext& ctx) {
  script::HostClass* cls = script::defineNamedClass(
      ctx, {"getBasePath", "setBasePath", "setInterval", "clearInterval", "traceToFile", "captureMouse",
            "sendMessage", "setFocus", "cmdLine", "cmdItems", "associate", "cursor", "traceWnd", "Appearance",
            "SizeAndPos", "Interaction", "Behaviour", "SysTray", "dragdrop", "clipboard", "StatusBar", "isScr",
            "isPreview", "onGetMovie", "onGetFlashPlayer", "onMovieLoaded"});
  cls->call = CallApplication;
  cls->method = ApplicationMethod;
  cls->property = ApplicationProperty;
  cls->construct = script::constructEmptyInstance;
  HostRuntime::Of(ctx);
  script::bindClassObject(ctx, "Application", cls);
  if (ConfigurationRegistration registration = configurationRegistration()) registration(ctx);
}

// Only engines registered after this call get the configuration objects.
void SetConfigurationRegistration(ConfigurationRegistration registration) {
  configurationRegistration() = registration;
}

}  // namespace catalogo
