#include "viewer/objects/ConfigObjects.h"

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
  ScriptRuntime::AddEngineSetup([](script::Engine& engine) { registerConfigurationObjects(*engine.context); });
}

}  // namespace catalogo
