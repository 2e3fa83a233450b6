// Feeds arbitrary bytes to the header decoder: it must never read outside them, and may
// only fail with its overflow error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fotoscan/CImageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fotoscan::ImageFields fields;
  try {
    fotoscan::decodeHeader(std::span<const std::uint8_t>(data, size), fields);
  } catch (const com::Error& e) {
    if (e.code() != fotoscan::CTL_E_OVERFLOW) std::abort();
    return 0;
  }
  if (fields.imageType < 0 || fields.imageType > 4) std::abort();
  if (fields.imageType == 0 && (fields.width != 0 || fields.height != 0 || fields.depth != 0)) std::abort();
  if (fields.width < 0 || fields.height < 0) std::abort();
  return 0;
}
