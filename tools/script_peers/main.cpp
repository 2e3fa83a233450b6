// tolvane_script_peers: compares the script engine's speed with peer engines.
//   tolvane_script_peers [-n runs] [-m] [-o] [scripts-folder]
// Each ".js" script of the folder (ES3-level code whose output goes through trace) runs with
// our runner and with each peer engine found on the PATH ("mujs", "duk"), in rounds (ours, then
// each peer), so that the engines of one round meet the same load of a shared machine. Outputs
// must agree; a script whose outputs differ is reported and left out of the mean. Prints the
// median seconds of each engine, the median and the worst over the rounds of the ratio of ours
// to the faster peer, and the geometric mean of the median ratios. The folder "growth" beside
// the default scripts holds scripts that grow tables to large sizes; name it to run them.
// With -m, each script's line is followed by the median peak resident memory of each engine
// (the folder "memory" holds scripts that keep much text alive). With -o only our runner runs
// (for scripts no peer takes, such as the bounds of the regular expressions in
// tools/script_runner/regexp_bounds): each script's median and worst seconds and its last
// line of output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "PeerComparison.h"
#include "tools/Uso.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double seconds = 0.0;
  double peakMiB = 0.0;  // the child's peak resident memory
  std::string output;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs program with one argument, standard output to a file; the wall time, the peak memory
// and the output.
Run runOnce(const std::string& program, const fs::path& script, const fs::path& outputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string scriptText = script.string();
  char* argv[] = {const_cast<char*>(program.c_str()), scriptText.data(), nullptr};
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.output = readFile(outputFile);
  return run;
}

std::string lastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// Our runner alone: each script's median and worst seconds over the runs, and its output's last
// line (the last run's); a failed run is marked.
int runOursOnly(const std::vector<fs::path>& scripts, int runs, const fs::path& work) {
  std::printf("%-28s %8s %8s   last line of output (%d runs)\n", "script", "median", "worst",
              runs);
  bool allRan = true;
  for (const fs::path& script : scripts) {
    std::vector<double> times;
    Run last;
    bool ran = true;
    for (int round = 0; round < runs; ++round) {
      last = runOnce(TOLVANE_SCRIPT_RUNNER, script, work / "ours.txt");
      ran = ran && last.ok;
      times.push_back(last.seconds);
    }
    std::printf("%-28s %8.3f %8.3f   %s%s\n", script.stem().string().c_str(), peers::median(times),
                *std::max_element(times.begin(), times.end()), lastLine(last.output).c_str(),
                ran ? "" : "   (failed)");
    allRan = allRan && ran;
  }
  fs::remove_all(work);
  return allRan ? 0 : 1;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

constexpr const char* kUso =
    "usage: tolvane_script_peers [-n runs] [-m] [-o] [scripts-folder]\n"
    "Runs each \".js\" script of the folder with our runner and with each peer engine found on the\n"
    "PATH (mujs, duk), the best of the runs counting; prints the seconds of each engine, the\n"
    "ratio of ours to the faster peer and the geometric mean of the ratios. Default: 3 runs.\n"
    "-m also prints each engine's median peak memory (MB) for each script.\n"
    "-o runs our runner alone: each script's median and worst seconds and its last output line.\n";

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  int runs = 3;
  bool memory = false;
  bool oursOnly = false;
  fs::path folder = TOLVANE_PEER_SCRIPTS;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "-m") == 0) {
      memory = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      oursOnly = true;
    } else {
      folder = argv[i];
    }
  }
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".js") scripts.push_back(entry.path());
  }
  std::sort(scripts.begin(), scripts.end());
  const fs::path work = fs::temp_directory_path() / ("tolvane_peers_" + std::to_string(getpid()));
  fs::create_directories(work);
  if (oursOnly) return runOursOnly(scripts, runs, work);
  std::vector<peers::PeerEngine> engines;
  for (const char* program : {"mujs", "duk"}) {
    if (onPath(program)) engines.push_back({program, program});
  }
  if (engines.empty()) {
    std::cerr << "no peer engine (mujs, duk) on the PATH\n";
    fs::remove_all(work);
    return 1;
  }

  std::printf("%-16s %8s", "script", "ours");
  for (const auto& e : engines) std::printf(" %8s", e.name.c_str());
  std::printf("   ratio to the faster peer: median (worst) of %d rounds\n", runs);
  std::vector<double> ratios;
  bool allAgree = true;
  for (const fs::path& script : scripts) {
    const fs::path peerScript = work / script.filename();
    {
      std::ofstream out(peerScript, std::ios::binary);
      out << peers::kTracePrelude << readFile(script);
    }
    std::vector<double> ourTimes;
    std::vector<double> ourPeaks;
    std::vector<std::vector<double>> peerTimes(engines.size());
    std::vector<std::vector<double>> peerPeaks(engines.size());
    std::vector<double> roundRatios;
    bool agree = true;
    for (int round = 0; round < runs && agree; ++round) {
      const Run ours = runOnce(TOLVANE_SCRIPT_RUNNER, script, work / "ours.txt");
      agree = ours.ok;
      ourTimes.push_back(ours.seconds);
      ourPeaks.push_back(ours.peakMiB);
      std::vector<double> roundPeers;
      for (std::size_t e = 0; e < engines.size(); ++e) {
        const Run r = runOnce(engines[e].program, peerScript, work / "peer.txt");
        agree = agree && r.ok && r.output == ours.output;
        roundPeers.push_back(r.ok ? r.seconds : 0.0);
        peerTimes[e].push_back(roundPeers.back());
        peerPeaks[e].push_back(r.peakMiB);
      }
      if (const auto ratio = peers::ratioToFasterPeer(ours.seconds, roundPeers)) {
        roundRatios.push_back(*ratio);
      }
    }
    std::vector<double> peerMedians;
    for (const auto& times : peerTimes) peerMedians.push_back(peers::median(times));
    std::optional<peers::RatioSpread> spread;
    if (agree && !roundRatios.empty()) {
      spread = peers::RatioSpread{peers::median(roundRatios),
                                  *std::max_element(roundRatios.begin(), roundRatios.end())};
    }
    std::printf("%s%s\n",
                peers::reportLine(script.stem().string(), peers::median(ourTimes), peerMedians, spread)
                    .c_str(),
                agree ? "" : "   outputs differ");
    if (memory) {
      std::printf("%-16s peak MB: ours %.0f", "", peers::median(ourPeaks));
      for (std::size_t e = 0; e < engines.size(); ++e) {
        std::printf(", %s %.0f", engines[e].name.c_str(), peers::median(peerPeaks[e]));
      }
      std::printf("\n");
    }
    if (spread) ratios.push_back(spread->median);
    allAgree = allAgree && agree;
  }
  fs::remove_all(work);
  std::printf("geometric mean of the median ratios: %.2fx over %zu scripts\n",
              peers::geometricMean(ratios), ratios.size());
  return allAgree ? 0 : 1;
}
