#pragma once
// The packed viewer run as a customer runs it: a catalogue folder of its own with the program,
// the driven player library beside it (its registered player), a movie and the attachments;
// private temporary and configuration folders. The test talks to the player through the
// viewer's standard input (see DrivenPlayer.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/viewer/Movies.h"

namespace catalogo::test {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A one-page PDF document.
inline std::string PdfBytes() {
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
      "<< /Length 0 >>\nstream\n\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  for (int i = 0; i < 4; ++i) {
    char offset[32];
    std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", pdf.size());
    xref += offset;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t start = pdf.size();
  return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

// A picture of one pixel.
inline std::string GifBytes() {
  static const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                                      0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                                      0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

// 16-bit mono silence: half a second at 8000 samples a second unless told.
inline std::string WavBytes(std::uint32_t rate = 8000, double seconds = 0.5) {
  const std::uint32_t bytes = static_cast<std::uint32_t>(rate * seconds) * 2;
  std::string w = "RIFF";
  auto u32 = [&w](std::uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&w](std::uint16_t v) { w += char(v & 0xFF); w += char(v >> 8); };
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  w += "data";
  u32(bytes);
  return w + std::string(bytes, '\0');
}

class DrivenViewer;
inline void OpenAttachment(DrivenViewer& viewer, const std::string& file);
inline std::string MediaPlayerState(DrivenViewer& viewer);

class DrivenViewer {
 public:
  // A catalogue folder under the test's scratch folder, with `program` as its viewer (the one
  // CATALOGO_UNDER_TEST names, when set: another build's, to try the rows on it). With `place`,
  // the catalogue folder has that name, and so do the temporary and configuration folders when it
  // is UTF-8 (the variables that name them are handed over as text).
  explicit DrivenViewer(const std::string& name, const fs::path& program = CATALOGO_FILE, const std::string& place = {}) {
    scratch_ = fs::path(::testing::TempDir()) / ("driven-" + std::to_string(getpid()) + "-" + name);
    const bool text = QString::fromLocal8Bit(place.c_str()).toLocal8Bit() == QByteArray(place.c_str());
    const std::string named = place.empty() || !text ? std::string() : " " + place;
    folder_ = scratch_ / (place.empty() ? "catalogue" : place);
    tmp_ = scratch_ / ("tmp" + named);
    config_ = scratch_ / ("config" + named);
    fs::remove_all(scratch_);
    fs::create_directories(folder() / "files");
    fs::create_directories(tmp());
    const char* other = std::getenv("CATALOGO_UNDER_TEST");
    fs::copy_file(other != nullptr && *other != '\0' ? fs::path(other) : program, folder() / "catalogo");
    fs::copy_file(DRIVEN_PLAYER, folder() / "libShockwaveFlash.so");
    const Bytes movie = MovieBytes(800, 600);
    WriteBytes(folder() / "catalogo.swf", std::string(movie.begin(), movie.end()));
  }
  ~DrivenViewer() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
    fs::remove_all(scratch_);
  }

  fs::path folder() const { return folder_; }
  fs::path tmp() const { return tmp_; }
  fs::path config() const { return config_; }

  // Variables of `overrides` replace those the viewer would otherwise get; `launcher` is a
  // program (and its arguments) that runs the viewer in its own process, as taskset does.
  bool Start(const QProcessEnvironment& overrides = {}, const QStringList& launcher = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMP", QString::fromLocal8Bit(tmp().c_str()));
    env.insert("XDG_CONFIG_HOME", QString::fromLocal8Bit(config_.c_str()));
    // The desktop's runtime folder, where the sound and desktop libraries keep their sockets
    // (without one they make folders of their own in the temporary folder).
    fs::create_directories(scratch_ / "runtime");
    fs::permissions(scratch_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((scratch_ / "runtime").string()));
    for (const QString& name : overrides.keys()) env.insert(name, overrides.value(name));
    // The test's own environment says which platform the viewer shows its windows on.
    process_.setProcessEnvironment(env);
    // A folder whose name is not UTF-8 is reached through a link (the toolkit's file names are
    // UTF-8); the viewer still finds itself in the folder the link leads to.
    fs::path start = folder();
    if (QString::fromLocal8Bit(start.c_str()).toLocal8Bit() != QByteArray(start.c_str())) {
      start = scratch_ / "link-to-catalogue";
      fs::remove(start);
      fs::create_directory_symlink(folder(), start);
    }
    process_.setWorkingDirectory(QString::fromLocal8Bit(start.c_str()));
    const QString program = QString::fromLocal8Bit((start / "catalogo").c_str());
    process_.setProgram(launcher.isEmpty() ? program : launcher.front());
    if (!launcher.isEmpty()) process_.setArguments(launcher.mid(1) << program);
    process_.start();
    return process_.waitForStarted(10000);
  }

  // The close box: the window manager is asked to close the main window over X, as a pager or
  // a task bar asks it, and asks the viewer in turn. Sent by the test, so the window's thread may
  // be held. False when no main window was shown within 5 s or the request could not be sent.
  bool CloseBox();

  // Sends one command line; the player's answer line, or "" when none came in time. "close" is
  // the close box (CloseBox), answered "ok" once asked.
  std::string Send(const std::string& line, int milliseconds = 30000) {
    if (line == "close") return CloseBox() ? "ok" : "error no main window to close";
    process_.write((line + "\n").c_str());
    QElapsedTimer timer;
    timer.start();
    while (!process_.canReadLine()) {
      if (process_.state() == QProcess::NotRunning || timer.elapsed() > milliseconds) return {};
      process_.waitForReadyRead(100);
    }
    return process_.readLine().trimmed().toStdString();
  }

  // Real X input, as the customer's: xdotool's arguments ("key Escape"); false when it failed.
  static bool X(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }
  // A real key stroke, held down for a moment as a hand holds it ("Escape"), or for longer.
  static bool XKey(const QString& key, double seconds = 0.15) {
    return X({"keydown", key, "sleep", QString::number(seconds), "keyup", key});
  }
  // A real click of a button (1 left, 3 right) at a point of the stage.
  bool XClick(int button, int x, int y) {
    const QStringList at = QString::fromStdString(Send("at " + std::to_string(x) + " " + std::to_string(y))).split(' ');
    if (at.size() != 3) return false;
    return X({"mousemove", at[1], at[2], "click", QString::number(button)});
  }
  // Waits until what the viewer shows ("menu", "box", "none") answers `shown` with that start.
  bool WaitShown(const std::string& what, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    do {
      if (Send("shown").rfind("= " + what, 0) == 0) return true;
      QThread::msleep(50);
    } while (timer.elapsed() < milliseconds && Running());
    return false;
  }
  bool Running() const { return process_.state() == QProcess::Running; }

  // The exit status once the viewer has ended; -1 while it runs after the time given, -2
  // when it crashed.
  int WaitForExit(int milliseconds = 30000) {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(milliseconds)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
  }

  // How the viewer ended, once it has: "status N", or "signal N" for one that a signal ended (a
  // fault, a kill by the system).
  std::string Ending() {
    process_.waitForFinished(5000);
    const bool crashed = process_.exitStatus() == QProcess::CrashExit;
    return (crashed ? "signal " : "status ") + std::to_string(process_.exitCode());
  }

  // What each thread of the running viewer waits in, one "name: kernel wait" a line (for a
  // viewer that answers no command).
  std::string ThreadsWaiting() {
    std::string lines;
    const fs::path tasks = "/proc/" + std::to_string(process_.processId()) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
      std::ifstream comm(task.path() / "comm"), wchan(task.path() / "wchan");
      std::string name, wait;
      std::getline(comm, name);
      std::getline(wchan, wait);
      lines += name + ": " + wait + "\n";
    }
    return lines;
  }

  QProcess& Process() { return process_; }
  std::string ErrorOutput() { return process_.readAllStandardError().toStdString(); }
  // Whether the temporary folder is empty; safe while the viewer empties it.
  bool TmpEmpty() const {
    std::error_code error;
    return fs::directory_iterator(tmp(), error) == fs::directory_iterator() && !error;
  }
  // What the viewer left in its temporary folder, one path a line ("" when nothing).
  std::string Leftovers() const {
    std::string left;
    for (const auto& e : fs::recursive_directory_iterator(tmp())) left += fs::relative(e.path(), tmp()).string() + "\n";
    return left;
  }

 private:
  fs::path scratch_, folder_, tmp_, config_;
  QProcess process_;
};

// The answer of a script expression, through a movie variable: "= <value as text>".
inline std::string Eval(DrivenViewer& viewer, const std::string& expression) {
  viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('answer', '' + (" + expression + "));");
  return viewer.Send("get answer");
}

// Asks `condition` every 50 ms of the viewer's own waiting until it holds; false after `milliseconds`.
inline bool WaitUntil(DrivenViewer& viewer, const std::function<bool()>& condition, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    viewer.Send("wait 50");
  }
  return true;
}

