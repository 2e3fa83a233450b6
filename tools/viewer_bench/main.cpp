// Viewer benchmark: the packed catalogo started from a catalogue folder of its own (the program
// and a "catalogo.swf" beside it), each measure taken against a reference of the toolkit in the
// same run, the two started in turn, so that a busy machine weighs on both alike.
//   tolvane_viewer_bench [--runs=N] [benchmark options]
// Each benchmark makes N runs (5 unless told) of the viewer and of its reference and reports the
// median and the worst of the viewer, of the reference and of their ratio (one run of each
// against the other):
// - BM_StartToFirstFrame: the time from starting the viewer to the first frame of its main window,
//   on the offscreen platform (no display needed), against a minimal window of the toolkit.
// - BM_StartOnTheDisplay: the same on the X server of DISPLAY (under Xvfb: xvfb-run -a
//   tolvane_viewer_bench), also reporting the memory the idle viewer holds a while after its
//   window showed: its own resident set (rss_MB) and with its helper processes (with_helpers_MB).
// - BM_LongPage: on the X server, the time from asking the viewer's browser (placed as GO2HTML
//   places it, its web engine started) for a page holding a table of 5,000 rows until the page
//   has loaded and drawn a frame, against a plain web view of the toolkit of the same size
//   showing the same page (or, with --against=<file>, the same page in another packed page
//   viewer, as below).
// - BM_LongPageThroughAScheme: the same against the plain web view given the page by a scheme
//   handler of the toolkit instead of reading it from the disk itself, as the viewer's door does.
// - BM_ManyPictures: on the X server, the same for a page of 200 pictures (each a file of the
//   catalogue folder, 4 to 40 KB) until the last has loaded and a frame is drawn, against the
//   same page in another packed page viewer given with --against=<file> (an earlier build of
//   this one, its long_page/catalogo), or else in a plain web view of the toolkit.
// - BM_LargePdfFirstPage: offscreen, a PDF document of 200 MB (pages of pictures, made once by
//   the probe), the time until its first page is drawn and the most memory held meanwhile
//   (viewer_MB), in the viewer's PDF control (tolvane_pdf_probe viewer) against the toolkit's own
//   document loading the file from its path (path_MB); also reported: the toolkit's document
//   given the whole file's bytes, as the viewer's control once did (whole_ms, whole_MB).
// The viewer is closed with SIGTERM (not measured). Temporary and configuration folders are the
// benchmark's own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/UsoBenchmark.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A 640 x 480 movie with a background colour and one frame.
const std::array<unsigned char, 30> kMovie = {0x46, 0x57, 0x53, 0x06, 0x1E, 0x00, 0x00, 0x00, 0x78, 0x00,
                                              0x06, 0x40, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x0C, 0x01,
                                              0x00, 0x43, 0x02, 0x33, 0x66, 0x99, 0x40, 0x00, 0x00, 0x00};

int gRuns = 5;

// A page with a table of 5,000 rows that sets its title to "shown" once it has loaded and
// drawn a frame.
std::string LongPage() {
  std::ostringstream page;
  page << "<html><head><title>Long</title></head><body><table border='1'>";
  for (int i = 0; i < 5000; ++i) {
    page << "<tr><td>" << i << "</td><td>Article " << i << "</td><td>Reference R-" << 10000 + i << "</td><td>"
         << i % 500 << "." << i % 100 << " EUR</td></tr>";
  }
  page << "</table><script>onload = function () { requestAnimationFrame(function () {"
          " requestAnimationFrame(function () { document.title = 'shown'; }); }); };</script></body></html>";
  return page.str();
}

// A page of 200 pictures, each its own file "pic<i>.bmp" beside it, that sets its title to
// "shown" once the last picture has loaded and a frame is drawn.
std::string PicturesPage() {
  std::ostringstream page;
  page << "<html><head><title>Pictures</title><script>var left = 200; function one() { if (--left == 0)"
          " requestAnimationFrame(function () { requestAnimationFrame(function () { document.title = 'shown'; }); }); }"
          "</script></head><body>";
  for (int i = 0; i < 200; ++i) page << "<img width='32' height='32' onload='one()' onerror='one()' src='pic" << i << ".bmp'>";
  page << "</body></html>";
  return page.str();
}

// An uncompressed 24-bit picture of `side` x `side` pixels, its colours from `seed`.
std::string BmpPicture(int side, int seed) {
  const int row = (side * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(row * side), size = 54 + pixels;
  std::string b = "BM";
  auto u32 = [&b](std::uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&b](std::uint16_t v) { b += char(v & 0xFF); b += char(v >> 8); };
  u32(size); u32(0); u32(54); u32(40); u32(static_cast<std::uint32_t>(side)); u32(static_cast<std::uint32_t>(side));
  u16(1); u16(24); u32(0); u32(pixels); u32(2835); u32(2835); u32(0); u32(0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < row; ++x) b += char((x * 7 + y * 13 + seed * 31) & 0xFF);
  }
  return b;
}

