/*
 * Keeps the installed viewer host in a function-local static and falls back to a default host
 * whose members answer as a viewer with no windows.
 */
#include "viewer/objects/ViewerHost.h"

namespace catalogo {
namespace {

ViewerHost*& Installed() {
  static ViewerHost* host = nullptr;
  return host;
}

}  // namespace

// Without an override nothing is started.
bool ViewerHost::OpenDocument(const QString&, const QString&, const QString&, const QString&) {
  return false;
}

ScriptCallScope::ScriptCallScope() { Host().EnterScriptCall(); }
ScriptCallScope::~ScriptCallScope() { Host().LeaveScriptCall(); }

ViewerHost& Host() {
  static ViewerHost none;
  return Installed() != nullptr ? *Installed() : none;
}

void SetViewerHost(ViewerHost* host) { Installed() = host; }

}  // namespace catalogo
