#include "viewer/objects/ConfigObjects.h"

#include "script/Atoms.h"
#include "viewer/app/ScriptRuntime.h"

namespace catalogo {

void registerConfigurationObjects(script::EngineContext& ctx) {
  registerAppearanceClass(ctx);
  registerSizeAndPosClass(ctx);
  registerInteractionClass(ctx);
  registerBehaviourClass(ctx);
  registerSysTrayClass(ctx);
  registerDragDropClass(ctx);
  registerClipboardClass(ctx);
  registerStatusBarClass(ctx);
}

void InstallConfigurationObjects() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ScriptRuntime::AddEngineSetup([](script::Engine& engine) {
    script::EngineContext& ctx = *engine.context;
    // Nothing to do when the Application's registration made them already.
    if (ctx.globals[static_cast<std::size_t>(script::internName(ctx, "_Appearance_"))].tag == script::kTagHostObject) {
      return;
    }
    script::runProtected(ctx, [&ctx] { registerConfigurationObjects(ctx); });
  });
}

}  // namespace catalogo