std::string gAgainst;  // --against: the packed page viewer to compare with

struct Folder {
  fs::path path;
  // A catalogue folder with `program` as its viewer.
  explicit Folder(const fs::path& program) {
    static const fs::path base = fs::temp_directory_path();  // before the benchmark changes TMP
    path = base / ("viewer-bench-" + std::to_string(getpid()));
    fs::remove_all(path);
    fs::create_directories(path / "tmp");
    fs::create_directories(path / "files");
    // The desktop's runtime folder, where the sound library keeps its socket (without one it
    // makes a folder of its own in the temporary folder).
    fs::create_directories(path / "runtime");
    fs::permissions(path / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (path / "runtime").c_str(), 1);
    setenv("TMP", (path / "tmp").c_str(), 1);
    // The viewer keeps its stored settings under the user's configuration folder: one of its own.
    setenv("XDG_CONFIG_HOME", (path / "config").c_str(), 1);
    fs::copy_file(program, path / "catalogo", fs::copy_options::overwrite_existing);
    std::ofstream(path / "catalogo.swf", std::ios::binary)
        .write(reinterpret_cast<const char*>(kMovie.data()), kMovie.size());
  }
  ~Folder() { fs::remove_all(path); }
  bool TmpEmpty() const { return fs::is_empty(path / "tmp"); }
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

// A program started with its standard output on a pipe, stopped with SIGTERM at the end.
class Started {
 public:
  Started(const std::vector<std::string>& arguments, const fs::path& folder) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    start_ = Clock::now();
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Started() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
  }
  pid_t Pid() const { return pid_; }
  Clock::time_point Start() const { return start_; }
  // The next line the program writes; nothing when it ended first.
  std::optional<std::string> Line() {
    if (pid_ <= 0) return std::nullopt;
    std::string line;
    char c;
    while (read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
  Clock::time_point start_;
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Seconds from starting the program until it reports its first frame; negative when it ended
// without one. With `memory` (own, with helpers) it is read a while after the frame.
double StartToFirstFrame(const fs::path& program, const Folder& folder, std::pair<double, double>* memory = nullptr) {
  Started started({program.string()}, folder.path);
  const auto line = started.Line();
  if (!line || line->rfind("first frame", 0) != 0) return -1;
  const double seconds = Seconds(started.Start());
  if (memory != nullptr) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    memory->first = ResidentBytes(started.Pid());
    memory->second = memory->first;
    for (pid_t helper : Descendants(started.Pid())) memory->second += ResidentBytes(helper);
  }
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double Worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Runs the viewer and its reference in turn, `gRuns` times, and reports both and their ratio.
// Each measure gives seconds, or a negative value when it failed.
void Compare(benchmark::State& state, const char* reference, const std::function<double()>& viewer,
             const std::function<double()>& toolkit) {
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    const double t = toolkit();
    const double v = viewer();
    if (v < 0 || t < 0) {
      state.SkipWithError(v < 0 ? "the viewer failed to show it" : "the reference failed to show it");
      return;
    }
    state.SetIterationTime(v);
    ours.push_back(v);
    theirs.push_back(t);
    ratios.push_back(v / t);
  }
  state.counters["viewer_median_ms"] = Median(ours) * 1000;
  state.counters["viewer_worst_ms"] = Worst(ours) * 1000;
  state.counters[std::string(reference) + "_median_ms"] = Median(theirs) * 1000;
  state.counters[std::string(reference) + "_worst_ms"] = Worst(theirs) * 1000;
  state.counters["ratio_median"] = Median(ratios);
  state.counters["ratio_worst"] = Worst(ratios);
}

bool NeedsDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") != nullptr) return true;
  state.SkipWithError("no X display (run under xvfb-run -a)");
  return false;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  Folder folder(CATALOGO_FILE);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("CATALOGO_FIRST_FRAME_NOTICE", "1", 1);
  Compare(
      state, "minimal_window", [&] { return StartToFirstFrame(folder.path / "catalogo", folder); },
      [&] { return StartToFirstFrame(MINIMAL_WINDOW, folder); });
  if (!folder.TmpEmpty()) state.SkipWithError("the viewer left files in its temporary folder");
}

void BM_StartOnTheDisplay(benchmark::State& state) {
  if (!NeedsDisplay(state)) return;
  Folder folder(CATALOGO_FILE);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("CATALOGO_FIRST_FRAME_NOTICE", "1", 1);
  double own = 0, withHelpers = 0;
  int runs = 0;
  Compare(
      state, "minimal_window",
      [&] {
        std::pair<double, double> memory;
        const double seconds = StartToFirstFrame(folder.path / "catalogo", folder, &memory);
        own += memory.first;
        withHelpers += memory.second;
        ++runs;
        return seconds;
      },
      [&] { return StartToFirstFrame(MINIMAL_WINDOW, folder); });
  if (runs > 0) {
    state.counters["rss_MB"] = own / runs / 1e6;
    state.counters["with_helpers_MB"] = withHelpers / runs / 1e6;
  }
  if (!folder.TmpEmpty()) state.SkipWithError("the viewer left files in its temporary folder");
}

// Seconds that a "shown <ms>" line gives; negative when there is none.
double ShownSeconds(const std::string& line) {
  int ms = -1;
  return std::sscanf(line.c_str(), "shown %d", &ms) == 1 && ms >= 0 ? ms / 1000.0 : -1;
}

// The long page in the viewer: the time its start script measured, read from the trace file.
double LongPageInTheViewer(const Folder& folder) {
  const fs::path trace = folder.path / "shown.txt";
  fs::remove(trace);
  Started viewer({(folder.path / "catalogo").string()}, folder.path);
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < until && kill(viewer.Pid(), 0) == 0) {
    std::ifstream file(trace);
    std::string line;
    if (std::getline(file, line) && ShownSeconds(line) >= 0) return ShownSeconds(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

double LongPageInAPlainView(const Folder& folder, bool throughAScheme = false) {
  std::vector<std::string> arguments{PLAIN_WEB_VIEW, (folder.path / "files" / "long.htm").string()};
  if (throughAScheme) arguments.insert(arguments.begin() + 1, "--through-a-scheme-handler");
  Started view(arguments, folder.path);
  const auto line = view.Line();
  return line ? ShownSeconds(*line) : -1;
}

// The page in the packed page viewer `program`, copied into the folder first.
std::function<double()> ViewerOf(const Folder& folder, const fs::path& program) {
  return [&folder, program] {
    fs::copy_file(program, folder.path / "catalogo", fs::copy_options::overwrite_existing);
    return LongPageInTheViewer(folder);
  };
}

// A catalogue folder holding the long page, the viewer ready to show it.
struct LongPageFolder : Folder {
  LongPageFolder() : Folder(LONG_PAGE_VIEWER) {
    fs::copy_file(PLAYER_LIBRARY, path / "libShockwaveFlash.so", fs::copy_options::overwrite_existing);
    std::ofstream(path / "files" / "long.htm") << LongPage();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("CATALOGO_FIRST_FRAME_NOTICE");
    setenv("VIEWER_BENCH_TRACE", (path / "shown.txt").c_str(), 1);
  }
};

void BM_LongPage(benchmark::State& state) {
  if (!NeedsDisplay(state)) return;
  LongPageFolder folder;
  if (gAgainst.empty()) {
    Compare(
        state, "plain_web_view", [&] { return LongPageInTheViewer(folder); }, [&] { return LongPageInAPlainView(folder); });
  } else {
    Compare(state, "against", ViewerOf(folder, LONG_PAGE_VIEWER), ViewerOf(folder, gAgainst));
  }
}

// The same against the plain web view given the page by a scheme handler of the toolkit: what the
// viewer's door costs beyond the engine's own cost of a page that does not come from its disk.
void BM_LongPageThroughAScheme(benchmark::State& state) {
  if (!NeedsDisplay(state)) return;
  LongPageFolder folder;
  Compare(
      state, "plain_scheme_view", [&] { return LongPageInTheViewer(folder); },
      [&] { return LongPageInAPlainView(folder, true); });
}

void BM_ManyPictures(benchmark::State& state) {
  if (!NeedsDisplay(state)) return;
  Folder folder(LONG_PAGE_VIEWER);
  fs::copy_file(PLAYER_LIBRARY, folder.path / "libShockwaveFlash.so", fs::copy_options::overwrite_existing);
  std::ofstream(folder.path / "files" / "pictures.htm") << PicturesPage();
  for (int i = 0; i < 200; ++i) {
    std::ofstream(folder.path / "files" / ("pic" + std::to_string(i) + ".bmp"), std::ios::binary)
        << BmpPicture(36 + (i % 10) * 8, i);
  }
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("CATALOGO_FIRST_FRAME_NOTICE");
  setenv("VIEWER_BENCH_TRACE", (folder.path / "shown.txt").c_str(), 1);
  setenv("VIEWER_BENCH_PAGE", "files/pictures.htm", 1);
  const auto viewer = ViewerOf(folder, LONG_PAGE_VIEWER);
  if (gAgainst.empty()) {
    Compare(state, "plain_web_view", viewer, [&] {
      Started view({PLAIN_WEB_VIEW, (folder.path / "files" / "pictures.htm").string()}, folder.path);
      const auto line = view.Line();
      return line ? ShownSeconds(*line) : -1;
    });
  } else {
    Compare(state, "against", viewer, ViewerOf(folder, gAgainst));
  }
  unsetenv("VIEWER_BENCH_PAGE");
}

// A line "shown <ms> <MB>" of the PDF probe: seconds, and the MB in `memory`; negative when it
// failed.
double PdfFirstPage(const char* how, const fs::path& file, std::vector<double>& memory) {
  Started probe({PDF_PROBE, how, file.string()}, file.parent_path());
  const auto line = probe.Line();
  int ms = -1;
  double megabytes = 0;
  if (!line || std::sscanf(line->c_str(), "shown %d %lf", &ms, &megabytes) != 2) return -1;
  memory.push_back(megabytes);
  return ms / 1000.0;
}

void BM_LargePdfFirstPage(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path folder = fs::temp_directory_path() / ("viewer-bench-pdf-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "large.pdf";
  {
    Started make({PDF_PROBE, "make", file.string(), "200"}, folder);
    make.Line();  // nothing: until it has ended
  }
  if (!fs::exists(file)) {
    state.SkipWithError("the document could not be made");
    return;
  }
  std::vector<double> ours, theirs, whole, wholeMemory;
  Compare(
      state, "path", [&] { return PdfFirstPage("viewer", file, ours); }, [&] { return PdfFirstPage("path", file, theirs); });
  std::vector<double> seconds;
  for (int run = 0; run < gRuns; ++run) seconds.push_back(PdfFirstPage("memory", file, wholeMemory));
  if (!ours.empty() && !theirs.empty() && !wholeMemory.empty()) {
    state.counters["viewer_MB_median"] = Median(ours);
    state.counters["viewer_MB_worst"] = Worst(ours);
    state.counters["path_MB_median"] = Median(theirs);
    state.counters["whole_ms_median"] = Median(seconds) * 1000;
    state.counters["whole_MB_median"] = Median(wholeMemory);
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  fs::remove_all(folder);
}

constexpr const char* kUso =
    "usage: tolvane_viewer_bench [--runs=N] [options]\n"
    "Starts the packed viewer from a catalogue folder of its own, each measure taken against a\n"
    "reference of the toolkit in the same run (N runs of each, 5 unless told; median and worst of\n"
    "the viewer, the reference and their ratio):\n"
    "  BM_StartToFirstFrame   start to the first frame, offscreen, against a minimal window\n"
    "  BM_StartOnTheDisplay   the same on the X server of DISPLAY (xvfb-run -a), with the memory\n"
    "                         the idle viewer holds (rss_MB, with_helpers_MB)\n"
    "  BM_LongPage            a page of a 5,000-row table in the viewer's browser, against a plain\n"
    "                         web view of the toolkit (or the viewer of --against=<file>)\n"
    "  BM_LongPageThroughAScheme  the same against the plain web view given the page by a\n"
    "                         scheme handler of the toolkit (the engine's own cost of such pages)\n"
    "  BM_ManyPictures        a page of 200 pictures in the viewer's browser, against the same\n"
    "                         page in the packed page viewer of --against=<file> (an earlier\n"
    "                         build's long_page/catalogo), else in a plain web view\n"
    "  BM_LargePdfFirstPage   a 200 MB PDF's first page in the viewer's PDF control, offscreen,\n"
    "                         against the toolkit's document loading it from its path; with the\n"
    "                         memory each held (and the old way: the whole file's bytes given)\n"
    TOLVANE_OPCIONES_BENCHMARK;

}  // namespace

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      gRuns = std::max(1, std::atoi(argv[i] + 7));
    } else if (std::strncmp(argv[i], "--against=", 10) == 0) {
      gAgainst = argv[i] + 10;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  for (const auto& [name, function] : {std::pair{"BM_StartToFirstFrame", &BM_StartToFirstFrame},
                                       std::pair{"BM_StartOnTheDisplay", &BM_StartOnTheDisplay},
                                       std::pair{"BM_LongPage", &BM_LongPage},
                                       std::pair{"BM_LongPageThroughAScheme", &BM_LongPageThroughAScheme},
                                       std::pair{"BM_ManyPictures", &BM_ManyPictures},
                                       std::pair{"BM_LargePdfFirstPage", &BM_LargePdfFirstPage}}) {
    benchmark::RegisterBenchmark(name, function)->UseManualTime()->Iterations(gRuns)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
