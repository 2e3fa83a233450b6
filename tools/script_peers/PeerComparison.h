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

// The median and the largest of a script's ratios over the rounds.
struct RatioSpread {
  double median = 0.0;
  double worst = 0.0;
};

// Our time divided by the faster peer's; none when no peer ran.
std::optional<double> ratioToFasterPeer(double ours, const std::vector<double>& peerTimes);
// The geometric mean; 0 for no values.
double geometricMean(const std::vector<double>& values);
// The median (the mean of the middle two for an even count); 0 for no values.
double median(std::vector<double> values);
// One report line: the script's name, the seconds of each engine, the ratios.
std::string reportLine(const std::string& script, double ours, const std::vector<double>& peers,
                       std::optional<RatioSpread> ratio);

}  // namespace peers
