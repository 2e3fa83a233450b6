#pragma once
// A stalling medium for a test: the file system of StallingFuse.cpp mounted on a folder, holding
// the requests its rules name. Whatever the test does (and when it fails), the guard's end
// releases everything: the mount is detached, the file system is ended (killed when it does not
// end), which fails every request still held, so no process stays stuck in it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/viewer/driven/DrivenViewer.h"

extern char** environ;

namespace catalogo::test {

class StallingMount {
 public:
  // Serves `source` read-only on `mountPoint`, holding what `rules` say (see StallingFuse.cpp).
  StallingMount(const std::filesystem::path& source, const std::filesystem::path& mountPoint,
                const std::vector<std::string>& rules)
      : mountPoint_(mountPoint) {
    if (std::string(STALLING_FUSE).empty()) {
      problem_ = "the stalling file system was not built (libfuse3 missing)";
      return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
      problem_ = "no usable /dev/fuse";
      return;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      problem_ = "no pipe";
      return;
    }
    output_ = out[0];
    std::vector<std::string> words{STALLING_FUSE, source.string(), mountPoint.string()};
    words.insert(words.end(), rules.begin(), rules.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      problem_ = "the stalling file system could not be started";
      return;
    }
    std::string line;
    while (ReadLine(line, 10000)) {
      if (line == "mounted") return;
      problem_ += line + "\n";
    }
    problem_ = "mounting FUSE failed: " + (problem_.empty() ? std::string("no answer") : problem_);
  }

  ~StallingMount() { End(); }
  StallingMount(const StallingMount&) = delete;
  StallingMount& operator=(const StallingMount&) = delete;

  // Why the medium is not there ("" when it is).
  const std::string& Problem() const { return problem_; }

  // Waits until a request of `name` (its path under the source folder) is held at `point`
  // ("open", "getattr", "read").
  bool WaitHeld(const std::string& name, const std::string& point, int milliseconds) {
    const std::string wanted = "held /" + name + " " + point;
    QElapsedTimer timer;
    timer.start();
    std::string line;
    while (timer.elapsed() < milliseconds && ReadLine(line, int(milliseconds - timer.elapsed()))) {
      if (line == wanted) return true;
    }
    return false;
  }

  // Waits until requests of `count` different files are held at `point`; how many were.
  int WaitHeldFiles(const std::string& point, int count, int milliseconds) {
    std::set<std::string> files;
    QElapsedTimer timer;
    timer.start();
    std::string line;
    while (static_cast<int>(files.size()) < count && timer.elapsed() < milliseconds &&
           ReadLine(line, int(milliseconds - timer.elapsed()))) {
      const std::string suffix = " " + point;
      if (line.rfind("held /", 0) == 0 && line.size() > suffix.size() &&
          line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
        files.insert(line.substr(6, line.size() - 6 - suffix.size()));
      }
    }
    return static_cast<int>(files.size());
  }

  // Detaches the mount and ends the file system: every request it held fails.
  void End() {
    if (pid_ > 0) {
      if (umount2(mountPoint_.c_str(), MNT_DETACH) != 0) {
        const std::string command = "fusermount3 -u -z '" + mountPoint_.string() + "' 2>/dev/null";
        [[maybe_unused]] const int ignored = std::system(command.c_str());
      }
      kill(pid_, SIGTERM);
      if (!Reaped(5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
    }
    if (output_ >= 0) close(output_);
    output_ = -1;
  }

 private:
  // The next line of the file system's output; false when none came in time or it ended.
  bool ReadLine(std::string& line, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      const int left = milliseconds - int(timer.elapsed());
      pollfd ready{output_, POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, left) <= 0) return false;
      char bytes[512];
      const ssize_t n = read(output_, bytes, sizeof bytes);
      if (n <= 0) return false;
      pending_.append(bytes, std::size_t(n));
    }
  }

  bool Reaped(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (timer.elapsed() > milliseconds) return false;
      QThread::msleep(10);
    }
    return true;
  }

  std::filesystem::path mountPoint_;
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
  std::string problem_;
};

// Ends the viewer by SIGTERM while `medium` (when there is one) may still hold its requests: the
// temporary folder is gone within 3 s, and the process ends cleanly once the medium goes.
inline void EndWhileHeld(DrivenViewer& viewer, StallingMount* medium) {
  QElapsedTimer ending;
  ending.start();
  kill(pid_t(viewer.Process().processId()), SIGTERM);
  while (ending.elapsed() < 3000 && !viewer.Process().waitForFinished(10) && !viewer.TmpEmpty()) {
  }
  EXPECT_EQ(viewer.Leftovers(), "") << "the temporary folder was kept";
  if (medium != nullptr) medium->End();
  EXPECT_NE(viewer.WaitForExit(5000), -1);
  EXPECT_EQ(viewer.Process().exitStatus(), QProcess::NormalExit) << viewer.ErrorOutput();
}

}  // namespace catalogo::test
