#pragma once
// What tests give a viewer in place of the desktop: recorded dialogs and shell, a fake mixer
// and tray, a settings store of its own, and the resources of a viewer (the packed one's by
// default).
#include <filesystem>
#include <memory>

#include "platform/settings/Ajustes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/DialogosGrabados.h"
#include "tests/viewer/app/AppSupport.h"
#include "viewer/app/ProjectorApp.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo::test {

struct RecordedEnvironment {
  MemoryResourceStore resources;
  ui::DialogosGrabados dialogs;
  shell::ShellGrabado shell;
  FakeMixer mixer;
  SystemLibraryProbe probe;

  // The environment of a viewer whose program lies in programFolder; every desktop file type
  // has a program.
  ViewerEnvironment Make(const std::filesystem::path& programFolder) {
    ViewerEnvironment env;
    env.resources = &resources;
    env.openStore = [](const AppIdentity&) { return std::make_unique<settings::MemoryStore>(); };
    env.dialogs = &dialogs;
    env.shell = &shell;
    env.mixer = &mixer;
    env.probe = &probe;
    env.makeTrayArea = [] { return std::make_unique<RecordingTray>(); };
    env.hasProgramFor = [](const QString&) { return true; };
    env.exeFolder = programFolder.string() + "/";
    return env;
  }
};

}  // namespace catalogo::test