// The slowest answer of the window to a command over `milliseconds`.
inline qint64 SlowestAnswer(DrivenViewer& viewer, int milliseconds) {
  QElapsedTimer total;
  total.start();
  qint64 slowest = 0;
  do {
    QElapsedTimer one;
    one.start();
    if (viewer.Send("wait 10", 10000) != "ok") return 10000;
    slowest = std::max(slowest, one.elapsed());
  } while (total.elapsed() < milliseconds);
  return slowest;
}

// A number of /proc/<pid>/<file>'s line that begins with `field` (-1: none).
inline long long ProcNumber(qint64 pid, const char* file, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return -1;
}

// The threads of a process.
inline long long ThreadsOf(qint64 pid) { return ProcNumber(pid, "status", "Threads:"); }

// The processor time a process has spent so far, its own and the system's for it, in seconds.
inline double CpuSecondsOf(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's name (which may hold spaces) in parentheses.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoll(field);
    if (i == 15) system = std::stoll(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// Shows a page of the catalogue folder (so that the web engine has started, which takes seconds
// of its own) and waits until the browser is there.
inline bool ShowPage(DrivenViewer& viewer, const std::string& file) {
  if (viewer.Send("set iURL files/" + file) != "ok" || viewer.Send("fire Tarpo_Run GO2HTML") != "ok") return false;
  for (int i = 0; i < 100; ++i) {
    viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('at', ie.activex.LocationURL);");
    const std::string at = viewer.Send("get at");
    if (at.size() >= file.size() && at.compare(at.size() - file.size(), file.size(), file) == 0) return true;
    viewer.Send("wait 100");
  }
  return false;
}

// Opens an attachment of the catalogue folder through the catalogue's OPENFILE, in the media
// player that OPENFILE makes (its control's variable "player").
inline void OpenAttachment(DrivenViewer& viewer, const std::string& file) {
  ASSERT_EQ(viewer.Send("set adjunto files\\" + file), "ok");
  ASSERT_EQ(viewer.Send("fire Tarpo_Run OPENFILE"), "ok");
}

// The media player's "= PlayState ErrorCode".
inline std::string MediaPlayerState(DrivenViewer& viewer) {
  viewer.Send("fire Tarpo_Eval FlashPlayer.setVariable('state', player.activex.PlayState + ' ' + player.activex.ErrorCode);");
  return viewer.Send("get state");
}

}  // namespace catalogo::test
