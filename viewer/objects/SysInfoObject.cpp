// The SysInfo object: computer and user names, the system's version, the work area, physical
// memory, the processor clock and the display mode. Logging off, restarting, powering off,
// the screen saver and changing the display mode reach the whole machine: they are refused
// with the member's failure value and one trace line.
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <cmath>
#include <limits>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "script/Atoms.h"
#include "script/ClassRecords.h"
#include "script/EngineContext.h"
#include "script/Trace.h"
#include "viewer/objects/DisplayModes.h"
#include "viewer/objects/HostObjects.h"
#include "viewer/objects/HostSupport.h"

namespace catalogo {
namespace {

using script::ScriptValue;
using namespace host;

// The order must match the member names passed to defineNamedClass in registerSysInfoClass,
// because namesOf(cls).indexOf gives a member's position there. The four display-mode field names
// after displaySetting have no entry and fall outside every range tested below.
enum Name {
  kPowerOff, kLogOff, kReboot, kShutdown, kGetDisplaySettings, kComputerName, kUserName, kVersion, kSysDir, kWinDir,
  kWorkareaTop, kWorkareaLeft, kWorkareaBottom, kWorkareaRight, kTotalPhysMemory, kAvailPhysMemory, kCpuSpeed,
  kScreenSaver, kScreenSaverActive, kScreenSaverTimeout, kDisplaySetting
};

// Writes one trace line such as "SysInfo.reboot is not available: it reaches beyond this viewer".
// The caller still returns its own failure value.
void Refused(EngineContext& ctx, const char* member) {
  script::writeTraceA(ctx, std::string("SysInfo.") + member + " is not available: it reaches beyond this viewer");
}

// Builds the script object for one screen. The refresh rate is rounded, so 59.94 Hz reports 60.
ScriptValue DisplayMode(EngineContext& ctx, const QScreen& s) {
  const ScriptValue mode = NewObject(ctx);
  SetMember(ctx, mode, "bitsPerPel", ScriptValue::fromInteger(s.depth()));
  SetMember(ctx, mode, "pelsWidth", ScriptValue::fromInteger(s.geometry().width()));
  SetMember(ctx, mode, "pelsHeight", ScriptValue::fromInteger(s.geometry().height()));
  SetMember(ctx, mode, "displayFrequency", ScriptValue::fromInteger(std::lround(s.refreshRate())));
  return mode;
}

// With MultilineOption the ^ anchors at each line start, so the first "cpu MHz" line wins, which
// is the first processor listed. A missing file, no such line or an unparsable number yields
// nothing.
std::optional<double> ProcessorMegahertz() {
  QFile file("/proc/cpuinfo");
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  static const QRegularExpression line("^cpu MHz\\s*:\\s*([0-9.]+)", QRegularExpression::MultilineOption);
  const auto match = line.match(QString::fromLatin1(file.readAll()));
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const double mhz = match.captured(1).toDouble(&ok);
  return ok ? std::optional<double>(mhz) : std::nullopt;
}

// Keeps byte counts within 32 bits: 16 GiB (17179869184) reports 4294967295, while 2 GiB passes
// unchanged.
std::int64_t Clamp32(unsigned long long bytes) { return static_cast<std::int64_t>(std::min<unsigned long long>(bytes, 0xFFFFFFFFull)); }

int SysInfoMethod(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, ScriptValue& out,
                  ArgumentList) {
  out = ScriptValue();
  if (atom == script::kAtomToString) {
    out = NewText(ctx, "[object SysInfo]");
    return 1;
  }
  // Indexed by m only after the range test below proves it is 0 to 3, matching kPowerOff to
  // kShutdown.
  static const char* const names[] = {"powerOff", "logOff", "reboot", "shutdown"};
  const int m = script::namesOf(cls).indexOf(atom);
  // The four machine-wide methods are answered after the trace line, returning 1 with out left
  // undefined, so scripts find them present but doing nothing.
  if (m >= kPowerOff && m <= kShutdown) {
    Refused(ctx, names[m]);
    return 1;
  }
  // Property names and unknown atoms return 0, which leaves them unhandled here.
  if (m != kGetDisplaySettings) return 0;
  // The primary screen's modes as the X server lists them; without one, the current mode.
  std::vector<ScriptValue> modes;
  for (const DisplayModeInfo& m : ListDisplayModes()) {
    const ScriptValue mode = NewObject(ctx);
    SetMember(ctx, mode, "bitsPerPel", ScriptValue::fromInteger(m.bitsPerPel));
    SetMember(ctx, mode, "pelsWidth", ScriptValue::fromInteger(m.width));
    SetMember(ctx, mode, "pelsHeight", ScriptValue::fromInteger(m.height));
    SetMember(ctx, mode, "displayFrequency", ScriptValue::fromInteger(m.frequency));
    modes.push_back(mode);
  }
  if (modes.empty() && QGuiApplication::primaryScreen() != nullptr) {
    modes.push_back(DisplayMode(ctx, *QGuiApplication::primaryScreen()));
  }
  out = NewArray(ctx, modes);
  return 1;
}

int SysInfoProperty(EngineContext& ctx, script::HostClass& cls, void*, script::Atom atom, int isPut,
                    ScriptValue& value) {
  const int name = script::namesOf(cls).indexOf(atom);
  // Methods, unknown atoms and the display-mode field names return 0 here.
  if (name < kComputerName || name > kDisplaySetting) return 0;
  // Every write is accepted and returns 1 but changes nothing. Only the three cases below leave a
  // trace line, and computerName does so only when given a string.
  if (isPut != 0) {
    if (name == kComputerName && value.tag == script::kTagString) Refused(ctx, "computerName");
    if (name == kScreenSaver || name == kScreenSaverActive || name == kScreenSaverTimeout) Refused(ctx, "screenSaver");
    if (name == kDisplaySetting && value.tag == script::kTagObject) {
      Refused(ctx, "displaySetting");
      SetMember(ctx, value, "test", ScriptValue::fromInteger(-1));  // the display mode was not changed
    }
    return 1;
  }
  value = ScriptValue();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Zeroed so that its fields are defined even before sysinfo fills them.
  struct sysinfo info {};
  switch (name) {
    case kComputerName: {
      const QString host = QSysInfo::machineHostName();
      value = host.isEmpty() ? ScriptValue::null() : NewText(ctx, host);
      break;
    }
    case kUserName: {
      const passwd* pw = getpwuid(geteuid());
      value = pw != nullptr ? NewText(ctx, QString::fromLocal8Bit(pw->pw_name)) : ScriptValue::null();
      break;
    }
    case kVersion:
      value = NewText(ctx, QSysInfo::prettyProductName() + " " + QSysInfo::kernelVersion());
      break;
    case kSysDir: case kWinDir: value = ScriptValue::boolean(false); break;  // no such folders here
    case kWorkareaTop: case kWorkareaLeft: case kWorkareaBottom: case kWorkareaRight: {
      if (screen == nullptr) {
        value = ScriptValue::nan();
        break;
      }
      const QRect a = screen->availableGeometry();
      // The order matches the enum, so name - kWorkareaTop indexes it. Bottom and right are one
      // past the last pixel: a work area at y 0 with height 1040 gives bottom 1040, where
      // QRect::bottom would give 1039.
      const int edges[] = {a.top(), a.left(), a.y() + a.height(), a.x() + a.width()};
      value = ScriptValue::fromInteger(edges[name - kWorkareaTop]);
      break;
    }
    case kTotalPhysMemory: case kAvailPhysMemory:
      if (sysinfo(&info) == 0) {
        // totalram and freeram are counted in units of mem_unit bytes, so the product is the byte
        // count before clamping.
        const unsigned long long units = name == kTotalPhysMemory ? info.totalram : info.freeram;
        value = ScriptValue::fromInteger(Clamp32(units * info.mem_unit));
      } else {
        // A failed sysinfo call reports 0 bytes rather than an error.
        value = ScriptValue::fromInteger(0);
      }
      break;
    case kCpuSpeed: {
      const auto mhz = ProcessorMegahertz();
      // A clock speed that cannot be read gives NaN.
      value = mhz ? ScriptValue::fromDouble(*mhz) : ScriptValue::nan();
      break;
    }
    // No screen saver state is read; these three members give the fixed values null, false and 0.
    case kScreenSaver: value = ScriptValue::null(); break;
    case kScreenSaverActive: value = ScriptValue::boolean(false); break;
    case kScreenSaverTimeout: value = ScriptValue::fromInteger(0); break;
    // Without a primary screen the value stays undefined.
    case kDisplaySetting: if (screen != nullptr) value = DisplayMode(ctx, *screen); break;
    default: break;
  }
  return 1;
}

}  // namespace

// Registers the names in the order of the Name enum, then binds the class as the global "SysInfo"
// with the empty-instance constructor.
void registerSysInfoClass(EngineContext& ctx) {
  script::HostClass* cls = script::defineNamedClass(
      ctx, {"powerOff", "logOff", "reboot", "shutdown", "getDisplaySettings", "computerName", "userName", "version",
            "sysDir", "winDir", "workareaTop", "workareaLeft", "workareaBottom", "workareaRight", "totalPhysMemory",
            "availPhysMemory", "cpuSpeed", "screenSaver", "screenSaverActive", "screenSaverTimeout",
            "displaySetting", "bitsPerPel", "pelsWidth", "pelsHeight", "displayFrequency"});
  cls->method = SysInfoMethod;
  cls->property = SysInfoProperty;
  cls->construct = script::constructEmptyInstance;
  script::bindClassObject(ctx, "SysInfo", cls);
}

}  // namespace catalogo
