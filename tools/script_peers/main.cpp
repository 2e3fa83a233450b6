// tolvane_script_peers: compares the script engine's speed with peer engines.
//   tolvane_script_peers [-n runs] [scripts-folder]
// Each ".js" script of the folder (ES3-level code whose output goes through trace) runs with
// our runner and with each peer engine found on the PATH ("mujs", "duk"), the best of the runs
// counting. Outputs must agree; a script whose outputs differ is reported and left out of the
// mean. Prints the seconds of each engine, the ratio of ours to the faster peer and the
// geometric mean of the ratios.
#include <fcntl.h>
#include <spawn.h>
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
  std::string output;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs program with one argument, standard output to a file; the wall time and the output.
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
  waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.output = readFile(outputFile);
  return run;
}

Run bestOf(int runs, const std::string& program, const fs::path& script, const fs::path& out) {
  Run best;
  for (int i = 0; i < runs; ++i) {
    Run r = runOnce(program, script, out);
    if (!r.ok) return r;
    if (!best.ok || r.seconds < best.seconds) best = r;
  }
  return best;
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
    "usage: tolvane_script_peers [-n runs] [scripts-folder]\n"
    "Runs each \".js\" script of the folder with our runner and with each peer engine found on the\n"
    "PATH (mujs, duk), the best of the runs counting; prints the seconds of each engine, the\n"
    "ratio of ours to the faster peer and the geometric mean of the ratios. Default: 3 runs.\n";

int main(int argc, char** argv) {
  if (herramientas::pide_uso(argc, argv, kUso)) return 0;
  int runs = 3;
  fs::path folder = TOLVANE_PEER_SCRIPTS;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      folder = argv[i];
    }
  }
  std::vector<peers::PeerEngine> engines;
  for (const char* program : {"mujs", "duk"}) {
    if (onPath(program)) engines.push_back({program, program});
  }
  if (engines.empty()) {
    std::cerr << "no peer engine (mujs, duk) on the PATH\n";
    return 1;
  }
  std::vector<fs::path> scripts;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".js") scripts.push_back(entry.path());
  }
  std::sort(scripts.begin(), scripts.end());
  const fs::path work = fs::temp_directory_path() / ("tolvane_peers_" + std::to_string(getpid()));
  fs::create_directories(work);

  std::printf("%-16s %8s", "script", "ours");
  for (const auto& e : engines) std::printf(" %8s", e.name.c_str());
  std::printf("   ratio to the faster peer\n");
  std::vector<double> ratios;
  bool allAgree = true;
  for (const fs::path& script : scripts) {
    const fs::path peerScript = work / script.filename();
    {
      std::ofstream out(peerScript, std::ios::binary);
      out << peers::kTracePrelude << readFile(script);
    }
    const Run ours = bestOf(runs, TOLVANE_SCRIPT_RUNNER, script, work / "ours.txt");
    std::vector<double> peerTimes;
    bool agree = ours.ok;
    for (const auto& e : engines) {
      const Run r = bestOf(runs, e.program, peerScript, work / "peer.txt");
      agree = agree && r.ok && r.output == ours.output;
      peerTimes.push_back(r.ok ? r.seconds : 0.0);
    }
    const auto ratio = agree ? peers::ratioToFasterPeer(ours.seconds, peerTimes) : std::nullopt;
    std::printf("%s%s\n", peers::reportLine(script.stem().string(), ours.seconds, peerTimes, ratio).c_str(),
                agree ? "" : "   outputs differ");
    if (ratio) ratios.push_back(*ratio);
    allAgree = allAgree && agree;
  }
  fs::remove_all(work);
  std::printf("geometric mean of the ratios: %.2fx over %zu scripts\n",
              peers::geometricMean(ratios), ratios.size());
  return allAgree ? 0 : 1;
}
