#pragma once
// The display modes of the primary screen as the X server's RandR extension lists them (read
// only). Empty when there is no X display.
#include <cstdint>
#include <vector>

namespace catalogo {

struct DisplayModeInfo {
  int bitsPerPel = 0, width = 0, height = 0, frequency = 0;
  bool operator==(const DisplayModeInfo&) const = default;
};

// The refresh rate in whole hertz of a mode's timings (doubled for double-scan, halved for
// interlaced); 0 when the totals are 0.
int RefreshRate(std::uint64_t dotClock, unsigned hTotal, unsigned vTotal, bool doubleScan, bool interlace);

std::vector<DisplayModeInfo> ListDisplayModes();

}  // namespace catalogo
