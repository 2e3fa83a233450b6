/*
 * Plain values shared by the message loop, the system menu and the windows. Handle names a
 * registered window, and Message carries one id with its two parameters. The WM_, SC_ and VK_
 * numbers are what code compares against Message::id, a parameter or a menu item's command id.
 */
#pragma once
// Window messages and command numbers that the viewer's windows exchange. The values are those
// that stored settings, scripts and movies use.
#include <cstdint>

namespace win {

using Handle = std::uintptr_t;  // 0 is no window

// One message as MessageLoop queues or delivers it. All three fields start at zero, so a default
// Message has id 0, which none of the constants below uses.
struct Message {
  std::uint32_t id = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_ENDSESSION = 0x0016;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_SYSKEYDOWN = 0x0104;
inline constexpr std::uint32_t WM_SYSKEYUP = 0x0105;
inline constexpr std::uint32_t WM_SYSCHAR = 0x0106;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
// MessageLoop's timers post this id to their window.
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_INITMENUPOPUP = 0x0117;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr std::uint32_t WM_ENTERSIZEMOVE = 0x0231;
inline constexpr std::uint32_t WM_EXITSIZEMOVE = 0x0232;
// Every other message constant here lies below WM_APP.
inline constexpr std::uint32_t WM_APP = 0x8000;

// System commands (WM_SYSCOMMAND).
inline constexpr std::uint32_t SC_SIZE = 0xF000;
// DefaultSystemMenu uses these as command ids, so TrackPopupMenu can return one of them.
inline constexpr std::uint32_t SC_MOVE = 0xF010;
inline constexpr std::uint32_t SC_MINIMIZE = 0xF020;
inline constexpr std::uint32_t SC_MAXIMIZE = 0xF030;
inline constexpr std::uint32_t SC_CLOSE = 0xF060;
inline constexpr std::uint32_t SC_SCREENSAVE = 0xF140;
inline constexpr std::uint32_t SC_RESTORE = 0xF120;

// Virtual keys.
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;

}  // namespace win
