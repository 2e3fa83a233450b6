/*
 * Turns timings into the comparison's figures: the ratio of our time to the fastest peer that ran,
 * a geometric mean taken through a sum of logs, a median taken by sorting a copy, and one
 * fixed-width report line built in a 256-byte buffer.
 */
#include "PeerComparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace peers {

std::optional<double> ratioToFasterPeer(double ours, const std::vector<double>& peerTimes) {
  std::optional<double> fastest;
  for (double t : peerTimes) {
    // A time of 0 marks a failed peer run and is skipped; for example, ours 1.2 with peers {0,
    // 0.6, 0.8} gives 2.0.
    if (t > 0 && (!fastest || t < *fastest)) fastest = t;
  }
  if (!fastest) return std::nullopt;
  return ours / *fastest;
}

double geometricMean(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  double logSum = 0.0;
  for (double v : values) logSum += std::log(v);
  return std::exp(logSum / static_cast<double>(values.size()));
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  // Example: {3,1,2,4} sorts to {1,2,3,4}, mid is 2, and the result is (2+3)/2 = 2.5.
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

std::string reportLine(const std::string& script, double ours, const std::vector<double>& peers,
                       std::optional<RatioSpread> ratio) {
  char buffer[256];
  int n = std::snprintf(buffer, sizeof buffer, "%-16s %8.3f", script.c_str(), ours);
  for (double t : peers) {
    // n adds up each write's length, so every peer column lands right after the one before.
    n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), " %8.3f", t);
  }
  if (ratio) {
    std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "   %5.2fx (%.2fx)",
                  ratio->median, ratio->worst);
  } else {
    std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), "       -");
  }
  return buffer;
}

}  // namespace peers
