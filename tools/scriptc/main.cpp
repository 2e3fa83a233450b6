// tolvane_scriptc: compiles a script source into a compiled image.
//   tolvane_scriptc [-g] [-w] [-l listing] [-o output.tpc] source.tps
// -g writes line records into the image, -w turns on the optional warnings. Without -o the
// image goes beside the source with the suffix ".tpc". The compiler's diagnostic lines go to
// standard error; the exit status is 1 when the source does not compile.
#include <cstdio>
#include <cstring>
#include <string>

#include "script/EngineContext.h"
#include "script/compiler/CompileState.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: tolvane_scriptc [-g] [-w] [-l listing] [-o output.tpc] source.tps\n");
  return 2;
}

// The source name with its suffix (after the last dot of the file name) replaced by ".tpc".
std::string defaultOutput(const std::string& source) {
  const std::size_t slash = source.find_last_of('/');
  const std::size_t dot = source.find_last_of('.');
  const bool hasSuffix = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasSuffix ? source.substr(0, dot) : source) + ".tpc";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace script::compiler;
  std::uint32_t switches = 0;
  const char* listing = nullptr;
  const char* output = nullptr;
  const char* source = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-g") == 0) {
      switches |= kSwitchLineRecords;
    } else if (std::strcmp(argv[i], "-w") == 0) {
      switches |= kSwitchWarnMissingSemicolon | kSwitchWarnLineTerminators;
    } else if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
      listing = argv[++i];
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (argv[i][0] == '-' || source != nullptr) {
      return usage();
    } else {
      source = argv[i];
    }
  }
  if (source == nullptr) return usage();
  const std::string outputName = output != nullptr ? output : defaultOutput(source);

  script::EngineContext ctx;
  const auto image = compileFile(ctx, source, switches, listing, outputName.c_str());
  std::fputs(compilerMessages(ctx), stderr);
  if (!image) return 1;
  std::FILE* check = std::fopen(outputName.c_str(), "rb");
  if (check == nullptr) {
    std::fprintf(stderr, "can't write the compiled script: %s\n", outputName.c_str());
    return 1;
  }
  std::fclose(check);
  return 0;
}
