// Feeds arbitrary bytes to the bitmap reader as the contents of a file. The pixel cap is
// lowered so that run-length headers claiming huge pictures stay quick.
#include <cstddef>
#include <cstdint>

#include "viewer/formats/BmpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  catalogo::ReadBmpBytes(catalogo::ByteView(data, size), 1u << 20);
  return 0;
}
