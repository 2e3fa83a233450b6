/*
 * Turns the projector settings' bit fields into the main window's behaviour as functions that keep
 * no state of their own. They give style changes and toolkit flags, the window's rectangle and how
 * it is shown, and the keep-ratio correction after a resize. They also build the system, player
 * and tray menus and set their entries' states, and decide what each mouse and key message does.
 * DragState and KeyState belong to the caller, who passes them back on every message; they are the
 * only state carried from one call to the next.
 */
#include "viewer/app/WindowRules.h"

#include <Qt>

#include "platform/win/Messages.h"

namespace catalogo {

WindowStyle ComputeWindowStyle(const AppearanceSettings& appearance) {
  WindowStyle s;
  // Every frame bit is removed first, so only the chosen frame's bits remain once Restyled applies
  // remove and then add.
  s.remove = WS_POPUP | WS_OVERLAPPEDWINDOW;
  s.exRemove = WS_EX_APPWINDOW | WS_EX_CONTEXTHELP | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
  const std::uint32_t b = appearance.borderStyle;
  std::uint32_t icons = appearance.borderIcons;
  // The border bits are tested in order, so 0x1 (popup) wins over 0x10 and 0x100. A popup also
  // drops the maximize (0x1) and context-help (0x1000) icons whatever borderIcons asks.
  if (b & 0x1) {
    s.add |= WS_POPUP;
    s.exRemove |= WS_EX_CLIENTEDGE;
    icons &= ~std::uint32_t(0x1 | 0x1000);
  } else if (b & 0x10) {
    s.add |= WS_CAPTION;
  } else if (b & 0x100) {
    // For example, borderStyle 0x100 adds WS_CAPTION | WS_THICKFRAME, which gives a resizable,
    // captioned frame.
    s.add |= WS_CAPTION | WS_THICKFRAME;
  }
  // The tool-window look is never added to a popup.
  if ((b & 0x1000) && !(s.add & WS_POPUP)) s.exAdd |= WS_EX_TOOLWINDOW;
  if (icons & 0x1) s.add |= WS_MAXIMIZEBOX;
  if (icons & 0x10) s.add |= WS_MINIMIZEBOX;
  if (icons & 0x100) s.add |= WS_SYSMENU;
  if (icons & 0x1000) s.exAdd |= WS_EX_CONTEXTHELP;
  // Unless bit 0x10000 is set, the window is forced to appear as an application window.
  if (!(b & 0x10000)) s.exAdd |= WS_EX_APPWINDOW;
  return s;
}

ToolkitWindowFlags ToToolkitFlags(std::uint32_t style, std::uint32_t exStyle) {
  ToolkitWindowFlags f;
  // WS_CAPTION is two bits (0x00C00000), and both must be set for a title bar.
  f.title = (style & WS_CAPTION) == WS_CAPTION;
  // Frameless only when there is neither a caption nor a sizing frame.
  f.frameless = !f.title && !(style & WS_THICKFRAME);
  f.resizable = (style & WS_THICKFRAME) != 0;
  f.minimize = (style & WS_MINIMIZEBOX) != 0;
  f.maximize = (style & WS_MAXIMIZEBOX) != 0;
  f.close = (style & WS_SYSMENU) != 0;
  f.help = (exStyle & WS_EX_CONTEXTHELP) != 0;
  f.tool = (exStyle & WS_EX_TOOLWINDOW) != 0;
  return f;
}

QRect ComputeWindowRect(const SizeAndPosSettings& s, const SizeInputs& in) {
  const int W = in.screenWidth, H = in.screenHeight;
  // Full screen takes the whole screen and ignores pos.
  if (s.windowSize == 1) return QRect(0, 0, W, H);
  int w = 0, h = 0;
  switch (s.windowSize) {
    case 0:
    case 2:
      // Movie size plus frame, e.g. a 640x480 movie with a 16x39 frame gives 656x519; an
      // unreadable header keeps the current size.
      if (in.movieWidth > 0 && in.movieHeight > 0) {
        w = in.movieWidth + in.nonClientWidth;
        h = in.movieHeight + in.nonClientHeight;
      } else {
        w = in.current.width();
        h = in.current.height();
      }
      break;
    case 3:
      w = s.width;
      h = s.height;
      break;
    case 4:
      // Widened to 64 bits so W times the percentage cannot overflow; W=1920, H=1080 and 50 give
      // 960x540.
      w = int(std::int64_t(W) * s.height / 100);
      h = int(std::int64_t(H) * s.height / 100);
      break;
    default:
      break;
  }
  // An unknown pos keeps the current top-left corner.
  QPoint at = in.current.topLeft();
  switch (s.pos) {
    case 0: at = {0, 0}; break;
    // Centring divides the free space, e.g. (1920 - 656) / 2 = 632; a window wider than the screen
    // gets a negative x.
    case 1: at = {(W - w) / 2, 0}; break;
    case 2: at = {W - w, 0}; break;
    case 3: at = {0, (H - h) / 2}; break;
    case 4: at = {(W - w) / 2, (H - h) / 2}; break;
    case 5: at = {W - w, (H - h) / 2}; break;
    case 6: at = {0, H - h}; break;
    case 7: at = {(W - w) / 2, H - h}; break;
    case 8: at = {W - w, H - h}; break;
    case 9: at = {s.x, s.y}; break;
    // Here x and y are percentages of the screen, e.g. 25 on 1920 gives 480.
    case 10: at = {int(std::int64_t(W) * s.x / 100), int(std::int64_t(H) * s.y / 100)}; break;
    default: break;
  }
  return QRect(at, QSize(w, h));
}

ShowKind ShowKindOf(std::uint32_t windowSize) {
  switch (windowSize) {
    case 0:
    case 3:
    case 4: return ShowKind::MoveAndShow;
    case 1: return ShowKind::FullScreen;
    case 2: return ShowKind::Maximize;
    default: return ShowKind::ShowOnly;
  }
}

QRect KeepRatioRect(const QRect& before, const QRect& after, int ncw, int nch, float aspect) {
  // An aspect of 0 means the ratio is not kept, and the user's rectangle stands.
  if (aspect == 0.0f) return after;
  QRect r = after;
  // An unchanged width means a top or bottom edge was dragged, so the width follows the height;
  // otherwise the height follows the width. With a 16x39 frame, aspect 4/3 and height 519, the
  // client height is 480 and the width becomes 16 + 640 = 656, with the top-left corner kept.
  if (after.width() == before.width()) {
    r.setWidth(ncw + int(float(after.height() - nch) * aspect));
  } else {
    r.setHeight(nch + int(float(after.width() - ncw) / aspect));
  }
  return r;
}

std::optional<std::int32_t> PlayerScaleMode(std::uint32_t settingsScaleMode) {
  switch (settingsScaleMode) {
    case 0x1: return 0;
    case 0x2: return 1;
    case 0x10: return 3;
    case 0x100: return 2;
    default: return std::nullopt;
  }
}

std::int32_t BgrToRgb(std::uint32_t bgr) {
  // Swaps the low and high bytes and drops the top byte, e.g. 0x00112233 gives 0x00332211.
  return std::int32_t(((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF));
}

bool IsPlayerCommand(std::uint32_t id) {
  // Covers Rewind, ZoomOut and Actual, plus the ranges ShowAll to High and Play to About, which
  // include Forward, Back, ZoomIn and Loop.
  return id == cmd::Rewind || id == cmd::ZoomOut || (id >= cmd::ShowAll && id <= cmd::High) ||
         (id >= cmd::Play && id <= cmd::About) || id == cmd::Actual;
}

QString PlayerMenuTitle() { return "Flash Player"; }

std::vector<win::MenuItem> PlayerMenuItems() {
  win::Menu m;
  m.appendCommand(cmd::ZoomIn, "Zoom In");
  m.appendCommand(cmd::ZoomOut, "Zoom Out");
  m.appendCommand(cmd::Actual, "100%");
  m.appendCommand(cmd::ShowAll, "Show All");
  m.appendSeparator();
  win::Menu quality;
  quality.appendCommand(cmd::Low, "Low");
  quality.appendCommand(cmd::Medium, "Medium");
  quality.appendCommand(cmd::High, "High");
  m.appendSubmenu("Quality", quality.items);
  m.appendSeparator();
  m.appendCommand(cmd::Play, "Play");
  m.appendCommand(cmd::Loop, "Loop");
  m.appendSeparator();
  m.appendCommand(cmd::Rewind, "Rewind");
  m.appendCommand(cmd::Forward, "Forward");
  m.appendCommand(cmd::Back, "Back");
  m.appendSeparator();
  m.appendCommand(cmd::About, "About Macromedia Flash Player...");
  return m.items;
}

// The configuration sheet and the About box are not part of this viewer, so their entries
// (0x1 and 0x100) are left out rather than shown dead.
void BuildSystemMenu(win::Menu& menu, std::uint32_t e, std::size_t baseCount) {
  // Cutting back to the base items first lets the menu be rebuilt any number of times without
  // entries piling up.
  menu.truncate(baseCount);
  // Bit 0x2 suppresses every extension, even with other bits set; with no bits set, no lone
  // separator is added.
  if (e & 0x2) return;
  if (e == 0) return;
  menu.appendSeparator();
  if (e & 0x10) menu.appendSubmenu(PlayerMenuTitle(), PlayerMenuItems());
  if (e & 0x1000) menu.appendCommand(cmd::Help, "Help");
}

void UpdateSystemMenuStates(win::Menu& menu, const AppearanceSettings& a, const FrameState& state) {
  // Restore is enabled only when maximized or minimized; a popup border disables both Size and
  // Maximize.
  menu.enable(win::SC_RESTORE, state.maximized || state.minimized);
  menu.enable(win::SC_SIZE, (a.borderStyle & 0x100) != 0 && !(a.borderStyle & 0x1));
  menu.enable(win::SC_MAXIMIZE, (a.borderIcons & 0x1) && !(a.borderStyle & 0x1) && !state.maximized);
  menu.enable(win::SC_MINIMIZE, (a.borderIcons & 0x10) != 0 && !state.minimized);
}

void UpdatePlayerMenuStates(win::Menu& menu, const PlayerMenuState& s) {
  menu.enable(cmd::ZoomOut, s.zoomCounter != 0);
  // scaleMode 0 checks Show All and 3 checks 100%. Any other quality text leaves all three quality
  // entries unchecked.
  menu.check(cmd::ShowAll, s.scaleMode == 0);
  menu.check(cmd::Actual, s.scaleMode == 3);
  menu.check(cmd::Low, s.quality2 == u"Low");
  menu.check(cmd::Medium, s.quality2 == u"Medium");
  menu.check(cmd::High, s.quality2 == u"High");
  // Play shows as checked only while a movie is loaded and playing.
  menu.check(cmd::Play, s.playing && s.hasMovie);
  menu.check(cmd::Loop, s.loop);
}

win::Menu TrayMenu(const FrameState& state, const QString& title, std::uint32_t e) {
  win::Menu m;
  // Hidden takes priority over minimized, so a hidden, minimized window offers "Show".
  const char* verb = state.hidden ? "Show " : state.minimized ? "Restore " : "Hide ";
  m.appendCommand(cmd::ToggleWindow, QString(verb) + title);
  m.items.back().isDefault = true;
  m.appendSeparator();
  const bool player = (e & 0x10) != 0;
  if (player) m.appendSubmenu(PlayerMenuTitle(), PlayerMenuItems());
  if (e & 0x1000) m.appendCommand(cmd::Help, "Help");
  // The separator before Close is added only when the player submenu is shown.
  if (player) m.appendSeparator();
  m.appendCommand(cmd::Close, "&Close");
  return m;
}

MouseResult HandleWindowMouse(DragState& drag, const InteractionSettings& in, std::uint32_t message, bool leftDown,
                              bool playerHasCapture, QPoint cursor, const QRect& window) {
  MouseResult r;
  const std::uint32_t L = in.lBtnClk, R = in.rBtnClk;
  switch (message) {
    case win::WM_MOUSEMOVE:
      // With lBtnClk 1, a move without the left button ends a drag whose release was missed.
      // Otherwise the window follows the cursor's offset: started at (100,50) with the cursor
      // moved from (300,200) to (310,195), it goes to (110,45). The window does not move while the
      // player holds the capture.
      if (L == 1 && drag.dragging) {
        if (!leftDown) {
          drag.dragging = false;
        } else if (!playerHasCapture) {
          r.moveWindowTo = drag.windowAtStart.topLeft() + (cursor - drag.cursorAtStart);
        }
      }
      break;
    case win::WM_LBUTTONDOWN:
      if (L == 1) {
        // The start cursor and window are recorded so that later moves are measured from this
        // press.
        r.releaseCapture = true;
        drag = {true, cursor, window};
      } else if (L == 2) {
        r.action = MouseAction::Swallow;
      }
      break;
    case win::WM_LBUTTONUP:
      if (L == 1) drag.dragging = false;
      if (L == 2) r.action = MouseAction::Swallow;
      break;
    case win::WM_LBUTTONDBLCLK:
      // Any non-zero lBtnClk setting swallows double clicks; any non-zero rBtnClk swallows the
      // right release, so a release that follows the system menu is not passed on.
      if (L != 0) r.action = MouseAction::Swallow;
      break;
    case win::WM_RBUTTONDOWN:
      if (R == 1) r.action = MouseAction::ShowSystemMenu;
      if (R == 2) r.action = MouseAction::Swallow;
      break;
    case win::WM_RBUTTONUP:
      if (R != 0) r.action = MouseAction::Swallow;
      break;
    case win::WM_RBUTTONDBLCLK:
      if (R == 2) r.action = MouseAction::Swallow;
      break;
    default:
      break;
  }
  return r;
}

KeyResult HandleWindowKeys(KeyState& keys, const InteractionSettings& in, std::uint32_t message, std::uint32_t key,
                           std::uint32_t modifiers, bool repeated) {
  KeyResult r;
  // Repeated presses are not recorded, and a release counts only when it erases a recorded press.
  if ((message == win::WM_KEYDOWN || message == win::WM_SYSKEYDOWN) && !repeated) keys.down.insert(key);
  if ((message == win::WM_KEYUP || message == win::WM_SYSKEYUP) && keys.down.erase(key) != 0) {
    if ((in.exitKeys & 0x1) && key == win::VK_ESCAPE) r.close = true;
    // Only the low three modifier bits are required, and extra ones held are allowed:
    // hotKeyModifiers 0x6 matches modifiers 0x7.
    const std::uint32_t wanted = in.hotKeyModifiers & 0x7;
    if ((in.exitKeys & 0x10) && in.hotKey != 0 && key == in.hotKey && (modifiers & wanted) == wanted) r.close = true;
  }
  switch (message) {
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_CHAR:
    case win::WM_SYSKEYDOWN:
    case win::WM_SYSKEYUP:
    case win::WM_SYSCHAR:
      // Every keyboard message is passed on unless keyPress bit 0x10 is set.
      r.passOn = !(in.keyPress & 0x10);
      break;
    default:
      break;
  }
  return r;
}

std::uint32_t VirtualKeyOf(int key) {
  // The toolkit's codes for letters and digits already equal their upper-case character, which is
  // also the virtual-key code; F1 maps to 0x70 and F12 to 0x7B.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return std::uint32_t(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70u + std::uint32_t(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return win::VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

bool FilterScreenSaverCommand(std::uint32_t interactionFlags, std::uint32_t command) {
  // The low four bits of the command are masked off before comparing. The result is false only for
  // the screen-saver command while flag 0x100 is set.
  return !((interactionFlags & 0x100) && (command & 0xFFF0) == win::SC_SCREENSAVE);
}

}  // namespace catalogo
