#pragma once
// The rules of the main window as pure functions: styles from the Appearance settings, size
// and place from SizeAndPos, the keep-ratio correction, the system menu's extension and the
// tray menu, the player's menu states, and what mouse and key messages do.
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/win/SystemMenu.h"
#include "viewer/formats/ProjectorSettings.h"

namespace catalogo {

// Window style bits as the settings' styles name them.
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000;
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr std::uint32_t WS_EX_CONTEXTHELP = 0x00000400;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_TRANSPARENT = 0x00000020;
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000;

struct WindowStyle {
  std::uint32_t remove = 0, add = 0, exRemove = 0, exAdd = 0;
  bool operator==(const WindowStyle&) const = default;
};
WindowStyle ComputeWindowStyle(const AppearanceSettings& appearance);
// The style after applying the change to a current one.
inline std::uint32_t Restyled(std::uint32_t style, std::uint32_t remove, std::uint32_t add) {
  return (style & ~remove) | add;
}

// The toolkit's window flags for a style: frame, caption, buttons, tool window.
struct ToolkitWindowFlags {
  bool frameless = false, title = false, resizable = false, minimize = false, maximize = false, close = false,
       help = false, tool = false;
  bool operator==(const ToolkitWindowFlags&) const = default;
};
ToolkitWindowFlags ToToolkitFlags(std::uint32_t style, std::uint32_t exStyle);

// The window's size by windowSize; nothing for "current size" (a movie without a positive
// size). nonClient: the frame's extra width and height.
struct SizeInputs {
  int screenWidth = 0, screenHeight = 0;
  int movieWidth = 0, movieHeight = 0;  // 0 when the movie's header could not be read
  int nonClientWidth = 0, nonClientHeight = 0;
  QRect current;  // the window's rectangle now
};
QRect ComputeWindowRect(const SizeAndPosSettings& s, const SizeInputs& in);
// How the rectangle is applied: moved and shown, full screen, maximised, or only shown.
enum class ShowKind { MoveAndShow, FullScreen, Maximize, ShowOnly };
ShowKind ShowKindOf(std::uint32_t windowSize);

// The keep-ratio correction at the end of a user resize: the rectangle that keeps the client
// aspect (width / height); nothing when the ratio is not kept.
QRect KeepRatioRect(const QRect& before, const QRect& after, int nonClientWidth, int nonClientHeight, float aspect);

// The player's ScaleMode for a settings scaleMode; nothing for values that change nothing.
std::optional<std::int32_t> PlayerScaleMode(std::uint32_t settingsScaleMode);
// 0x00BBGGRR to 0x00RRGGBB.
std::int32_t BgrToRgb(std::uint32_t bgr);

// Menu command ids.
namespace cmd {
inline constexpr std::uint32_t Close = 8;
inline constexpr std::uint32_t Rewind = 20025, ZoomOut = 20030, ShowAll = 20034, Low = 20035, Medium = 20036,
                               High = 20037, Play = 20039, Forward = 20040, Back = 20041, ZoomIn = 20042,
                               Loop = 20043, About = 20044, Actual = 20046;
inline constexpr std::uint32_t Config = 32777, Help = 32778, AboutBox = 32780, ToggleWindow = 32784;
}  // namespace cmd
bool IsPlayerCommand(std::uint32_t id);

// The Flash Player submenu of the viewer's menu and its title.
QString PlayerMenuTitle();
std::vector<win::MenuItem> PlayerMenuItems();

// Extends the system menu: back to its first `baseCount` items, then the entries that
// extendContextMenu asks for.
void BuildSystemMenu(win::Menu& menu, std::uint32_t extendContextMenu, std::size_t baseCount);

// The states of the system menu's own entries for the window's state (popups shown by the host).
struct FrameState {
  bool maximized = false, minimized = false, hidden = false;
};
void UpdateSystemMenuStates(win::Menu& menu, const AppearanceSettings& appearance, const FrameState& state);

// The player's entries' states.
struct PlayerMenuState {
  int zoomCounter = 0;
  std::int32_t scaleMode = 0;
  std::u16string quality2;
  bool playing = false, hasMovie = false, loop = false;
};
void UpdatePlayerMenuStates(win::Menu& menu, const PlayerMenuState& state);

// The tray icon's menu.
win::Menu TrayMenu(const FrameState& state, const QString& title, std::uint32_t extendContextMenu);

// Mouse and keys on the movie.
struct DragState {
  bool dragging = false;
  QPoint cursorAtStart;
  QRect windowAtStart;
};
enum class MouseAction { PassOn, Swallow, ShowSystemMenu };
struct MouseResult {
  MouseAction action = MouseAction::PassOn;
  bool releaseCapture = false;
  std::optional<QPoint> moveWindowTo;  // top-left corner
};
MouseResult HandleWindowMouse(DragState& drag, const InteractionSettings& interaction, std::uint32_t message,
                              bool leftButtonDown, bool playerHasCapture, QPoint cursor, const QRect& window);

struct KeyResult {
  bool passOn = false;
  bool close = false;
};
// The keys whose press reached the player window and that are still down. An exit key's release
// closes the viewer only when its press is one of them: a press taken by a menu, a message box,
// a dialog or a control placed in the player window does not arm the release that then reaches
// the player window, and neither do the repeated presses of a key held down meanwhile (they
// reach the player window once the box has gone). Emptied when the player window loses the
// focus.
struct KeyState {
  std::set<std::uint32_t> down;
};
// modifiers: 0x4 Alt, 0x2 Ctrl, 0x1 Shift held down; repeated: a press that the keyboard repeats
// because the key is held down.
KeyResult HandleWindowKeys(KeyState& keys, const InteractionSettings& interaction, std::uint32_t message,
                           std::uint32_t key, std::uint32_t modifiers, bool repeated = false);

// The virtual-key code of a toolkit key (letters and digits as their upper-case character,
// function keys from 0x70); 0 for keys without one.
std::uint32_t VirtualKeyOf(int toolkitKey);

// False when the system command is to be swallowed (the screen saver while flag 0x100 is set).
bool FilterScreenSaverCommand(std::uint32_t interactionFlags, std::uint32_t command);

}  // namespace catalogo
