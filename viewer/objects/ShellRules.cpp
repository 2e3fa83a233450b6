/*
 * Holds the Shell rules that need no script engine: environment entry names, %NAME% expansion
 * through a lookup the caller supplies, special-folder names mapped to desktop and XDG locations,
 * and the program that opens a file. SpecialFolder and FindExecutableFor read the process
 * environment and the file system. DesktopProgramFor asks xdg-mime for the type's default desktop
 * entry and reads its Exec line.
 */
#include "viewer/objects/ShellRules.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "viewer/formats/QtPathText.h"

namespace catalogo {

QString EnvironmentName(const QString& entry) {
  // A leading "=" is skipped when searching, so "=C:=x" gives "=C:", "PATH=/bin" gives "PATH", and
  // an entry with no "=" is returned whole.
  const qsizetype from = entry.startsWith('=') ? 1 : 0;
  const qsizetype eq = entry.indexOf('=', from);
  return eq < 0 ? entry : entry.left(eq);
}

bool ValidEnvironmentName(const QString& name) { return !name.isEmpty() && !name.contains('='); }

// Trace with HOME=/h: "a%HOME%b" gives "a/hb"; "50% off" has no closing "%" and is copied
// unchanged. When a name is unknown, only its opening "%" is emitted and scanning resumes after
// it, so its closing "%" can open the next name. "%%" has an empty name and stays "%%".
QString ExpandEnvironment(const QString& text, const std::function<std::optional<QString>(const QString&)>& lookup) {
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf('%', i);
    const qsizetype close = open < 0 ? -1 : text.indexOf('%', open + 1);
    if (close < 0) {
      out += text.mid(i);
      break;
    }
    out += text.mid(i, open - i);
    const QString name = text.mid(open + 1, close - open - 1);
    if (auto value = name.isEmpty() ? std::nullopt : lookup(name)) {
      out += *value;
      i = close + 1;
    } else {
      out += '%';
      i = open + 1;
    }
  }
  return out;
}

namespace {

std::optional<QString> Location(QStandardPaths::StandardLocation where) {
  const QString path = QStandardPaths::writableLocation(where);
  // Qt gives an empty path when it knows no such location.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

// A folder named by a variable, as the path's text (every byte kept).
std::optional<QString> EnvironmentFolder(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (const char* v = std::getenv(n); v != nullptr && *v != '\0') return QTextOfPath(v);
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> SpecialFolder(const QString& given) {
  const QString name = given.toLower();
  // HOME is preferred over Qt's home path; it is used by startup's fallback and by templates.
  const QString home = EnvironmentFolder({"HOME"}).value_or(QDir::homePath());
  if (name == "appdata") return Location(QStandardPaths::GenericDataLocation);
  if (name == "desktop") return Location(QStandardPaths::DesktopLocation);
  if (name == "fonts") return Location(QStandardPaths::FontsLocation);
  if (name == "internet cache") return Location(QStandardPaths::GenericCacheLocation);
  if (name == "my documents") return Location(QStandardPaths::DocumentsLocation);
  if (name == "programs" || name == "startmenu") return Location(QStandardPaths::ApplicationsLocation);
  if (name == "programs all" || name == "startmenu all") return QString("/usr/share/applications");
  // Without a known config location, home/.config is used, so "startup" always gives a path.
  if (name == "startup") return Location(QStandardPaths::GenericConfigLocation).value_or(home + "/.config") + "/autostart";
  if (name == "startup all") return QString("/etc/xdg/autostart");
  if (name == "templates") {
    const QString folder = home + "/Templates";
    std::error_code error;
    // The error_code overload turns a failed check into "no folder" instead of an exception;
    // templates is given only when the folder exists.
    if (std::filesystem::is_directory(PathOfQText(folder), error)) return folder;
    return std::nullopt;
  }
  // TMP comes before TEMP, then Qt's temporary path.
  if (name == "temp") return EnvironmentFolder({"TMP", "TEMP"}).value_or(QDir::tempPath());
  if (name == "program files") return EnvironmentFolder({"ProgramFiles"});
  // cookies, desktop all, favorites, history, nethood, printers, recent, sendto, windows, system,
  // recycle bin: no such folder here.
  return std::nullopt;
}

std::optional<QString> FindExecutableFor(const QString& file) {
  std::error_code error;
  // A relative name is resolved against the current working directory. A missing file gives
  // nothing, and an executable regular file is its own program.
  const std::filesystem::path path = std::filesystem::absolute(PathOfQText(file), error);
  if (error || !std::filesystem::exists(path, error)) return std::nullopt;
  if (std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0) return QTextOfPath(path);
  // Directories and non-executable files go to the desktop's program for their type.
  return DesktopProgramFor(file);
}

std::optional<QString> DesktopProgramFor(const QString& file) {
  const QFileInfo info(file);
  if (!info.exists()) return std::nullopt;
  const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
  QProcess query;
  query.start("xdg-mime", {"query", "default", mime});
  // Waits at most 5 seconds; a timeout, a failure or a nonzero exit gives nothing.
  if (!query.waitForFinished(5000) || query.exitCode() != 0) return std::nullopt;
  const QString desktop = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
  // The answer must be a bare desktop entry name; one containing "/" is not looked up.
  if (desktop.isEmpty() || desktop.contains('/')) return std::nullopt;
  const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktop);
  if (entry.isEmpty()) return std::nullopt;
  QSettings settings(entry, QSettings::IniFormat);
  // Reads the Exec key of the "Desktop Entry" group. Only its first word is used, so arguments and
  // field codes after it do not matter.
  const QStringList exec = QProcess::splitCommand(settings.value("Desktop Entry/Exec").toString());
  if (exec.isEmpty()) return std::nullopt;
  // A bare program name is searched for on PATH, and one not found gives nothing.
  const QString program = exec.first().contains('/') ? exec.first() : QStandardPaths::findExecutable(exec.first());
  if (program.isEmpty()) return std::nullopt;
  return program;
}

}  // namespace catalogo
