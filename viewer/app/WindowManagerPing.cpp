/*
 * Takes _NET_WM_PING out of the WM_PROTOCOLS property of a widget's X window, so the window
 * manager stops sending that check. DeclineWindowManagerPing gets the toolkit's X connection and
 * interns both atoms. It reads the window's current protocol list through Protocols and writes the
 * property back only when the ping atom was in it. On another platform, or before the widget has
 * an X window, it does nothing.
 */
#include "viewer/app/WindowManagerPing.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "viewer/app/XcbAtom.h"

namespace catalogo {
namespace {

// The protocols that the window offers (WM_PROTOCOLS).
std::vector<xcb_atom_t> Protocols(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  std::vector<xcb_atom_t> atoms;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr);
  // A missing property, or one of another type or format, leaves the list empty, and the caller
  // then writes nothing.
  if (reply != nullptr && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    atoms.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
  }
  std::free(reply);
  return atoms;
}

}  // namespace

void DeclineWindowManagerPing(const QWidget& window) {
  const auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  const auto id = static_cast<xcb_window_t>(window.internalWinId());
  // internalWinId is 0 until the toolkit has made the X window, so a call made earlier changes
  // nothing and has to be repeated once the window exists.
  if (x11 == nullptr || x11->connection() == nullptr || id == 0) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t property = InternAtom(connection, "WM_PROTOCOLS");
  const xcb_atom_t ping = InternAtom(connection, "_NET_WM_PING");
  std::vector<xcb_atom_t> offered = Protocols(connection, id, property);
  // Every copy of the ping atom is moved out, e.g. [WM_DELETE_WINDOW, WM_TAKE_FOCUS, _NET_WM_PING]
  // becomes [WM_DELETE_WINDOW, WM_TAKE_FOCUS]; with no copy present the property is not rewritten.
  const auto declined = std::remove(offered.begin(), offered.end(), ping);
  if (declined == offered.end()) return;
  offered.erase(declined, offered.end());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(offered.size()), offered.data());
  // Sends the queued change to the server at once, without waiting for a reply.
  xcb_flush(connection);
}

}  // namespace catalogo
