// tolvane_packer <manifest> <program> <output>: writes a copy of the viewer's program file with
// the resources of the manifest (and its appended archive).
#include <iostream>

#include "tools/packer/Packer.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolvane_packer <manifest> <program> <output>\n";
    return 2;
  }
  try {
    packer::WritePackedProgram(argv[2], packer::PackManifest(argv[1]), argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "tolvane_packer: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
