#pragma once
// The Application's eight configuration objects: `_Appearance_`, `_SizeAndPos_`,
// `_Interaction_`, `_Behaviour_` (the settings record, applied to the main window where a change
// must show at once), `_Tray_`, `_DragDrop_`, `_Clipboard_` and `_StatusBar_`. Each registration
// defines its class, binds its global to a class object and, for the settings objects, writes
// the script constants that name the record's values.
#include "script/EngineContext.h"

namespace catalogo {

void registerAppearanceClass(script::EngineContext& ctx);
void registerSizeAndPosClass(script::EngineContext& ctx);
void registerInteractionClass(script::EngineContext& ctx);
void registerBehaviourClass(script::EngineContext& ctx);
void registerSysTrayClass(script::EngineContext& ctx);
void registerDragDropClass(script::EngineContext& ctx);
void registerClipboardClass(script::EngineContext& ctx);
void registerStatusBarClass(script::EngineContext& ctx);

// All eight in their fixed order; the Application's registration calls this after binding
// "Application" (its properties then hand out the globals' values).
void registerConfigurationObjects(script::EngineContext& ctx);

// Makes the Application's registration register the eight objects on every engine made
// afterwards, the runtimes that follow a "Tarpo_Quit" included.
void InstallConfigurationObjects();

}  // namespace catalogo
