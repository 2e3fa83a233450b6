#pragma once
// The web engine module that the viewer carries in its resources (resource "WB" of type
// "REELBOX"): written to the temporary folder and loaded from there when a browser first shows a
// page, once for the whole run.
#include <memory>
#include <string>

#include "viewer/controls/web/PageView.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {

inline constexpr const char* kPageModuleFile = "webengine.so";

// The view of a page made by the carried module, with every request of its pages under `rule`
// and the catalogue's files served by `open` on the reader; nothing when the module is missing or
// cannot be written or loaded.
std::unique_ptr<PageView> MakeCarriedPageView(const ResourceStore& resources, const std::string& tempFolder,
                                              PageAddressRule rule, PageFileOpener open, QWidget& window,
                                              PageEvents events);

}  // namespace catalogo
