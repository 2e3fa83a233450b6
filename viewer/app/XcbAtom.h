#pragma once
// An X atom by its name, over a connection of the caller's (XCB_ATOM_NONE when the server gave
// none).
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace catalogo {

inline xcb_atom_t InternAtom(xcb_connection_t* connection, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace catalogo
