#pragma once
// The arithmetic and the report lines of the peer comparison.
#include <optional>
#include <string>
#include <vector>

namespace peers {

// A peer engine: its name, its program, and the text put before each script so that the
// scripts' trace calls print.
struct PeerEngine {
  std::string name;
  std::string program;
};

inline constexpr const char* kTracePrelude = "function trace(s) { print(s); }\n";

// Our time divided by the faster peer's; none when no peer ran.
std::optional<double> ratioToFasterPeer(double ours, const std::vector<double>& peerTimes);
// The geometric mean; 0 for no values.
double geometricMean(const std::vector<double>& values);
// One report line: the script's name, the seconds of each engine, the ratio.
std::string reportLine(const std::string& script, double ours, const std::vector<double>& peers,
                       std::optional<double> ratio);

}  // namespace peers
