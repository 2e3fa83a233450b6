// Feeds arbitrary bytes to every reader of outside bytes in the viewer's formats; the first
// byte chooses the reader. Files are written only into a private folder made for the run.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "viewer/formats/Attachments.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/Identity.h"
#include "viewer/formats/MovieHeader.h"
#include "viewer/formats/MovieList.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/ResourceStore.h"
#include "viewer/formats/SettingsStream.h"

namespace {

using namespace catalogo;

// Made once per process: a folder per process id, with TMP pointed at it so that CreateTempFolder
// places the viewer's own temporary folder inside. At exit, the atexit hook deletes the viewer's
// folder and then the whole per-process folder, rebuilding its path from the process id.
const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("viewer-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    setenv("TMP", f.c_str(), 1);
    CreateTempFolder();
    std::atexit([] {
      DeleteTempFolder();
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("viewer-fuzz-" + std::to_string(getpid())));
    });
    return f;
  }();
  return folder;
}

// Empties the viewer's temporary folder after each input, so files left by one input do not reach
// the next.
void emptyTempFolder() {
  for (const auto& e : std::filesystem::directory_iterator(GetTempFolder())) std::filesystem::remove_all(e.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Empty input has no selector byte and is skipped. The rest of the input goes to the chosen
  // reader.
  if (size == 0) return 0;
  const std::filesystem::path& folder = scratch();
  const ByteView input(data + 1, size - 1);
  // Values 0 to 5 each drive one reader. Values 6 and 7 share the program-file path and differ
  // only in the attachment name.
  switch (data[0] % 8) {
    case 0:
      UnpackContainerCopy(input);
      break;
    case 1: {
      ProjectorSettings s;
      ReadSettings(s, input);
      // Whatever was parsed is fed back through the writer.
      WriteSettings(s);
      break;
    }
    case 2: {
      MovieListRecord r;
      ReadMovieList(r, input, "/nowhere/");
      break;
    }
    case 3: {
      RegionNameList list;
      ReadRegionList(list, input);
      break;
    }
    case 4: {
      MovieHeader h;
      ParseMovieHeader(input, h);
      break;
    }
    case 5: {
      // A damaged bundle throws CMavrelBaseException. It is caught so the identity reader still
      // runs on the same bytes.
      try {
        DecodeResourceBundle(input);
      } catch (const CMavrelBaseException&) {
      }
      MemoryResourceStore store;
      store.add("REELBOX", "ID", Bytes(input.begin(), input.end()));
      LoadAppIdentity(store);
      break;
    }
    default: {
      // A program file with the input at its end: the appended archive and the carried movie.
      const auto program = folder / "program";
      {
        // The inner scope closes the stream before the readers open the file.
        std::ofstream out(program, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
      }
      // A value of 6 asks for an empty attachment name, and 7 asks for "docs/a.txt".
      ResolveAttachment(program, data[0] % 8 == 6 ? "" : "docs/a.txt");
      MovieHeader h;
      GetMovieInfo(program, h);
      IsProjectorExe(program);
      LoadProgramResources(program);
      break;
    }
  }
  emptyTempFolder();
  return 0;
}
