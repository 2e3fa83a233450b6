#pragma once
// Puts the automation objects, the hosted controls and DirectX into the running viewer.
namespace catalogo {

// Before the application object: what the web browser control needs.
void PrepareHostAutomation();
// After it: the controls' ProgIDs, the script classes, and the player and main windows that
// they use.
void InstallHostAutomation();

}  // namespace catalogo
