#pragma once
// The Application object of the scripts: interval timers, the command line, the player's base
// path, the trace file, capture and focus of the player window, messages to the viewer's own
// windows, the cursor, the three start-up handlers and the configuration objects.
#include <QString>
#include <QStringList>
#include <optional>

#include "script/ScriptValue.h"

namespace catalogo {

// The items of a command line after the first (the program), as the Application splits it.
QStringList SplitCommandLine(const QString& commandLine);

// Defines the class, binds "Application" and then registers the configuration objects through
// the installed registration (their classes live in a library of their own, above this one).
void registerApplicationClass(script::EngineContext& ctx);

// The registration of the eight configuration objects that registerApplicationClass calls for
// every engine made afterwards; without one their globals stay undefined.
using ConfigurationRegistration = void (*)(script::EngineContext& ctx);
void SetConfigurationRegistration(ConfigurationRegistration registration);

// The start-up handlers of a runtime: the path that onGetMovie or onGetFlashPlayer supplied, and
// the movie-loaded notice.
std::optional<QString> fireOnGetMovie(script::EngineContext& ctx);
std::optional<QString> fireOnGetFlashPlayer(script::EngineContext& ctx);
void fireOnMovieLoaded(script::EngineContext& ctx, const QString& path);

}  // namespace catalogo
