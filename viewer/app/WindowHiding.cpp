// The window hidden on the X server as soon as the end is asked, whatever the window's thread is
// doing: over a connection of its own (the toolkit's belongs to the window's thread), on a thread
// of its own so that an X server that does not answer holds no deadline.
#include <xcb/xcb.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "viewer/app/ExitWatch.h"

namespace catalogo::exit_watch {
namespace {

// Unmaps the window; the window manager then takes it off the screen.
void HideOnTheXServer(std::uint32_t window) {
  if (window == 0) return;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    xcb_unmap_window(connection, window);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  }
  xcb_disconnect(connection);
}

}  // namespace

void HideWindowSoon(std::uint32_t window) {
  // Without a thread to be had, the window is hidden here (a server that does not answer then
  // holds the end: the lesser loss against an end that aborts).
  try {
    std::thread([window] { HideOnTheXServer(window); }).detach();
  } catch (const std::system_error&) {
    HideOnTheXServer(window);
  }
}

}  // namespace catalogo::exit_watch
