#include "viewer/controls/web/PageModule.h"

#include <dlfcn.h>

#include "viewer/formats/Exceptions.h"
#include "viewer/formats/HostPaths.h"
#include "viewer/formats/ResourceContainer.h"

namespace catalogo {
namespace {

// The module's entry point once loaded; it stays loaded until the process ends, as the web
// engine it starts does.
MakePageViewFunction LoadCarriedModule(const ResourceStore& resources, const std::string& tempFolder) {
  const std::optional<Bytes> module = LoadPackedResource(resources, "WB", "REELBOX");
  if (!module || tempFolder.empty()) return nullptr;
  const std::string path = tempFolder + kPageModuleFile;
  WriteWholeFile(path, *module);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) return nullptr;
  return reinterpret_cast<MakePageViewFunction>(dlsym(handle, kMakePageViewSymbol));
}

}  // namespace

std::unique_ptr<PageView> MakeCarriedPageView(const ResourceStore& resources, const std::string& tempFolder,
                                              PageAddressRule rule, PageFileOpener open, QWidget& window,
                                              PageEvents events) {
  static MakePageViewFunction make = nullptr;
  if (make == nullptr) {  // tried again while it cannot be loaded (a full disk may have room later)
    try {
      make = LoadCarriedModule(resources, tempFolder);
    } catch (const CMavrelBaseException&) {
      make = nullptr;
    }
  }
  return make != nullptr ? std::unique_ptr<PageView>(make(&window, &events, rule, open, &TheReader())) : nullptr;
}

}  // namespace catalogo
