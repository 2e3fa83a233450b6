#pragma once
// The running viewer as the script objects see it (main and player windows, the player, the
// movie list, profile strings, the message pump), and the Application handlers that start-up
// asks.
#include <memory>
#include <vector>

#include "viewer/objects/ViewerHost.h"

namespace catalogo {

class CMainFrame;
class CProjectorApp;

// Installs the viewer's host for the script objects while it lives.
class HostBridge final : public ViewerHost {
 public:
  explicit HostBridge(CProjectorApp& app);
  ~HostBridge() override;
  HostBridge(const HostBridge&) = delete;
  HostBridge& operator=(const HostBridge&) = delete;

  win::Handle MainWindow() override;
  win::Handle PlayerWindow() override;
  IShockwaveFlash* Player() override;
  QSize MovieSize() override;
  std::filesystem::path ExeFile() override;
  QStringList Arguments() override;
  std::vector<std::filesystem::path> MoviePaths() override;
  void SetWindowShape(int mode, const QString& maskName) override;
  std::optional<QString> ReadProfile(const QString& section, const QString& entry) override;
  void WriteProfile(const QString& section, const QString& entry, const QString& value) override;
  void RunCompiledScript(const QString& name) override;
  bool ProcessMessages() override;
  void EnterScriptCall() override;
  void LeaveScriptCall() override;
  bool SetPlayerCursor(const std::optional<std::filesystem::path>& file) override;
  bool OpenDocument(const QString& verb, const QString& file, const QString& directory,
                    const QString& parameters) override;

 private:
  CProjectorApp& app_;
  std::vector<CMainFrame*> entered_;  // the window whose dispatch count each running call raised
};

}  // namespace catalogo
