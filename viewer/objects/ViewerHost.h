#pragma once
// What the script objects need of the running viewer: its main and player windows, the player
// control, the movie list, profile strings, the message pump and the compiled scripts. The
// viewer installs its own; without one every member answers as a viewer with no window would.
#include <QSize>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/win/Messages.h"

namespace catalogo {

class IShockwaveFlash;

class ViewerHost {
 public:
  virtual ~ViewerHost() = default;
  virtual win::Handle MainWindow() { return 0; }
  virtual win::Handle PlayerWindow() { return 0; }
  virtual IShockwaveFlash* Player() { return nullptr; }
  // The frame size of the movie that the player loaded last (0 by 0 when none).
  virtual QSize MovieSize() { return {}; }
  // The program's full file name; empty when it cannot be read.
  virtual std::filesystem::path ExeFile() { return {}; }
  // The full command line as the program was started (program first).
  virtual QStringList Arguments() { return {}; }
  // The paths of the movie list's entries of kind movie, in list order.
  virtual std::vector<std::filesystem::path> MoviePaths() { return {}; }
  // The window-shape request of the main window: 0 rectangle, 1 transparent, 2 the named mask.
  virtual void SetWindowShape(int /*mode*/, const QString& /*maskName*/) {}
  virtual std::optional<QString> ReadProfile(const QString&, const QString&) { return std::nullopt; }
  virtual void WriteProfile(const QString&, const QString&, const QString&) {}
  // Runs a compiled script resource by name on the viewer's runtime.
  virtual void RunCompiledScript(const QString&) {}
  // Delivers what is waiting; false when the viewer was asked to close meanwhile.
  virtual bool ProcessMessages() { return true; }
  // The player's custom cursor: a file to load, or none to go back to the usual one.
  virtual bool SetPlayerCursor(const std::optional<std::filesystem::path>& /*file*/) { return false; }
  // Around each call of a script function from outside a script (timers, handlers): the viewer
  // keeps its runtime while one runs.
  virtual void EnterScriptCall() {}
  virtual void LeaveScriptCall() {}
  // Opens, explores or prints a file with the desktop's program; false when nothing started.
  virtual bool OpenDocument(const QString& verb, const QString& file, const QString& directory,
                            const QString& parameters);
};

class ScriptCallScope {
 public:
  ScriptCallScope();
  ~ScriptCallScope();
  ScriptCallScope(const ScriptCallScope&) = delete;
  ScriptCallScope& operator=(const ScriptCallScope&) = delete;
};

// The host that the objects use (a host with no window until one is installed).
ViewerHost& Host();
// Installs the viewer's host (null: back to none); the caller keeps it alive meanwhile.
void SetViewerHost(ViewerHost* host);

}  // namespace catalogo
