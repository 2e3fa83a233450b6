/*
 * Registers the eight configuration classes in one call, and installs that call as the
 * Application's configuration registration so that each engine made afterwards gets their globals.
 */
#include "viewer/objects/ConfigObjects.h"

#include "viewer/objects/ApplicationObject.h"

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

void InstallConfigurationObjects() { SetConfigurationRegistration(registerConfigurationObjects); }

}  // namespace catalogo
