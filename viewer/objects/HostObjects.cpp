/*
 * Hands each host registration function to the engine under its fixed class row. Engines made
 * afterwards then get the shell, player, movie clip, global functions, window, system information
 * and application objects.
 */
#include "viewer/objects/HostObjects.h"

#include "script/ClassRecords.h"
#include "viewer/objects/ApplicationObject.h"
#include "viewer/objects/WindowObject.h"

namespace catalogo {

void InstallHostObjects() {
  using script::ClassRow;
  script::installClassRegistration(ClassRow::Shell, registerShellClass);
  script::installClassRegistration(ClassRow::FlashPlayer, registerFlashPlayerClass);
  script::installClassRegistration(ClassRow::MovieClip, registerMovieClipClass);
  script::installClassRegistration(ClassRow::GlobalFunctions, registerGlobalFunctions);
  script::installClassRegistration(ClassRow::Window, registerWindowClass);
  script::installClassRegistration(ClassRow::SysInfo, registerSysInfoClass);
  script::installClassRegistration(ClassRow::Application, registerApplicationClass);
}

}  // namespace catalogo
