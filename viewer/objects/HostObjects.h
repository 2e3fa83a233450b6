#pragma once
// The host's script objects and their places in the engine's fixed registration order.
#include "script/ScriptValue.h"

namespace catalogo {

void registerGlobalFunctions(script::EngineContext& ctx);
void registerFlashPlayerClass(script::EngineContext& ctx);
void registerMovieClipClass(script::EngineContext& ctx);
void registerShellClass(script::EngineContext& ctx);
void registerSysInfoClass(script::EngineContext& ctx);

// Installs every host registration for the engines made afterwards; once per process.
void InstallHostObjects();

}  // namespace catalogo
