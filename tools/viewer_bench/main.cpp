// Start-up benchmark of the viewer: starts the packed catalogo, with its real INITIALIZE, from a
// catalogue folder of its own (the program and a "catalogo.swf" beside it), measures the time
// until the program reports the first frame of its main window, then closes it with SIGTERM
// (not measured).
//   tolvane_viewer_bench [benchmark options]
// BM_StartToFirstFrame runs the viewer on the offscreen platform, so no display is needed.
// BM_StartOnTheDisplay runs it on the X server of DISPLAY (under Xvfb: xvfb-run -a
// tolvane_viewer_bench), and also reports the memory the idle viewer holds a while after its
// window showed: its own resident set (rss_MB) and with its helper processes (with_helpers_MB).
// Both use a temporary and a configuration folder inside the benchmark's own folder.
#include <benchmark/benchmark.h>
#include "tools/UsoBenchmark.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A 640 x 480 movie with a background colour and one frame.
const std::array<unsigned char, 30> kMovie = {0x46, 0x57, 0x53, 0x06, 0x1E, 0x00, 0x00, 0x00, 0x78, 0x00,
                                              0x06, 0x40, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x0C, 0x01,
                                              0x00, 0x43, 0x02, 0x33, 0x66, 0x99, 0x40, 0x00, 0x00, 0x00};

struct Folder {
  fs::path path;
  Folder() {
    static const fs::path base = fs::temp_directory_path();  // before the benchmark changes TMP
    path = base / ("viewer-bench-" + std::to_string(getpid()));
    fs::create_directories(path / "tmp");
    // The desktop's runtime folder, where the sound library keeps its socket (without one it
    // makes a folder of its own in the temporary folder).
    fs::create_directories(path / "runtime");
    fs::permissions(path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (path / "runtime").c_str(), 1);
    fs::copy_file(CATALOGO_FILE, path / "catalogo", fs::copy_options::overwrite_existing);
    std::ofstream(path / "catalogo.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(kMovie.data()), kMovie.size());
  }
  ~Folder() { fs::remove_all(path); }
};

// Resident memory of a process in bytes (0 when it is gone).
double ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
  }
  return 0;
}

// The processes that pid started, and theirs.
std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // (process, parent)
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2) parents.emplace_back(std::stoi(name), parent);
  }
  std::vector<pid_t> found{pid};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [process, parent] : parents) {
      if (parent == found[i]) found.push_back(process);
    }
  }
  found.erase(found.begin());
  return found;
}

struct Memory {
  double own = 0, withHelpers = 0;
};

// Starts the viewer and waits for its first-frame line; the elapsed seconds, or a negative
// value when the viewer ended without one. With `memory`, the viewer is left idle for a while
// after its window showed and its memory is read before it is closed.
double StartOnce(const Folder& folder, Memory* memory = nullptr) {
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string program = (folder.path / "catalogo").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  double seconds = -1;
  if (spawned == 0) {
    char buffer[64];
    std::string line;
    ssize_t n;
    while (line.find('\n') == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0) line.append(buffer, n);
    if (line.rfind("first frame", 0) == 0) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (memory != nullptr) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        memory->own = ResidentBytes(child);
        memory->withHelpers = memory->own;
        for (pid_t helper : Descendants(child)) memory->withHelpers += ResidentBytes(helper);
      }
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
  }
  close(out[0]);
  return seconds;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  Folder folder;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("CATALOGO_FIRST_FRAME_NOTICE", "1", 1);
  setenv("TMP", (folder.path / "tmp").c_str(), 1);
  // The viewer keeps its stored settings under the user's configuration folder: one of its own.
  setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
  for (auto _ : state) {
    const double seconds = StartOnce(folder);
    if (seconds < 0) {
      state.SkipWithError("the viewer ended without showing its window");
      break;
    }
    state.SetIterationTime(seconds);
  }
  if (!fs::is_empty(folder.path / "tmp")) state.SkipWithError("the viewer left files in its temporary folder");
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartOnTheDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no X display (run under xvfb-run -a)");
    return;
  }
  Folder folder;
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("CATALOGO_FIRST_FRAME_NOTICE", "1", 1);
  setenv("TMP", (folder.path / "tmp").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (folder.path / "config").c_str(), 1);
  Memory total;
  int runs = 0;
  for (auto _ : state) {
    Memory memory;
    const double seconds = StartOnce(folder, &memory);
    if (seconds < 0) {
      state.SkipWithError("the viewer ended without showing its window");
      break;
    }
    state.SetIterationTime(seconds);
    total.own += memory.own;
    total.withHelpers += memory.withHelpers;
    ++runs;
  }
  if (runs > 0) {
    state.counters["rss_MB"] = total.own / runs / 1e6;
    state.counters["with_helpers_MB"] = total.withHelpers / runs / 1e6;
  }
  if (!fs::is_empty(folder.path / "tmp")) state.SkipWithError("the viewer left files in its temporary folder");
}
BENCHMARK(BM_StartOnTheDisplay)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr const char* kUso =
    "usage: tolvane_viewer_bench [options]\n"
    "Starts the packed viewer with its real INITIALIZE from a catalogue folder of its own and\n"
    "times it until its main window shows its first frame:\n"
    "  BM_StartToFirstFrame   on the offscreen platform (no display needed)\n"
    "  BM_StartOnTheDisplay   on the X server of DISPLAY (xvfb-run -a tolvane_viewer_bench), with\n"
    "                         the memory the idle viewer holds (rss_MB, with_helpers_MB)\n"
    TOLVANE_OPCIONES_BENCHMARK;

}  // namespace

int main(int argc, char** argv) { return herramientas::correr_benchmarks(argc, argv, kUso); }
