#pragma once
// The media back end's source element of the viewer's own: an address "catalogo-media:///N"
// names a media feed, whose bytes the back end reads (seeking as it needs) through this
// element. Its reads wait on the feed, never on the medium, and the back end's stops end them
// at once; so no state change of the back end waits for a medium.
#include <memory>
#include <string>

#include "viewer/controls/media/MediaFeed.h"

namespace catalogo {

// The address under which the back end reads the feed; it names the feed while the feed lives
// (the element keeps the feed it opened). Empty when the back end cannot take the element.
std::string MediaSourceAddress(const std::shared_ptr<MediaFeed>& feed);

}  // namespace catalogo
